/*
 * Decides which file system types drop parts of a backup and builds the warning shown for them.
 * of() maps a mount type to a traits value, and note() turns the missing traits into one or two
 * sentences, joining each list through listed().
 */
#include "model/FileSystemTraits.h"

#include <QStringList>

namespace mv {

namespace {

// "a", "a or b", "a, b or c".
QString listed(const QStringList& words, const QString& conjunction)
{
    // An empty list gives an empty string, and a single word is returned as it is.
    if (words.size() < 2)
        return words.value(0);
    return words.first(words.size() - 1).join(QStringLiteral(", ")) + u' ' + conjunction + u' '
        + words.last();
}

} // namespace

FileSystemTraits FileSystemTraits::of(const QString& type)
{
    // Compared in lower case, so "exFAT" and "exfat" match alike.
    const QString lower = type.toLower();
    if (lower == u"exfat" || lower == u"exfat-fuse")
        return { QStringLiteral("exFAT"), false, false, false, false };
    if (lower == u"vfat" || lower == u"msdos" || lower == u"fat")
        return { QStringLiteral("FAT"), false, false, false, false };
    // The kernel's driver and ntfs-3g alike keep no modes unless mapped to Windows users.
    if (lower == u"ntfs" || lower == u"ntfs3" || lower == u"ntfs-3g")
        return { QStringLiteral("NTFS"), false, true, true, true };
    return {};
}

std::optional<QString> FileSystemTraits::note() const
{
    if (keepsEverything())
        return std::nullopt;
    QStringList lacks;
    QStringList so;
    if (!permissions) {
        lacks << QStringLiteral("permissions") << QStringLiteral("owners");
        so << QStringLiteral("anyone who has the drive can read every file");
    }
    if (!hardLinks || !symbolicLinks)
        lacks << QStringLiteral("links");
    if (!symbolicLinks)
        so << QStringLiteral("links are not stored");
    if (!hardLinks)
        so << QStringLiteral("each snapshot is a full copy");
    if (!extendedAttributes)
        lacks << QStringLiteral("extended attributes");
    // For NTFS, which lacks only permissions, this reads "This drive is formatted NTFS, which
    // keeps no permissions or owners: anyone who has the drive can read every file. Restored files
    // get your usual permissions."
    QString text = QStringLiteral("This drive is formatted %1, which keeps no %2")
                       .arg(name, listed(lacks, QStringLiteral("or")));
    if (!so.isEmpty())
        text += QStringLiteral(": ") + listed(so, QStringLiteral("and"));
    text += u'.';
    if (!permissions)
        text += QStringLiteral(" Restored files get your usual permissions.");
    return text;
}

} // namespace mv
