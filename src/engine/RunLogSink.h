#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringEncoder>
#include <QStringView>

namespace mv {

// The log of one run: every line, redacted, up to a cap in bytes. The log stops at the first line over the
// cap, so what it holds is always everything up to a point, never a log with silent gaps, and it counts as
// truncated. The file is made afresh and owner-only, never through a symbolic link, and only in a folder
// that is the user's alone (and no link); when it cannot be made, lines are dropped and the run goes on. Not
// thread-safe: the caller serialises appends.
class RunLogSink {
public:
    explicit RunLogSink(const QString& path, qint64 limit);
    ~RunLogSink();
    RunLogSink(const RunLogSink&) = delete;
    RunLogSink& operator=(const RunLogSink&) = delete;

    // Writes the redacted line and a line feed, unless that would pass the cap: then this line and every
    // later one are dropped and the log counts as truncated.
    void append(QStringView line);
    // The same for a line its caller has masked and encoded already, passed without its line feed.
    void appendEncoded(QByteArrayView line);

    struct Result {
        QString path;
        bool truncated = false;
    };
    // Writes the lines gathered so far. Lines are written in blocks otherwise: a busy transfer prints
    // hundreds of thousands of short ones.
    void flush();
    // Closes the file; later appends write nothing.
    Result finish();

    // Bytes accepted so far, line feeds included.
    qint64 written() const { return m_written; }
    // Whether a line met the cap, and it and every later one were dropped.
    bool truncated() const { return m_truncated; }

private:
    void keepFrom(qsizetype start);

    QString m_path;
    qint64 m_limit;
    int m_fd = -1;
    qint64 m_written = 0;
    bool m_truncated = false;
    QByteArray m_pending;
    QStringEncoder m_encoder { QStringEncoder::Utf8, QStringEncoder::Flag::Stateless };
};

} // namespace mv
