#pragma once

#include "engine/rsync/RunLogSink.h"

#include <QString>

namespace mv {

// The text log of one Drive run: "google-<UUID>.log" in the Logs folder, one redacted line per append and
// nothing else, capped as every run log is (RunLogSink). A log that cannot be made never stops the run: its
// lines are dropped and finish() still names the path. Not thread-safe: the run's own task writes it.
class GoogleRunLog {
public:
    static constexpr qint64 limit = RunLogSink::runLogLimit; // bytes

    // Writes to `path`, after what an earlier attempt of the run wrote there, or to a new file in the Logs
    // folder when it is empty.
    explicit GoogleRunLog(QString path = {});
    GoogleRunLog(const GoogleRunLog&) = delete;
    GoogleRunLog& operator=(const GoogleRunLog&) = delete;

    // Writes the line, passed without its line feed, redacted: secrets masked, and the session identifier of
    // an upload URL too, since such a URL lets anyone holding it write into the user's Drive. Control
    // characters (a line feed in a file name) are written as rsync writes them, "\#012", so that no name
    // can make a line of its own.
    void append(const QString& line);
    // The same for a line that names what was not backed up or what went wrong: kept past the cap, within
    // the reserve every run log has for such lines.
    void appendEssential(const QString& line);
    // Closes the file and answers its path; later appends write nothing.
    QString finish() { return m_sink.finish().path; }

    // Bytes accepted so far, line feeds included.
    qint64 written() const { return m_sink.written(); }
    bool truncated() const { return m_sink.truncated(); }
    // Whether even a line kept past the cap was dropped: the log no longer names all it should.
    bool essentialLost() const { return m_sink.essentialLost(); }
    // Why the log could not be written at all; none while it can.
    const std::optional<QString>& unwritten() const { return m_sink.unwritten(); }

private:
    static QByteArray encoded(const QString& line);

    RunLogSink m_sink;
};

} // namespace mv
