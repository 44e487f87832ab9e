#pragma once

#include "engine/RsyncEvent.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace mv {

// Reads the lines rsync prints for the argument vector PlanBuilder makes ("--human-readable", "--stats",
// "--info=progress2,name0", "--out-format=XFER %n", "--debug=FILTER1"): each line gives at most one event,
// while the run's statistics and its first error and warning lines accumulate. One parser per run, one
// thread at a time.
class RsyncOutputParser {
public:
    static constexpr qsizetype keptLineLimit = 20;

    // `targetPath`: where rsync writes, so that the items its failures name are told relative to it.
    explicit RsyncOutputParser(QString targetPath = {});
    // The options that make rsync print what this parser reads; every transfer it reads passes them.
    static inline const QString humanReadableOption = QStringLiteral("--human-readable");
    static inline const QString progressOption = QStringLiteral("--info=progress2,name0");
    static inline const QString nameLineOption = QStringLiteral("--out-format=XFER %n");
    // A backup's rsync also names each item its filter rules leave out, so that a folder of the source's own
    // that only shares the partial folder's name is not left out unsaid.
    static inline const QString filterReportOption = QStringLiteral("--debug=FILTER1");

    // Where a line of rsync's goes in the run log. Progress lines stay out (the run's figures carry them),
    // and so do the reports of what the user's own exclusions left out. Whatever names an item that was
    // not copied or a problem, and the closing statistics, are essential: the log keeps them past its cap.
    enum class LogPlace { leftOut, ordinary, essential };
    static LogPlace placeInLog(QStringView line);

    std::optional<RsyncEvent> consume(const QString& line);
    std::optional<RsyncEvent> consume(QStringView line);
    // The events of lines read together, in order. Each progress line replaces the one before it, so only
    // the last one of the batch is parsed and gives an event; every other line is read as by consume().
    QList<RsyncEvent> consumeLines(const QStringList& lines);
    // The same, added to `events`, with each line's place in the log in `places` (in place of what it
    // held). Each line is judged once for both: a reader that clears and reuses the lists grows them once.
    void consumeLines(const QList<QStringView>& lines, QList<RsyncEvent>& events, QList<LogPlace>& places);

    const RsyncStats& stats() const { return m_stats; }
    const QStringList& errors() const { return m_errors; }
    const QStringList& warnings() const { return m_warnings; }
    // Items rsync left out on its own: special files (sockets, pipes, devices) it skipped; the first 20
    // items it could not put where the destination holds a folder, and how many there were; the first 20 of
    // the source's folders it hid for sharing the partial folder's name, and how many there were.
    qint64 skippedNonRegular() const { return m_skippedNonRegular; }
    const QList<RsyncTypeConflict>& typeConflicts() const { return m_typeConflicts; }
    qint64 typeConflictCount() const { return m_typeConflictCount; }
    const QStringList& partialNamedFolders() const { return m_partialNamedFolders; }
    qint64 partialNamedFolderCount() const { return m_partialNamedFolderCount; }
    // Every error line that names an item rsync could not read or write (RsyncItemFailure), and of those the
    // files it could not open, which it counts as transferred all the same.
    qint64 itemFailureCount() const { return m_itemFailureCount; }
    qint64 unsentFiles() const { return m_unsentFiles; }
    bool sawStatistics() const { return m_sawStatistics; }
    // The first 20 items the destination refused to hold (their names, or links where it has none), and
    // how many there were; regular files rsync counted as transferred that were not stored; and the error
    // lines that tell of anything else (rsync's closing "see previous errors" line left aside).
    const QList<RsyncRefusal>& refusals() const { return m_refusals; }
    qint64 refusalCount() const { return m_refusalCount; }
    qint64 refusedLinkCount() const { return m_refusedLinkCount; }
    qint64 lostFiles() const { return m_lostFiles; }
    qint64 otherErrorCount() const { return m_otherErrorCount; }

    // The factor of rsync's unit letter: K, M, G, T, P in either case are powers of 1,000; anything else 1.
    static double multiplier(QStringView unit);
    // A time left such as "1:02" or "0:01:02" in seconds; none when no piece reads as a number.
    static std::optional<double> seconds(QStringView text);
    // Whether the line is ssh's own account of a failed connection ("Timeout, server … not responding.",
    // "Connection closed by …"). rsync then reports only what it saw, such as a broken pipe, so these lines
    // are kept as errors too.
    static bool isSSHReason(QStringView line);

private:
    // A line judged by its first characters: a first run prints two lines per file, a name and a progress
    // line, and neither needs the tests the rarer lines take.
    struct Line {
        enum class Kind { transferredName, progress, other };
        QStringView untrimmed; // without the blanks before its marker: names keep theirs at either end
        QStringView trimmed;
        Kind kind = Kind::other;
    };
    static Line read(QStringView rawLine);
    static LogPlace placeInLog(const Line& line);
    std::optional<RsyncEvent> consume(const Line& line);

    std::optional<RsyncEvent> progress(QStringView line);
    std::optional<RsyncEvent> deletion(QStringView untrimmed);
    std::optional<RsyncEvent> statisticsCount(QStringView line);
    std::optional<RsyncEvent> statisticsFigure(QStringView line, QStringView key, qint64 RsyncStats::*field);
    RsyncEvent statisticsEvent() const;
    bool noteNotCopied(QStringView line);
    void noteError(QStringView line);
    void noteRefusal(RsyncRefusal refusal, bool folderUnknown);
    void noteTransferred(const QString& name);

    RsyncStats m_stats;
    QStringList m_errors;
    QStringList m_warnings;
    bool m_sawStatistics = false;
    qint64 m_skippedNonRegular = 0;
    QList<RsyncTypeConflict> m_typeConflicts;
    qint64 m_typeConflictCount = 0;
    QStringList m_partialNamedFolders;
    qint64 m_partialNamedFolderCount = 0;
    QString m_targetPrefix; // the target and "/"
    QList<RsyncRefusal> m_refusals;
    qint64 m_refusalCount = 0;
    qint64 m_refusedLinkCount = 0;
    qint64 m_lostFiles = 0;
    qint64 m_otherErrorCount = 0;
    // rsync names a file it could not create by its temporary file, in the partial folder: its folder is
    // found among the names it reported as transferred, which may come a little before or after the error.
    QStringList m_recentNames; // a ring of the latest transferred names
    qsizetype m_nextRecent = 0;
    QList<qsizetype> m_unplaced; // indexes in m_refusals of refusals known by their name only
    qint64 m_itemFailureCount = 0;
    qint64 m_unsentFiles = 0;
    QList<Line> m_batch; // the lines of one consumeLines() call, reused
};

} // namespace mv
