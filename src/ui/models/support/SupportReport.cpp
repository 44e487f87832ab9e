/*
 * Assembles a plain-text support report from a snapshot of inputs. make copies the versions and
 * counts jobs and destinations. It masks offline reasons and failure summaries with the Redactor,
 * keeps at most failureLimit failures, and builds the history and log paths from the support
 * folder. text then lays the stored fields out as lines, and rsyncSummary chooses between a
 * version-and-path line and a not-found line.
 */
#include "ui/models/support/SupportReport.h"

#include "model/Format.h"
#include "model/Redactor.h"
#include "ui/models/shared/EnumerationPresentation.h"

#include <QDir>

namespace mv {

namespace {

QString number(qint64 value)
{
    return QString::number(value);
}

// Reads "- date · job → destination: summary", and "Failed" when the run stored no summary.
QString failureLine(const BackupRunRecord& run)
{
    return QStringLiteral("- ") + Format::mediumDateTime(run.startedAt) + QStringLiteral(" \u00B7 ")
        + run.jobName + QStringLiteral(" \u2192 ") + run.destinationName + QStringLiteral(": ")
        + run.errorSummary.value_or(QStringLiteral("Failed"));
}

} // namespace

SupportReport SupportReport::make(const SupportReportInputs& inputs)
{
    SupportReport report;
    report.generatedAt = inputs.now;
    report.appVersion
        = inputs.system.appVersion.isEmpty() ? QStringLiteral("Development build") : inputs.system.appVersion;
    report.appBuild = inputs.system.appBuild;
    report.macOSVersion = inputs.system.systemVersion;
    report.architecture = inputs.system.architecture;
    // With no executable the path holds notFound, which rsyncSummary tests for later.
    report.rsyncPath = inputs.rsyncExecutable.value_or(notFound);
    // A version shows only when both the executable and its version are known; a version without a
    // path reads "Unknown".
    report.rsyncVersion = inputs.rsyncExecutable && inputs.rsyncVersion
        ? QStringLiteral("v") + inputs.rsyncVersion->description()
        : QStringLiteral("Unknown");

    report.jobs = inputs.jobs.size();
    for (const BackupJob& job : inputs.jobs) {
        for (const BackupDestination& destination : job.destinations) {
            ++report.destinations;
            if (destination.isEnabled)
                ++report.enabledDestinations;
            const Availability availability
                = inputs.availability.value({ job.id, destination.id }, Availability::unknown());
            if (availability.isOffline())
                report.offlineDestinations << job.name + QStringLiteral(" \u2192 ") + destination.name
                        + QStringLiteral(": ") + Redactor::redact(availability.reason);
        }
    }
    report.lastSuccess = inputs.lastSuccess;
    report.totalRuns = inputs.totalRuns;
    // Each run is taken by value, so redaction changes only the copy. The loop stops once
    // failureLimit runs are kept, and the rest of the input is ignored.
    for (BackupRunRecord run : inputs.failedRuns) {
        if (std::ssize(report.failedRuns) == failureLimit)
            break;
        if (run.errorSummary)
            run.errorSummary = Redactor::redact(*run.errorSummary);
        report.failedRuns.push_back(run);
    }
    report.defaultMode = inputs.settings.defaultMode;
    report.maxConcurrency = inputs.settings.maxConcurrentJobs;

    // cleanPath drops a trailing slash and doubled separators: "/data/" becomes "/data", so the
    // history path is "/data/history.sqlite" and never "/data//history.sqlite".
    const QString folder = QDir::cleanPath(inputs.supportFolder);
    report.dataFolder = folder;
    report.historyPath = folder + QStringLiteral("/history.sqlite");
    report.logsPath = folder + QStringLiteral("/Logs");
    return report;
}

QString SupportReport::rsyncSummary() const
{
    if (rsyncPath == notFound)
        return QStringLiteral("rsync was not found");
    return rsyncVersion + QStringLiteral(" at ") + rsyncPath;
}

QString SupportReport::text() const
{
    // Each empty QString becomes a blank line once the list is joined with newlines.
    QStringList lines {
        QStringLiteral("Marrowvale support report"),
        QStringLiteral("Generated: ") + Format::mediumDateTime(generatedAt),
        QString(),
        QStringLiteral("App: ") + appVersion + QStringLiteral(" (build ")
            + (appBuild.isEmpty() ? QStringLiteral("\u2014") : appBuild) + QStringLiteral(")"),
        QStringLiteral("System: ") + macOSVersion,
        QStringLiteral("Architecture: ") + architecture,
        QStringLiteral("rsync: ") + rsyncSummary(),
        QString(),
        QStringLiteral("Jobs: ") + number(jobs),
        QStringLiteral("Destinations: ") + number(destinations) + QStringLiteral(" total, ")
            + number(enabledDestinations) + QStringLiteral(" enabled"),
        QStringLiteral("Offline destinations: ") + number(offlineDestinations.size()),
        QStringLiteral("Last successful backup: ")
            + (lastSuccess ? Format::mediumDateTime(*lastSuccess) : QStringLiteral("Never")),
        QStringLiteral("Recorded runs: ") + number(totalRuns),
        QStringLiteral("Default mode: ") + modeTitle(defaultMode),
        QStringLiteral("Concurrent runs: ") + number(maxConcurrency),
        QString(),
        QStringLiteral("Data folder: ") + dataFolder,
        QStringLiteral("History file: ") + historyPath,
        QStringLiteral("Logs: ") + logsPath,
    };
    // The offline and failure sections are added only when they have entries, while the counts
    // above always appear.
    if (!offlineDestinations.isEmpty()) {
        lines << QString() << QStringLiteral("Offline destinations");
        for (const QString& entry : offlineDestinations)
            lines << QStringLiteral("- ") + entry;
    }
    if (!failedRuns.empty()) {
        lines << QString() << QStringLiteral("Recent failures");
        for (const BackupRunRecord& run : failedRuns)
            lines << failureLine(run);
    }
    // These closing lines end every report, whatever it holds.
    lines << QString() << QStringLiteral("No passwords or keyring items are included.")
          << QStringLiteral("Review paths before sharing this report.");
    return lines.join(QLatin1Char('\n'));
}

} // namespace mv
