#include "engine/rsync/DestinationFailure.h"

#include <cerrno>

namespace mv {

namespace {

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

std::optional<DestinationFailure> DestinationFailure::of(const RsyncFailureLine& line)
{
    if (!line.atDestination || !line.writes())
        return std::nullopt;
    DestinationFailure failure;
    failure.operation = line.operation;
    // A rename names the temporary file first and the item's own path after the arrow.
    failure.path = line.operation == Operation::renameFile && line.secondPath ? *line.secondPath : line.path;
    failure.error = line.code;
    return failure;
}

bool DestinationFailure::lostFile() const
{
    return operation == Operation::createFile || operation == Operation::renameFile
        || operation == Operation::writeFile;
}

bool DestinationFailure::metALink() const
{
    return error == ELOOP;
}

std::optional<RsyncRefusal::Kind> DestinationFailure::refusal() const
{
    if (operation == Operation::writeFile || operation == Operation::deleteItem
        || operation == Operation::deleteFolder)
        return std::nullopt;
    // A folder another user owns may let this user write into it, never set its time or mode.
    if (const std::optional<RsyncRefusal::Kind> attribute = RsyncFailureLine::attributeSetBy(operation))
        return error == EPERM ? attribute : std::nullopt;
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
