#include "engine/rsync/RunLogSink.h"

#include "model/Format.h"
#include "model/Redactor.h"
#include "platform/OwnFolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {

// Lines are gathered and written in blocks of about this size: a busy transfer prints hundreds of thousands
// of short lines.
constexpr qsizetype writeBlock = 64 * 1024;

void writeAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t written = ::write(fd, bytes.data(), static_cast<size_t>(bytes.size()));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // a failed write never fails the run
        bytes = bytes.sliced(written);
    }
}

} // namespace

RunLogSink::RunLogSink(const QString& path, qint64 limit)
    : m_path(path)
    , m_limit(limit)
{
    // Another user could read a log in a folder they own, or lead it elsewhere through a link.
    if (const std::optional<QString> problem
        = OwnFolder::problemNamingIt(QFileInfo(path).absolutePath(), OwnFolder::Links::refuse)) {
        m_unwritten = QStringLiteral("The run's log could not be written: %1.").arg(*problem);
        return;
    }
    open(QFile::encodeName(path));
    if (m_fd < 0)
        m_unwritten = QStringLiteral("The run's log could not be written at %1: %2.")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

RunLogSink::~RunLogSink()
{
    finish();
}

void RunLogSink::open(const QByteArray& name)
{
    // A log an earlier attempt of the run wrote is continued, when it is the user's own regular file with
    // no other name. Opened without blocking, so that a pipe planted there cannot hold the run.
    const int existing = ::open(name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (existing >= 0) {
        struct stat status;
        if (::fstat(existing, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()
            && status.st_nlink == 1) {
            ::fcntl(existing, F_SETFL, O_APPEND); // blocking again
            m_fd = existing;
            m_written = status.st_size;
            return;
        }
        ::close(existing);
    }
    // Whatever else is at the path goes first, so that neither a link planted there nor another name of
    // the same file is written through; O_EXCL then refuses anything that appears in between.
    ::unlink(name.constData());
    m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void RunLogSink::append(QStringView line)
{
    appendLine(line, Weight::ordinary);
}

void RunLogSink::appendEncoded(QByteArrayView line)
{
    addEncoded(line, Weight::ordinary);
}

bool RunLogSink::writeHeading(const QString& path, const QString& heading)
{
    RunLogSink log(path, runLogLimit);
    log.appendEssential(heading);
    return !log.m_unwritten;
}

void RunLogSink::appendEssential(QStringView line)
{
    appendLine(line, Weight::essential);
}

void RunLogSink::appendEncodedEssential(QByteArrayView line)
{
    if (tellGapBeforeEssential())
        addEncoded(line, Weight::essential);
}

// A gap is told where it begins, for whoever reads the log without the run's record. False when no
// essential line fits any more.
bool RunLogSink::tellGapBeforeEssential()
{
    if (m_truncated && !m_gapTold) {
        m_gapTold = true;
        appendLine(QStringLiteral("The log reached its limit of %1 here: some later lines are left out.")
                       .arg(Format::bytes(m_limit)),
            Weight::essential);
    }
    return m_fd >= 0 && !m_essentialLost;
}

void RunLogSink::appendLine(QStringView line, Weight weight)
{
    if (m_fd < 0 || (weight == Weight::ordinary ? m_truncated : m_essentialLost))
        return;
    if (weight == Weight::essential && !tellGapBeforeEssential())
        return;
    if (Redactor::namesKeyword(line)) {
        addEncoded(Redactor::redact(line.toString()).toUtf8(), weight);
        return;
    }
    // Most lines have nothing to mask: they are encoded straight into the block, without a string of their
    // own. A UTF-16 code unit takes at most three bytes.
    const qsizetype start = m_pending.size();
    m_pending.resize(start + line.size() * 3 + 1);
    char* end = m_encoder.appendToBuffer(m_pending.data() + start, line);
    *end++ = '\n';
    m_pending.truncate(end - m_pending.constData());
    keepFrom(start, weight);
}

void RunLogSink::addEncoded(QByteArrayView line, Weight weight)
{
    if (m_fd < 0 || (weight == Weight::ordinary ? m_truncated : m_essentialLost))
        return;
    const qsizetype start = m_pending.size();
    m_pending.append(line);
    m_pending.append('\n');
    keepFrom(start, weight);
}

// The line added to the block from `start` stays, unless it passes the cap (the reserve beyond it for an
// essential line).
void RunLogSink::keepFrom(qsizetype start, Weight weight)
{
    const qsizetype size = m_pending.size() - start;
    const qint64 room = weight == Weight::ordinary ? m_limit : 2 * m_limit;
    if (m_written + size > room) {
        m_pending.truncate(start);
        if (weight == Weight::essential)
            m_essentialLost = true;
        else
            m_truncated = true;
        return;
    }
    m_written += size;
    if (m_pending.size() >= writeBlock)
        flush();
}

void RunLogSink::flush()
{
    if (m_pending.isEmpty())
        return;
    writeAll(m_fd, m_pending);
    m_pending.clear();
}

RunLogSink::Result RunLogSink::finish()
{
    if (m_fd >= 0) {
        flush();
        ::close(m_fd);
        m_fd = -1;
    }
    return { m_path, m_truncated, m_essentialLost, m_unwritten };
}

} // namespace mv
