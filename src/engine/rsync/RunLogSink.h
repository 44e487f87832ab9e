#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringEncoder>
#include <QStringView>

#include <optional>

namespace mv {

// The log of one run: every line, redacted, up to a cap in bytes. The log stops at the first ordinary line
// over the cap and counts as truncated; from there on it takes only the essential lines (what was not copied,
// what went wrong, the closing figures), after a line that says later lines are left out, until they too
// have used a reserve as large as the cap again. It is written only in a folder that is the user's alone (and
// no link). A log file that is already there and the user's own (a regular file with one name, no link) is
// continued, so that a retried run's attempts write one after another into one log; anything else at the path
// is replaced by a file made afresh and owner-only, never through a symbolic link. When it cannot be made,
// lines are dropped and the run goes on. Not thread-safe: the caller serialises appends.
class RunLogSink {
public:
    // Every run log's cap.
    static constexpr qint64 runLogLimit = 2'000'000;

    explicit RunLogSink(const QString& path, qint64 limit);
    // Begins one part of a run's one log (an attempt of a backup, an item of a restore) with a line that
    // says which it is; the part's transfer then continues the log. False when the log cannot be written.
    static bool writeHeading(const QString& path, const QString& heading);
    ~RunLogSink();
    RunLogSink(const RunLogSink&) = delete;
    RunLogSink& operator=(const RunLogSink&) = delete;

    // Writes the redacted line and a line feed, unless that would pass the cap: then this line and every
    // later ordinary one are dropped and the log counts as truncated.
    void append(QStringView line);
    // The same for a line its caller has masked and encoded already, passed without its line feed.
    void appendEncoded(QByteArrayView line);
    // Writes the redacted line even past the cap, within the reserve; a line that does not fit there is
    // dropped with every later essential one, and the log no longer holds all of them.
    void appendEssential(QStringView line);
    // The same for a line its caller has masked and encoded already, passed without its line feed.
    void appendEncodedEssential(QByteArrayView line);

    struct Result {
        QString path;
        bool truncated = false;
        bool essentialLost = false;
        std::optional<QString> unwritten; // why the log could not be written at all, for the person
    };
    // Writes the lines gathered so far. Lines are written in blocks otherwise (a busy transfer prints
    // hundreds of thousands of short ones), so an owner whose lines must outlive a kill flushes now and then.
    void flush();
    // Closes the file; later appends write nothing.
    Result finish();

    // Bytes in the log, line feeds included: those of an earlier writer and those accepted so far.
    qint64 written() const { return m_written; }
    // Whether an ordinary line met the cap, and it and every later one were dropped.
    bool truncated() const { return m_truncated; }
    // Whether an essential line met the reserve, and it and every later one were dropped.
    bool essentialLost() const { return m_essentialLost; }
    // Why the log could not be written at all, for the person; none while it can.
    const std::optional<QString>& unwritten() const { return m_unwritten; }

private:
    enum class Weight { ordinary, essential };

    void open(const QByteArray& name);
    void appendLine(QStringView line, Weight weight);
    bool tellGapBeforeEssential();
    void addEncoded(QByteArrayView line, Weight weight);
    void keepFrom(qsizetype start, Weight weight);

    QString m_path;
    qint64 m_limit;
    int m_fd = -1;
    std::optional<QString> m_unwritten;
    qint64 m_written = 0;
    bool m_truncated = false;
    bool m_essentialLost = false;
    bool m_gapTold = false; // the line that says where the ordinary lines stop was written
    QByteArray m_pending;
    QStringEncoder m_encoder { QStringEncoder::Utf8, QStringEncoder::Flag::Stateless };
};

} // namespace mv
