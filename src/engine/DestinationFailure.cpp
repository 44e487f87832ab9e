#include "engine/DestinationFailure.h"

#include "engine/RsyncEscape.h"

#include <QRegularExpression>

#include <array>
#include <cerrno>

namespace mv {

namespace {

struct OperationWords {
    QStringView words; // what follows rsync's role and precedes the first quoted path
    DestinationFailure::Operation operation;
};

constexpr std::array<OperationWords, 7> operations { {
    { u"mkstemp", DestinationFailure::Operation::createFile },
    { u"rename", DestinationFailure::Operation::renameFile },
    { u"write failed on", DestinationFailure::Operation::writeFile },
    { u"recv_generator: mkdir", DestinationFailure::Operation::makeFolder },
    { u"mkdir", DestinationFailure::Operation::makeFolder },
    { u"symlink", DestinationFailure::Operation::makeLink },
    { u"recv_generator: failed to stat", DestinationFailure::Operation::lookUp },
} };

// "rsync: [receiver] " or "rsync: ", then the operation, a blank and the quoted path.
const QRegularExpression& shape()
{
    static const QRegularExpression expression(QStringLiteral(
        R"re(^rsync: (?:\[(?:[Rr]eceiver|[Gg]enerator)\] )?(.+?) "(.*?)"(?: -> "(.*)")?(?: failed)?: .*\((\d+)\)$)re"));
    return expression;
}

// Characters exFAT, FAT and NTFS refuse in a name; exfat-fuse answers such a name with "no such file".
bool hasCharacterWindowsDrivesRefuse(QStringView name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringView(u"\"*:<>?\\|").contains(c))
            return true;
    }
    return name.endsWith(u'.') || name.endsWith(u' ');
}

QString lastComponent(const QString& path)
{
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

} // namespace

std::optional<DestinationFailure> DestinationFailure::read(QStringView line)
{
    const QRegularExpressionMatch match = shape().match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const QStringView words = match.capturedView(1);
    for (const OperationWords& known : operations) {
        if (words != known.words)
            continue;
        DestinationFailure failure;
        failure.operation = known.operation;
        // A rename names the temporary file first and the item's own path after the arrow.
        const bool renamed = known.operation == Operation::renameFile && match.hasCaptured(3);
        failure.path = RsyncEscape::decoded(match.capturedView(renamed ? 3 : 2));
        failure.error = match.capturedView(4).toInt();
        return failure;
    }
    return std::nullopt;
}

bool DestinationFailure::lostFile() const
{
    return operation == Operation::createFile || operation == Operation::renameFile
        || operation == Operation::writeFile;
}

std::optional<RsyncRefusal::Kind> DestinationFailure::refusal() const
{
    if (operation == Operation::writeFile)
        return std::nullopt;
    switch (error) {
    case EINVAL:
    case EILSEQ:
    case ENAMETOOLONG:
        return RsyncRefusal::Kind::name;
    case ENOENT:
        // Also what a folder that went away answers: only a name such drives refuse makes it a refusal.
        return hasCharacterWindowsDrivesRefuse(itemName()) ? std::optional(RsyncRefusal::Kind::name)
                                                           : std::nullopt;
    case ENOSYS:
    case EOPNOTSUPP:
    case EPERM:
        return operation == Operation::makeLink ? std::optional(RsyncRefusal::Kind::link) : std::nullopt;
    default:
        return std::nullopt;
    }
}

QString DestinationFailure::itemName() const
{
    QString name = lastComponent(path);
    // rsync names its temporary file after the item, a dot and six random characters.
    if (operation == Operation::createFile && name.size() > 7 && name[name.size() - 7] == u'.')
        name.chop(7);
    return name;
}

} // namespace mv
