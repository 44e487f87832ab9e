#include "engine/plan/CaseCollisions.h"

#include "engine/place/FolderWalk.h"
#include "platform/FileDescriptor.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace mv::CaseCollisions {

namespace {

// The probes' names: this, then a name of the probe's own in lower case.
constexpr char probePrefix[] = ".marrowVale-case-probe-";

struct Entry {
    QString name;
    bool isFolder = false;
};

// The entries of the folder open at `folder`, without "." and "..", in code-unit order of their names; none
// when it cannot be read (rsync then reports it itself).
QList<Entry> entriesOf(int folder)
{
    QList<Entry> entries;
    const int listing = folder < 0 ? -1 : ::dup(folder);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (dir == nullptr) {
        if (listing >= 0)
            ::close(listing);
        return entries;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status;
            isFolder = ::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISDIR(status.st_mode);
        }
        entries.append({ QFile::decodeName(name.toByteArray()), isFolder });
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

QString joined(const QString& folder, const QString& name)
{
    return folder.isEmpty() ? name : folder + u'/' + name;
}

// An rsync pattern anchored at the transfer's root that matches `path` and nothing else: rsync reads a
// backslash as an escape only in a pattern that has a wildcard.
QString anchoredPattern(const QString& path)
{
    QString pattern = u'/' + path;
    if (!std::any_of(path.cbegin(), path.cend(), [](QChar c) { return c == u'*' || c == u'?' || c == u'['; }))
        return pattern;
    QString escaped;
    for (const QChar c : std::as_const(pattern)) {
        if (c == u'*' || c == u'?' || c == u'[' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

// Whether the folder open at `opened` looks names up without regard to case.
bool foldsCaseAt(int opened)
{
    if (opened < 0)
        return false;
    // A name of its own each time, among the program's own names (which a mirror never deletes), so that
    // nothing stands there before: what stands at a probe's name is never removed or believed. The probe
    // holds its name, which only the probe itself shows under the upper-case name: a FUSE drive gives each
    // name a number of its own, so the file's number cannot tell.
    const QByteArray id = QUuid::createUuid().toString(QUuid::Id128).toLower().toLatin1();
    const QByteArray lower = probePrefix + id;
    const QByteArray upper = lower.toUpper();
    {
        const FileDescriptor probe(
            ::openat(opened, lower.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (probe.get() < 0)
            return false;
        if (::write(probe.get(), id.constData(), size_t(id.size())) != id.size()) {
            ::unlinkat(opened, lower.constData(), 0);
            return false;
        }
    }
    QByteArray content(id.size() + 1, Qt::Uninitialized);
    ssize_t length = -1;
    {
        const FileDescriptor found(
            ::openat(opened, upper.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (found.get() >= 0)
            length = ::pread(found.get(), content.data(), size_t(content.size()), 0);
    }
    // Closed first: exfat-fuse ends when a file open under one name is removed under another.
    ::unlinkat(opened, lower.constData(), 0);
    return length == id.size() && content.left(length) == id;
}

// The same as find(), from the folders open at `source` and `target` (none when negative). Each folder of
// the walk is opened from the root's descriptor as a real folder: a name swapped for a link on the way
// reaches nothing.
Found findFrom(int source, int target)
{
    Found found;
    QStringList folders { QString() };
    while (!folders.isEmpty()) {
        const QString folder = folders.takeLast();
        const QList<Entry> entries = entriesOf(FolderWalk::below(source, folder).get());
        QHash<QString, Entry> keptByFolded;
        QSet<QString> names;
        for (const Entry& entry : entries) {
            names.insert(entry.name);
            const QString folded = entry.name.toCaseFolded();
            const auto kept = keptByFolded.constFind(folded);
            if (kept != keptByFolded.cend()) {
                found.collisions.append({ joined(folder, kept->name), joined(folder, entry.name) });
                continue;
            }
            keptByFolded.insert(folded, entry);
            if (entry.isFolder)
                folders.append(joined(folder, entry.name));
        }
        if (target < 0)
            continue;
        // A folder where the source now has a file (or the reverse) is another item, which a mirror replaces.
        for (const Entry& held : entriesOf(FolderWalk::below(target, folder).get())) {
            const auto kept = keptByFolded.constFind(held.name.toCaseFolded());
            if (!names.contains(held.name) && kept != keptByFolded.cend() && kept->isFolder == held.isFolder)
                found.heldInAnotherCase.append(joined(folder, held.name));
        }
    }
    // Folder by folder from the top, each in name order, whatever order the walk took.
    std::sort(found.collisions.begin(), found.collisions.end(),
        [](const NameCollision& a, const NameCollision& b) { return a.leftOut < b.leftOut; });
    found.heldInAnotherCase.sort();
    return found;
}

} // namespace

bool foldsCase(const QString& folder)
{
    return foldsCaseAt(FolderWalk::start(folder).get());
}

Found find(const QString& sourceRoot, const std::optional<QString>& targetRoot)
{
    const FileDescriptor source = FolderWalk::start(sourceRoot);
    const FileDescriptor target = targetRoot ? FolderWalk::start(*targetRoot) : FileDescriptor();
    return findFrom(source.get(), target.get());
}

void apply(RunPlan& plan, const QString& destinationFolder)
{
    if (plan.targetIsRemote)
        return;
    // The folder is probed and, for a mirror, walked as it was opened once: a mirror writes into the
    // destination folder itself.
    const FileDescriptor destination = FolderWalk::start(destinationFolder);
    if (!foldsCaseAt(destination.get()))
        return;
    const FileDescriptor source = FolderWalk::start(plan.sourcePath);
    const Found found = findFrom(source.get(), plan.mode == BackupMode::mirror ? destination.get() : -1);
    QStringList arguments;
    for (const NameCollision& collision : found.collisions)
        arguments << QStringLiteral("--exclude=") + anchoredPattern(collision.leftOut);
    for (const QString& held : found.heldInAnotherCase)
        arguments << QStringLiteral("--filter=P ") + anchoredPattern(held);
    // Before the source and the target, which end the vector.
    const qsizetype at = std::max<qsizetype>(0, plan.arguments.size() - 2);
    for (qsizetype i = 0; i < arguments.size(); ++i)
        plan.arguments.insert(at + i, arguments[i]);
    plan.nameCollisions = found.collisions;
}

} // namespace mv::CaseCollisions
