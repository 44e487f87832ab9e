#include "model/HistoryWal.h"

#include "platform/OwnFile.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace mv {

namespace {

constexpr qint64 headerSize = 32;

// Never through a link, nor from a pipe, which would hold the history's thread forever.
QByteArray headerOf(const QString& path)
{
    const auto log = OwnFile::open(path, O_RDONLY);
    if (!log)
        return {};
    QByteArray header(headerSize, '\0');
    const ssize_t read = ::pread(log->get(), header.data(), headerSize, 0);
    header.truncate(read < 0 ? 0 : qsizetype(read));
    return header;
}

} // namespace

HistoryWal::HistoryWal(const QString& databasePath)
    : m_walPath(databasePath + QStringLiteral("-wal"))
    , m_indexPath(databasePath + QStringLiteral("-shm"))
    , m_size(QFile(m_walPath).size())
    , m_header(headerOf(m_walPath))
{
}

HistoryWal::~HistoryWal()
{
    if (!m_abandoned)
        return;
    // SQLite starts a log afresh only once every frame in it is in the file, and then the file alone is the
    // database as it was found. Otherwise this session's frames follow the ones found there.
    if (m_size >= headerSize && headerOf(m_walPath) == m_header)
        QFile(m_walPath).resize(m_size);
    else
        QFile::remove(m_walPath);
    // The log's index, rebuilt from the log by the next connection.
    QFile::remove(m_indexPath);
}

void HistoryWal::abandon()
{
    m_abandoned = true;
}

} // namespace mv
