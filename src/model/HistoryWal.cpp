#include "model/HistoryWal.h"

#include <QFile>

namespace mv {

namespace {

constexpr qint64 headerSize = 32;

QByteArray headerOf(const QString& path)
{
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return log.read(headerSize);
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
