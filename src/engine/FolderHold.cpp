#include "engine/FolderHold.h"

#include "engine/FolderMark.h"
#include "engine/FolderOwner.h"
#include "engine/SSHCommand.h"
#include "model/PathValidation.h"
#include "platform/FileDescriptor.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {

// More than a mark or an owner file ever holds.
constexpr qsizetype readLimit = 4096;

QString errorText(int error)
{
    return QString::fromLocal8Bit(::strerror(error));
}

// What stands at a name the hold asked to create.
struct Standing {
    enum class Kind { made, file, gone, other, failed };
    Kind kind = Kind::failed;
    QByteArray content; // a file's
    QString failure; // why nothing could be made or read

    static Standing failedWith(QString why) { return { Kind::failed, {}, std::move(why) }; }
};

// How writing a held mark again, or removing it, went: `lost` when it is not the hold's own any more.
enum class Rewritten { written, lost, failed };
enum class Removal { removed, lost, failed };

} // namespace

// The folder the hold is about, on this computer's file system or on a server. Each file is created only
// where nothing stands, read only when it is a file itself (never through a link), and replaced or removed
// only when it is this hold's.
class FolderHold::Place {
public:
    virtual ~Place() = default;
    // The folder's name for the sightings.
    virtual QString key() const = 0;
    // Creates `name` holding `content` where nothing stands; else reads what stands there.
    virtual Standing create(const QString& name, const QByteArray& content) = 0;
    // Moves `name` aside and removes it when it still says `seen`; puts it back otherwise. Whether nothing
    // stands at `name` any more.
    virtual bool setAside(const QString& name, const QByteArray& seen, const QString& hold) = 0;
    // Replaces `name` whole with `content`.
    virtual bool replace(const QString& name, const QByteArray& content, const QString& hold) = 0;
    // Writes `content` over `name`, which is as long, when it is the mark of `hold`.
    virtual Rewritten rewrite(const QString& name, const QString& hold, const QByteArray& content) = 0;
    // Removes `name` when it is the mark of `hold`, leaving the folder's times as the transfer left them
    // (rsync gives the target folder the source's).
    virtual Removal remove(const QString& name, const QString& hold) = 0;
    // Says where, in a failure's words.
    virtual QString where() const = 0;
};

namespace {

bool isMarkOf(const QByteArray& content, const QString& hold)
{
    const std::optional<FolderMark::Holder> holder = FolderMark::parse(content);
    return holder && holder->hold == hold;
}

class LocalPlace final : public FolderHold::Place {
public:
    explicit LocalPlace(QString folder)
        : m_folder(std::move(folder))
    {
    }

    QString key() const override { return QStringLiteral("file:") + m_folder; }
    QString where() const override { return m_folder; }

    // Written whole beside it, then linked into place: link() makes the name only where nothing stands, even
    // a dangling link, so a reader never finds it half written. Where the file system has no hard links
    // (exFAT, many shares), it is created in place, where nothing stands, and written at once.
    Standing create(const QString& name, const QByteArray& content) override
    {
        const QString whole = name + QStringLiteral(".new-") + QUuid::createUuid().toString(QUuid::Id128);
        if (const std::optional<QString> failure = writeNew(whole, content))
            return Standing::failedWith(*failure);
        const int linked = ::link(encoded(whole).constData(), encoded(name).constData());
        const int error = errno;
        ::unlink(encoded(whole).constData());
        if (linked == 0)
            return { Standing::Kind::made, {}, {} };
        if (error == EEXIST)
            return read(name);
        if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS && error != EMLINK && error != EXDEV)
            return Standing::failedWith(errorText(error));
        if (const std::optional<QString> failure = writeNew(name, content))
            return errno == EEXIST ? read(name) : Standing::failedWith(*failure);
        return { Standing::Kind::made, {}, {} };
    }

    bool setAside(const QString& name, const QByteArray& seen, const QString& hold) override
    {
        const QByteArray path = encoded(name);
        const QByteArray aside = encoded(name + QStringLiteral(".aside-") + hold);
        if (::rename(path.constData(), aside.constData()) != 0)
            return errno == ENOENT;
        const Standing moved = read(name + QStringLiteral(".aside-") + hold);
        const bool same = moved.kind == Standing::Kind::file && moved.content == seen;
        // Written again since it was judged: back where it was, unless a new one stands there already.
        if (!same)
            ::link(aside.constData(), path.constData());
        ::unlink(aside.constData());
        return same;
    }

