/*
 * Measures how much space the writer folders of other computers take in a target's partial folder,
 * and puts it into words after a run fails for space. Locally, folders are reached through
 * descriptors from the records' folder, never by following a link. On a server, a shell script
 * prints one MV_HELD line per writer folder, and readServerAnswer parses those lines. Both ways
 * merge the folders by computer in add and sort them in mostFirst. Locally, names from the mark
 * and the owner record are filled in afterwards, and told turns the list into sentences.
 */
#include "engine/lease/OthersTemporaries.h"

#include "engine/lease/FolderOwner.h"
#include "engine/lease/LeaseFile.h"
#include "engine/place/FolderNames.h"
#include "engine/place/FolderWalk.h"
#include "engine/place/PartialFolder.h"
#include "engine/place/RemovalRights.h"
#include "engine/place/SSHCommand.h"
#include "model/Format.h"
#include "platform/FileDescriptor.h"
#include "platform/WorkerPool.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qcoro/qcorofuture.h>

namespace mv::OthersTemporaries {

namespace {

// Deeper than any writer folder goes; a planted tree deeper still is not walked to its end.
constexpr int deepestWalk = 32;
// A record is a few lines; anything longer is none.
constexpr qsizetype longestRecord = 16 * 1024;

// The space what is not a folder takes at `name` in the open folder `at`, and below it when it is a folder.
qint64 filesSpace(int at, const char* name, int depth)
{
    struct stat status { };
    // Not following links means a link counts its own blocks, not its target's; an entry that
    // cannot be looked at counts 0.
    if (::fstatat(at, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (!S_ISDIR(status.st_mode))
        return qint64(status.st_blocks) * 512;
    // Depth starts at 0 on the writer folder itself, so a folder more than 32 levels below it adds
    // nothing.
    if (depth > deepestWalk)
        return 0;
    const FileDescriptor folder = FolderWalk::into(at, name);
    qint64 total = 0;
    for (const QByteArray& inner : FolderNames::in(folder.get()))
        total += filesSpace(folder.get(), inner.constData(), depth + 1);
    return total;
}

// The content of the regular file `name` in the open folder `at`; empty for anything else.
QByteArray recordAt(int at, const char* name)
{
    const FileDescriptor file(::openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status { };
    // The size is checked before anything is allocated, so an oversized or non-regular file yields
    // an empty record, which the parsers then reject.
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_size > longestRecord)
        return {};
    QByteArray content(qsizetype(status.st_size), Qt::Uninitialized);
    const ssize_t read = ::read(file.get(), content.data(), size_t(content.size()));
    // One read at the size fstat gave; left() keeps only what actually came back.
    return read < 0 ? QByteArray() : content.left(read);
}

// The names the records in the folder open at `records` give computers, by their identity.
void nameComputers(QList<HeldTemporaries>& held, int records)
{
    QList<std::pair<QString, QString>> named;
    // The mark is listed before the owner record, and a name is only set while still empty, so
    // where both name the same computer the mark's name is the one kept.
    if (const auto mark = LeaseFile::parse(recordAt(records, LeaseFile::fileName)))
        named.append({ mark->writer.computerID, mark->writer.computerName });
    if (const auto owner = FolderOwner::parse(recordAt(records, FolderOwner::fileName)))
        named.append({ owner->computerID, owner->computerName });
    for (HeldTemporaries& computer : held) {
        for (const auto& [id, name] : named) {
            if (computer.computerName.isEmpty() && id == computer.computerID)
                computer.computerName = name;
        }
    }
}

// `self`'s computer as writer folders name it.
QString ownComputer(const WriterIdentity& self)
{
    // Passing the identity through the writer folder name and back gives the ID in the same form
    // writerOf yields for folders found, so the comparisons against `own` match like with like.
    const std::optional<WriterIdentity> named
        = PartialFolder::writerOf(PartialFolder::writerFolderName(self));
    return named ? named->computerID : QString();
}

void add(QList<HeldTemporaries>& held, const QString& computerID, const QString& user, qint64 bytes)
{
    // Folders of one computer are merged into a single entry, summing their bytes.
    auto found = std::find_if(held.begin(), held.end(),
        [&](const HeldTemporaries& computer) { return computer.computerID == computerID; });
    if (found == held.end()) {
        held.append(HeldTemporaries { computerID, {}, user, 0 });
        found = held.end() - 1;
    } else if (found->user != user) {
        // Once cleared, the user stays empty, because any later user differs from the empty
        // string; label then names no user.
        found->user.clear(); // more than one user's
    }
    found->bytes += bytes;
}

QList<HeldTemporaries> mostFirst(QList<HeldTemporaries> held)
{
    // Computers holding nothing are dropped; stable_sort keeps first-found order among equal
    // sizes.
    held.removeIf([](const HeldTemporaries& computer) { return computer.bytes <= 0; });
    std::stable_sort(held.begin(), held.end(),
        [](const HeldTemporaries& a, const HeldTemporaries& b) { return a.bytes > b.bytes; });
    return held;
}

// Prints "MV_HELD <512-byte blocks> <owner> <name>" for each writer folder in the partial folder of $1,
// reached without following a link.
QString measuringScript()
{
    return QStringLiteral(
        "p=$1/%1; [ -d \"$p\" ] && [ ! -L \"$p\" ] || exit 0; for f in \"$p\"/%2*; do "
        "[ -d \"$f\" ] && [ ! -L \"$f\" ] || continue; "
        "k=$(find -P \"$f\" ! -type d -printf '%b\\n' 2>/dev/null | awk '{s+=$1} END {print s+0}'); "
        "printf 'MV_HELD %s %s %s\\n' \"$k\" \"$(stat -c %U -- \"$f\")\" \"${f##*/}\"; done")
        .arg(QLatin1String(PartialFolder::folderName), QLatin1String(PartialFolder::writerFolderPrefix));
}

QString label(const HeldTemporaries& computer)
{
    // For example "the computer “Desk” (the folders <prefix>ID.*, ann’s)", or "another computer
    // (…)" when no name was found.
    QString said = computer.computerName.isEmpty()
        ? QStringLiteral("another computer")
        : QStringLiteral("the computer “%1”").arg(computer.computerName);
    said += QStringLiteral(" (the folders %1%2.*")
                .arg(QLatin1String(PartialFolder::writerFolderPrefix), computer.computerID);
    if (!computer.user.isEmpty())
        said += QStringLiteral(", %1’s").arg(computer.user);
    return said + u')';
}

} // namespace

QList<HeldTemporaries> measureLocally(
    const QString& target, const QString& recordsFolder, const WriterIdentity& self)
{
    // The records' folder is opened once, and the target (itself or a snapshot in it) walked to from there.
    const FileDescriptor records = FolderWalk::start(recordsFolder);
    // The target is reached as a path below the records' folder, so the walk starts from the
    // descriptor opened there rather than from the target's name.
    const FileDescriptor top = FolderWalk::below(records.get(), QDir(recordsFolder).relativeFilePath(target));
    const FileDescriptor partial = FolderWalk::into(top.get(), PartialFolder::folderName);
    // No partial folder, or none reachable, means nothing is held.
    if (partial.get() < 0)
        return {};
    const QString own = ownComputer(self);
    QList<HeldTemporaries> held;
    for (const QByteArray& name : FolderNames::in(partial.get())) {
        const std::optional<WriterIdentity> writer = PartialFolder::writerOf(QFile::decodeName(name));
        struct stat status { };
        // Entries that name no writer, that belong to this computer, or that are not real folders
        // are skipped.
        if (!writer || writer->computerID == own
            || ::fstatat(partial.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(status.st_mode))
            continue;
        add(held, writer->computerID, RemovalRights::userName(status.st_uid),
            filesSpace(partial.get(), name.constData(), 0));
    }
    held = mostFirst(std::move(held));
    // Names are filled in only after sorting, for the computers that remain.
    nameComputers(held, records.get());
    return held;
}

QList<HeldTemporaries> readServerAnswer(const QString& output, const WriterIdentity& self)
{
    static constexpr QStringView marker = u"MV_HELD ";
    const QString own = ownComputer(self);
    QList<HeldTemporaries> held;
    // Lines without the marker, such as ssh's own words, are ignored, so an answer with no MV_HELD
    // lines gives an empty list.
    for (QStringView line : QStringView(output).split(u'\n')) {
        if (!line.startsWith(marker))
            continue;
        line = line.sliced(marker.size());
        const qsizetype afterBlocks = line.indexOf(u' ');
        // The name is everything after the second space. For example, "MV_HELD 8 ann NAME" gives 8
        // blocks, user ann and 4096 bytes.
        const qsizetype afterUser = afterBlocks < 0 ? -1 : line.indexOf(u' ', afterBlocks + 1);
        if (afterUser < 0)
            continue;
        bool counted = false;
        const qint64 blocks = line.first(afterBlocks).toLongLong(&counted);
        const std::optional<WriterIdentity> writer
            = PartialFolder::writerOf(line.sliced(afterUser + 1).toString());
        // The upper bound keeps blocks * 512 within qint64.
        if (!counted || blocks < 0 || blocks > std::numeric_limits<qint64>::max() / 512 || !writer
            || writer->computerID == own)
            continue;
        add(held, writer->computerID, line.sliced(afterBlocks + 1, afterUser - afterBlocks - 1).toString(),
            blocks * 512);
    }
    return mostFirst(std::move(held));
}

QCoro::Task<QList<HeldTemporaries>> measureOnServer(
    SSHEndpoint server, WriterIdentity self, bool usesStoredPassphrase)
{
    // The ssh run blocks, so it goes to a worker thread. The coroutine resumes with its result,
    // and only the output is read, whatever the exit status.
    QFuture<SSHCommand::ProcessResult> running = WorkerPool::run([server, usesStoredPassphrase] {
        return SSHCommand::runScript(server, measuringScript(), {}, usesStoredPassphrase);
    });
    const SSHCommand::ProcessResult result = co_await running;
    co_return readServerAnswer(result.output, self);
}

std::optional<qint64> spaceTaken(const QString& root, const QString& relative)
{
    const QStringList names = relative.split(u'/', Qt::SkipEmptyParts);
    // Empty components are skipped, so "a//b" is two names. A ".." anywhere, or no name at all,
    // gives none.
    if (names.isEmpty() || names.contains(QStringLiteral("..")))
        return std::nullopt;
    const FileDescriptor top = FolderWalk::start(root);
    // Every name but the last is walked to as folders. The last is looked at without following a
    // link and measured from its parent.
    const FileDescriptor parent = FolderWalk::below(top.get(), names.first(names.size() - 1).join(u'/'));
    if (parent.get() < 0)
        return std::nullopt;
    struct stat status { };
    const QByteArray last = QFile::encodeName(names.last());
    if (::fstatat(parent.get(), last.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return filesSpace(parent.get(), last.constData(), 0);
}

QString told(const OutOfSpace& space)
{
    const QList<HeldTemporaries>& held = space.othersTemporaries;
    if (held.isEmpty())
        return {};
    // One computer gets its own sentence, several get a list of "<bytes> for <label>" joined by
    // commas.
    if (held.size() == 1)
        return QStringLiteral(
            " The folder “%1” also holds %2 of temporary files from runs cut short on %3. If "
            "that computer will not back up here again, those folders may be deleted.")
            .arg(space.partialFolder, Format::bytes(held.first().bytes), label(held.first()));
    QStringList each;
    for (const HeldTemporaries& computer : held)
        each.append(QStringLiteral("%1 for %2").arg(Format::bytes(computer.bytes), label(computer)));
    return QStringLiteral(
        " The folder “%1” also holds temporary files from runs cut short on other computers: "
        "%2. The folders of a computer that will not back up here again may be deleted.")
        .arg(space.partialFolder, each.join(QStringLiteral(", ")));
}

} // namespace mv::OthersTemporaries
