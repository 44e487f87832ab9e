/*
 * Turns a SupportReport into the short texts the support page shows: the diagnostics card's
 * labelled rows with their warning flags and elision, the file name offered when a report is
 * saved, and the message of the rsync check. Each function reads only the report, or a time, and
 * keeps no state, so they can be called in any order. The rsync row's warning and the check's
 * install advice both depend on one test: rsyncPath equal to SupportReport::notFound.
 */
#include "ui/models/support/SupportTexts.h"

#include "model/Format.h"

namespace mv {

namespace {

// Zero offline destinations reads "None" instead of a zero count; any other count goes to
// Format::counted with the singular and plural nouns.
QString offlineText(qsizetype count)
{
    if (count == 0)
        return QStringLiteral("None");
    return Format::counted(count, QStringLiteral("destination"), QStringLiteral("destinations"));
}

} // namespace

// Seven rows in a fixed order. Only the rsync row (rsync not found) and the offline row (any
// offline destination) can warn. The first row adds the build in parentheses only when there is
// one, so version "1.4" with build "212" reads "1.4 (212)".
QList<DiagnosticsLine> diagnosticsLines(const SupportReport& report, const QDateTime& now)
{
    return {
        { QStringLiteral("Marrowvale"),
            report.appBuild.isEmpty()
                ? report.appVersion
                : report.appVersion + QStringLiteral(" (") + report.appBuild + QStringLiteral(")") },
        // The system's name and version are read whole: a cut one could be any release.
        { QStringLiteral("System"), report.macOSVersion + QStringLiteral(" \u00B7 ") + report.architecture,
            false, Qt::ElideNone },
        { QStringLiteral("rsync"), report.rsyncSummary(), report.rsyncPath == SupportReport::notFound },
        { QStringLiteral("Backups"),
            Format::counted(report.jobs, QStringLiteral("job"), QStringLiteral("jobs"))
                + QStringLiteral(" \u00B7 ")
                + Format::counted(
                    report.destinations, QStringLiteral("destination"), QStringLiteral("destinations")) },
        { QStringLiteral("Last backup"), Format::relative(report.lastSuccess, now) },
        { QStringLiteral("Offline"), offlineText(report.offlineDestinations.size()),
            !report.offlineDestinations.isEmpty() },
        { QStringLiteral("History"),
            Format::counted(
                report.totalRuns, QStringLiteral("recorded run"), QStringLiteral("recorded runs")) },
    };
}

// The name is taken in local time to the minute, so two saves within the same minute are offered
// the same name.
QString supportReportFileName(const QDateTime& now)
{
    return QStringLiteral("Marrowvale-support-")
        + now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmm")) + QStringLiteral(".txt");
}

// Only a missing rsync gets install advice; otherwise the summary is wrapped as "rsync check: …."
// with a closing full stop.
QString rsyncCheckMessage(const SupportReport& report)
{
    if (report.rsyncPath == SupportReport::notFound)
        return QStringLiteral("rsync was not found. Install it with your package manager, then choose it in "
                              "Settings → Advanced.");
    return QStringLiteral("rsync check: ") + report.rsyncSummary() + QStringLiteral(".");
}

} // namespace mv