    bool replace(const QString& name, const QByteArray& content, const QString& hold) override
    {
        const QString temporary = name + QStringLiteral(".new-") + hold;
        if (writeNew(temporary, content))
            return false;
        if (::rename(encoded(temporary).constData(), encoded(name).constData()) == 0)
            return true;
        ::unlink(encoded(temporary).constData());
        return false;
    }

    Rewritten rewrite(const QString& name, const QString& hold, const QByteArray& content) override
    {
        const FileDescriptor file(
            ::open(encoded(name).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (file.get() < 0)
            return errno == ENOENT || errno == ELOOP ? Rewritten::lost : Rewritten::failed;
        const std::optional<QByteArray> current = readOpen(file.get());
        if (!current)
            return Rewritten::lost;
        if (!isMarkOf(*current, hold))
            return Rewritten::lost;
        if (::pwrite(file.get(), content.constData(), size_t(content.size()), 0) != content.size()
            || ::ftruncate(file.get(), content.size()) != 0)
            return Rewritten::failed;
        return Rewritten::written;
    }

    Removal remove(const QString& name, const QString& hold) override
    {
        const Standing standing = read(name);
        if (standing.kind == Standing::Kind::failed)
            return Removal::failed;
        if (standing.kind != Standing::Kind::file || !isMarkOf(standing.content, hold))
            return Removal::lost;
        const QByteArray folder = QFile::encodeName(m_folder);
        struct stat times { };
        const bool known = ::stat(folder.constData(), &times) == 0;
        ::unlink(encoded(name).constData());
        const timespec kept[2] = { times.st_atim, times.st_mtim };
        if (known)
            ::utimensat(AT_FDCWD, folder.constData(), kept, 0);
        return Removal::removed;
    }

private:
    QByteArray encoded(const QString& name) const { return QFile::encodeName(m_folder + u'/' + name); }

    // Creates `name` where nothing stands and writes `content` into it; why not, with errno set.
    std::optional<QString> writeNew(const QString& name, const QByteArray& content) const
    {
        const QByteArray path = encoded(name);
        const FileDescriptor file(
            ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (file.get() < 0)
            return errorText(errno);
        if (::write(file.get(), content.constData(), size_t(content.size())) == content.size())
            return std::nullopt;
        const int error = errno;
        ::unlink(path.constData());
        errno = error;
        return errorText(error);
    }

    // The content of an open regular file; none for anything else.
    static std::optional<QByteArray> readOpen(int descriptor)
    {
        struct stat status { };
        if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
            return std::nullopt;
        QByteArray content(readLimit, Qt::Uninitialized);
        const ssize_t length = ::pread(descriptor, content.data(), size_t(content.size()), 0);
        if (length < 0)
            return std::nullopt;
        content.truncate(length);
        return content;
    }

    Standing read(const QString& name) const
    {
        const FileDescriptor file(
            ::open(encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (file.get() < 0) {
            if (errno == ENOENT)
                return { Standing::Kind::gone, {}, {} };
            if (errno == ELOOP)
                return { Standing::Kind::other, {}, {} };
            return Standing::failedWith(errorText(errno));
        }
        const std::optional<QByteArray> content = readOpen(file.get());
        if (!content)
            return { Standing::Kind::other, {}, {} };
        return { Standing::Kind::file, *content, {} };
    }

    QString m_folder;
};

// The same on a server, each step one ssh command. Texts travel as printf "%b" arguments: no line end
// inside a quoted word, which some login shells refuse.
class ServerPlace final : public FolderHold::Place {
public:
    ServerPlace(BackupDestination destination, bool usesStoredPassphrase)
        : m_destination(std::move(destination))
        , m_usesStoredPassphrase(usesStoredPassphrase)
    {
    }

    QString key() const override
    {
        return QStringLiteral("ssh:%1@%2:%3:%4")
            .arg(m_destination.user, m_destination.host.trimmed().toLower(),
                QString::number(m_destination.port), PathValidation::normalizeRemotePath(m_destination.path));
    }
    QString where() const override
    {
        return QStringLiteral("%1 on %2").arg(m_destination.path, m_destination.host);
    }

    Standing create(const QString& name, const QByteArray& content) override
    {
        // As on a drive: written whole beside it and linked into place, or, without hard links, created where
        // nothing stands (the shell's noclobber) and written at once.
        static const QString script = QStringLiteral(
            "cd -- \"$1\" || exit 12; n=$2; t=$n.new-$4; "
            "look() { if [ -f \"$n\" ] && [ ! -L \"$n\" ]; then echo MV_FILE; cat -- \"$n\"; "
            "else echo MV_OTHER; fi; }; "
            "if [ -e \"$n\" ] || [ -L \"$n\" ]; then look; exit 0; fi; "
            "(set -C; printf \"%b\" \"$3\" > \"$t\") 2>/dev/null || { echo \"$t could not be written.\" >&2; "
            "exit 13; }; "
            "if ln -- \"$t\" \"$n\" 2>/dev/null; then rm -f -- \"$t\"; echo MV_MADE; exit 0; fi; "
            "rm -f -- \"$t\"; "
            "if [ -e \"$n\" ] || [ -L \"$n\" ]; then look; exit 0; fi; "
            "if (set -C; printf \"%b\" \"$3\" > \"$n\") 2>/dev/null; then echo MV_MADE; exit 0; fi; "
            "if [ -e \"$n\" ] || [ -L \"$n\" ]; then look; exit 0; fi; "
            "echo \"$n could not be written.\" >&2; exit 13");
        const SSHCommand::ProcessResult result
            = run(script, { name, escaped(content), QUuid::createUuid().toString(QUuid::Id128) });
        if (const std::optional<QByteArray> after = following(result, "MV_FILE"))
            return { Standing::Kind::file, *after, {} };
        if (following(result, "MV_OTHER"))
            return { Standing::Kind::other, {}, {} };
        if (following(result, "MV_MADE"))
            return { Standing::Kind::made, {}, {} };
        return Standing::failedWith(result.output.trimmed());
    }

    bool setAside(const QString& name, const QByteArray& seen, const QString& hold) override
    {
        static const QString script = QStringLiteral(
            "cd -- \"$1\" || exit 12; n=$2; a=$n.aside-$3; "
            "mv -f -- \"$n\" \"$a\" 2>/dev/null || { echo MV_DONE; exit 0; }; "
            "if [ -f \"$a\" ] && [ ! -L \"$a\" ] && printf \"%b\" \"$4\" | cmp -s - \"$a\"; then "
            "rm -f -- \"$a\"; echo MV_DONE; exit 0; fi; "
            "ln -- \"$a\" \"$n\" 2>/dev/null; rm -f -- \"$a\"; echo MV_KEPT");
        return following(run(script, { name, hold, escaped(seen) }), "MV_DONE").has_value();
    }

    bool replace(const QString& name, const QByteArray& content, const QString& hold) override
    {
        static const QString script
            = QStringLiteral("cd -- \"$1\" || exit 12; n=$2; t=$n.new-$3; "
                             "(set -C; printf \"%b\" \"$4\" > \"$t\") 2>/dev/null && mv -f -- \"$t\" \"$n\" "
                             "&& echo MV_DONE");
        return following(run(script, { name, hold, escaped(content) }), "MV_DONE").has_value();
    }

    Rewritten rewrite(const QString& name, const QString& hold, const QByteArray& content) override
    {
        static const QString script
            = QStringLiteral("cd -- \"$1\" || exit 12; n=$2; "
                             "if [ -f \"$n\" ] && [ ! -L \"$n\" ] && grep -qxF -- \"hold=$3\" \"$n\"; then "
                             "printf \"%b\" \"$4\" 1<> \"$n\" && echo MV_DONE; else echo MV_LOST; fi");
        const SSHCommand::ProcessResult result = run(script, { name, hold, escaped(content) });
        if (following(result, "MV_DONE"))
            return Rewritten::written;
        return following(result, "MV_LOST") ? Rewritten::lost : Rewritten::failed;
    }

    Removal remove(const QString& name, const QString& hold) override
    {
        static const QString script
            = QStringLiteral("cd -- \"$1\" || exit 12; n=$2; "
                             "if [ -f \"$n\" ] && [ ! -L \"$n\" ] && grep -qxF -- \"hold=$3\" \"$n\"; then "
                             "r=$(mktemp) && touch -r . \"$r\"; rm -f -- \"$n\"; "
                             "[ -n \"$r\" ] && touch -r \"$r\" .; rm -f -- \"$r\"; echo MV_DONE; "
                             "else echo MV_LOST; fi");
        const SSHCommand::ProcessResult result = run(script, { name, hold });
        if (following(result, "MV_DONE"))
            return Removal::removed;
        return following(result, "MV_LOST") ? Removal::lost : Removal::failed;
    }

private:
    SSHCommand::ProcessResult run(const QString& script, const QStringList& arguments) const
    {
        return SSHCommand::runScript(m_destination, script, arguments, m_usesStoredPassphrase);
    }

    // What printf "%b" turns back into `content`.
    static QString escaped(const QByteArray& content)
    {
        return QString::fromUtf8(content)
            .replace(u'\\', QStringLiteral("\\\\"))
            .replace(u'\n', QStringLiteral("\\n"));
    }

    // What the script printed after the line `marker`, when it ended well and printed it. ssh's own words
    // (a banner, a warning) come before.
    static std::optional<QByteArray> following(const SSHCommand::ProcessResult& result, const char* marker)
    {
        if (result.exitStatus != 0)
            return std::nullopt;
        const QByteArray output = result.output.toUtf8();
        const QByteArray line = QByteArray(marker) + '\n';
        const qsizetype at = output.startsWith(line) ? 0 : output.indexOf('\n' + line);
        if (at < 0)
            return std::nullopt;
        return output.mid(at == 0 ? line.size() : at + 1 + line.size());
    }

    BackupDestination m_destination;
    bool m_usesStoredPassphrase = false;
};

PreflightFailure takenFailure(const std::optional<FolderMark::Holder>& holder)
{
    PreflightFailure failure(QStringLiteral("Another backup is writing into this folder"),
        FolderMark::takenText(holder) + u'.',
        QStringLiteral("Nothing was written; run it again once that backup is done."), true,
        QStringLiteral("externaldrive.badge.timemachine"));
    failure.worthRetrying = true;
    failure.folderTaken = true;
    return failure;
}

PreflightFailure strangerFailure(const QString& name, const QString& where)
{
    return PreflightFailure(QStringLiteral("Something unknown is in the destination folder"),
        QStringLiteral("%1 in %2 is not a file Marrowvale wrote.").arg(name, where),
        QStringLiteral("Remove it, then run the backup again. Nothing was written."), false,
        QStringLiteral("exclamationmark.triangle.fill"));
}

PreflightFailure notMarkedFailure(const QString& name, const QString& where, const QString& why)
{
    PreflightFailure failure(QStringLiteral("The destination folder could not be marked in use"),
        QStringLiteral("Marrowvale could not write %1 in %2: %3").arg(name, where, why),
        QStringLiteral("Nothing was written."), true, QStringLiteral("lock"));
    failure.worthRetrying = true;
    return failure;
}

// How often a take looks again at a mark that changed as it was judged.
constexpr int takeTries = 3;

} // namespace

FolderHold::FolderHold(std::optional<WriterIdentity> writer, std::shared_ptr<MarkSightings> sightings)
    : m_writer(std::move(writer))
    , m_sightings(std::move(sightings))
{
}

FolderHold::~FolderHold() = default;

const WriterIdentity& FolderHold::writer()
{
    return m_writer ? *m_writer : WriterIdentity::thisProcess();
}

std::expected<void, PreflightFailure> FolderHold::take(
    const QString& folder, bool versioned, std::chrono::milliseconds now)
{
    return takeIn(std::make_unique<LocalPlace>(folder), versioned, now);
}

std::expected<void, PreflightFailure> FolderHold::take(
    const BackupDestination& server, bool usesStoredPassphrase, bool versioned, std::chrono::milliseconds now)
{
    return takeIn(std::make_unique<ServerPlace>(server, usesStoredPassphrase), versioned, now);
}

std::expected<void, PreflightFailure> FolderHold::takeIn(
    std::unique_ptr<Place> place, bool versioned, std::chrono::milliseconds now)
{
    const std::lock_guard lock(m_mutex);
    const QString name = QLatin1String(FolderMark::fileName);
    const WriterIdentity& self = writer();
    const QString hold = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::optional<FolderMark::Holder> holder;
    for (int tried = 0; tried < takeTries; ++tried) {
        const Standing standing = place->create(name, FolderMark::content(self, hold, 1));
        switch (standing.kind) {
        case Standing::Kind::made:
            m_place = std::move(place);
            m_hold = hold;
            m_beat = 1;
            m_held = true;
            m_takenOver = false;
            m_sightings->noteHeld(hold, true);
            if (versioned)
                return claimOwner(lock, self);
            return {};
        case Standing::Kind::failed:
            return std::unexpected(notMarkedFailure(name, place->where(), standing.failure));
        case Standing::Kind::other:
            return std::unexpected(strangerFailure(name, place->where()));
        case Standing::Kind::gone:
            continue;
        case Standing::Kind::file:
            holder = FolderMark::parse(standing.content);
            if (!m_sightings->isStale(place->key(), standing.content, self, now))
                return std::unexpected(takenFailure(holder));
            if (place->setAside(name, standing.content, hold))
                m_sightings->forget(place->key());
            continue;
        }
    }
    return std::unexpected(takenFailure(holder));
}

// Under the mark, so that no other run of ours adopts the folder at the same time.
std::expected<void, PreflightFailure> FolderHold::claimOwner(
    const std::lock_guard<std::mutex>& lock, const WriterIdentity& self)
{
    const QString name = QLatin1String(FolderOwner::fileName);
    const QByteArray mine = FolderOwner::content(self);
    Standing standing = m_place->create(name, mine);
    // Removed by hand between the two looks: made now.
    if (standing.kind == Standing::Kind::gone)
        standing = m_place->create(name, mine);
    std::optional<PreflightFailure> refused;
    if (standing.kind == Standing::Kind::failed)
        refused = notMarkedFailure(name, m_place->where(), standing.failure);
    else if (standing.kind == Standing::Kind::other || standing.kind == Standing::Kind::gone)
        refused = strangerFailure(name, m_place->where());
    else if (standing.kind == Standing::Kind::file) {
        const std::optional<FolderOwner::Owner> owner = FolderOwner::parse(standing.content);
        // A file cut short as it was first written names nobody: the folder is adopted.
        if (!owner && !m_place->replace(name, mine, m_hold))
            refused = strangerFailure(name, m_place->where());
        else if (owner && !FolderOwner::owns(*owner, self))
            refused = FolderOwner::refusal(*owner);
    }
    if (!refused)
        return {};
    release(lock);
    return std::unexpected(*refused);
}

void FolderHold::refresh()
{
    if (!m_held || m_refreshing.exchange(true))
        return;
    const std::lock_guard lock(m_mutex);
    if (m_place) {
        const Rewritten rewritten = m_place->rewrite(
            QLatin1String(FolderMark::fileName), m_hold, FolderMark::content(writer(), m_hold, m_beat + 1));
        if (rewritten == Rewritten::written)
            ++m_beat;
        if (rewritten == Rewritten::lost) {
            m_place.reset();
            m_held = false;
            m_takenOver = true;
            m_sightings->noteHeld(m_hold, false);
        }
    }
    m_refreshing = false;
}

void FolderHold::release()
{
    const std::lock_guard lock(m_mutex);
    release(lock);
}

void FolderHold::release(const std::lock_guard<std::mutex>&)
{
    if (!m_place)
        return;
    if (m_place->remove(QLatin1String(FolderMark::fileName), m_hold) == Removal::lost)
        m_takenOver = true;
    m_place.reset();
    m_held = false;
    m_sightings->noteHeld(m_hold, false);
}

} // namespace mv
