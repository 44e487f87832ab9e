#include "engine/RunLogSink.h"

#include "model/Redactor.h"
#include "platform/OwnFolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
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
    if (OwnFolder::problem(QFileInfo(path).absolutePath(), OwnFolder::Links::refuse))
        return;
    // Whatever is at the path goes first, so that neither a link planted there nor another name of the
    // same file is written through; O_EXCL then refuses anything that appears in between.
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

RunLogSink::~RunLogSink()
{
    finish();
}

void RunLogSink::append(QStringView line)
{
    if (m_fd < 0 || m_truncated)
        return;
    if (Redactor::namesKeyword(line)) {
        appendEncoded(Redactor::redact(line.toString()).toUtf8());
        return;
    }
    // Most lines have nothing to mask: they are encoded straight into the block, without a string of their
    // own. A UTF-16 code unit takes at most three bytes.
    const qsizetype start = m_pending.size();
    m_pending.resize(start + line.size() * 3 + 1);
    char* end = m_encoder.appendToBuffer(m_pending.data() + start, line);
    *end++ = '\n';
    m_pending.truncate(end - m_pending.constData());
    keepFrom(start);
}

void RunLogSink::appendEncoded(QByteArrayView line)
{
    if (m_fd < 0 || m_truncated)
        return;
    const qsizetype start = m_pending.size();
    m_pending.append(line);
    m_pending.append('\n');
    keepFrom(start);
}

// The line added to the block from `start` stays, unless it passes the cap.
void RunLogSink::keepFrom(qsizetype start)
{
    const qsizetype size = m_pending.size() - start;
    if (m_written + size > m_limit) {
        m_pending.truncate(start);
        m_truncated = true;
        return;
    }
    m_written += size;
    if (m_pending.size() >= writeBlock)
        flush();
}

void RunLogSink::flush()
{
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
    return { m_path, m_truncated };
}

} // namespace mv
