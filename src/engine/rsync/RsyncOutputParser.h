#pragma once

#include "engine/rsync/RsyncEvent.h"
#include "engine/rsync/RsyncFailureLine.h"
#include "engine/rsync/RsyncFindings.h"
#include "engine/rsync/RsyncItemFailure.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace mv {

struct DestinationFailure;

// Reads the lines rsync prints for the argument vector PlanBuilder makes (RsyncOutputFormat's options and
// "--stats"): each line gives at most one event, while the run's statistics and its first error and warning
// lines accumulate. One parser per run, one thread at a time.
class RsyncOutputParser {
public:
    static constexpr qsizetype keptLineLimit = 20;

    // `targetPath`: where rsync writes, so that the items its failures name are told relative to it.
    explicit RsyncOutputParser(QString targetPath = {});

    // Where a line of rsync's goes in the run log. Progress lines stay out (the run's figures carry them),
    // and so do the reports of what the user's own exclusions left out. Whatever names an item that was
    // not copied or a problem, and the closing statistics, are essential: the log keeps them past its cap.
    enum class LogPlace { leftOut, ordinary, essential };
    static LogPlace placeInLog(QStringView line);

    std::optional<RsyncEvent> consume(const QString& line);
    std::optional<RsyncEvent> consume(QStringView line);
    // The events of lines read together, in order. Each progress line replaces the one before it, so only
    // the last one of the batch gives an event; of the others only the last before each transferred name is
    // read, for what the sender had finished when it named the file. Every other line is read as by
    // consume().
    QList<RsyncEvent> consumeLines(const QStringList& lines);
    // The same, added to `events`, with each line's place in the log in `places` (in place of what it
    // held). Each line is judged once for both: a reader that clears and reuses the lists grows them once.
    void consumeLines(const QList<QStringView>& lines, QList<RsyncEvent>& events, QList<LogPlace>& places);

    // What the lines read so far told.
    const RsyncFindings& findings() const { return m_found; }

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

    static std::optional<RsyncSample> sample(QStringView line);
    RsyncEvent progress(const RsyncSample& sample);
    // What a progress line said the sender had finished: its bytes and, when it tells them, its files.
    void noteFinished(qint64 bytes, std::optional<qint64> files);
    std::optional<RsyncEvent> deletion(QStringView untrimmed);
    std::optional<RsyncEvent> statisticsCount(QStringView line);
    std::optional<RsyncEvent> statisticsFigure(QStringView line, QStringView key, qint64 RsyncStats::*field);
    RsyncEvent statisticsEvent() const;
    bool noteNotCopied(QStringView line);
    void noteError(QStringView line, const std::optional<RsyncFailureLine>& read);
    void noteLinkOnTheWay(const DestinationFailure& failure);
    void noteTemporaryFolderGone(QStringView line);
    void noteItemFailure(RsyncItemFailure failure);
    QString itemPath(const RsyncItemFailure& failure) const;
    RsyncTypeConflict typeConflict(QString path, QString kind) const;
    void noteStoppedWrite(const QString& path);
    void noteRefusal(RsyncRefusal refusal, bool folderUnknown);
    void noteTransferred(const QString& name);

    // A name the sender reported, with what it had finished sending when it did.
    struct SentName {
        QString name;
        qint64 filesBefore = 0;
        qint64 bytesBefore = 0;
    };
    // Whether `sent` names the file of the write that ended the run, not named yet; it is then.
    bool placeStoppedWrite(const SentName& sent);

    RsyncFindings m_found;
    QString m_targetPrefix; // the target and "/"
    qint64 m_finishedFiles = 0; // the latest progress line's count of files the sender has finished
    // rsync names a file it could not create by its temporary file, in the partial folder: its folder is
    // found among the names it reported as transferred, which may come a little before or after the error.
    // The write that ends a run names the file the sender began long before, on a slow connection.
    QList<SentName> m_recentNames; // a ring of the latest transferred names
    qsizetype m_nextRecent = 0;
    QList<qsizetype> m_unplaced; // indexes in refusals of refusals known by their name only
    // The latest deletions that failed, named relative to the target: why rsync could not make way for an
    // item.
    static constexpr qsizetype failedDeletionLimit = 64;
    QList<RsyncItemFailure> m_failedDeletions;
    QList<Line> m_batch; // the lines of one consumeLines() call, reused
};

} // namespace mv
