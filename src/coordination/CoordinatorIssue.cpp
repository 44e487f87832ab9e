/*
 * Builds the issues the coordinator shows. Every factory goes through make(), which gives each
 * issue a fresh UUID and runs the message and any recovery text through Redactor, while the title
 * and symbol are kept as given.
 */
#include "coordination/CoordinatorIssue.h"

#include "engine/run/PreflightFailure.h"
#include "model/Redactor.h"

namespace mv {

CoordinatorIssue CoordinatorIssue::make(
    QString title, QString message, std::optional<QString> recovery, QString symbol, bool isTemporary)
{
    // The message may quote a tool's or a server's words; the title is the program's and a job's name.
    if (recovery)
        recovery = Redactor::redact(*recovery);
    // Each call makes a new UUID, so two issues built from the same words still differ.
    return { QUuid::createUuid(), std::move(title), Redactor::redact(message), std::move(recovery),
        std::move(symbol), isTemporary };
}

CoordinatorIssue CoordinatorIssue::from(const PreflightFailure& failure)
{
    // Only this factory passes isTemporary on; the ones below leave it at make()'s default.
    return make(failure.title, failure.message, failure.recovery, failure.symbol, failure.isTemporary);
}

CoordinatorIssue CoordinatorIssue::turnedOff(const QString& jobName)
{
    return make(QStringLiteral("This backup is turned off"),
        QStringLiteral("Enable ") + jobName + QStringLiteral(" before running it."), std::nullopt,
        QStringLiteral("pause.circle"));
}

// The recovery text here is fixed, but the other job's name and path go into the message, so they
// are redacted.
CoordinatorIssue CoordinatorIssue::busy(const QString& otherJobName, const QString& otherDestinationPath)
{
    return make(QStringLiteral("Destination is busy"),
        otherJobName + QStringLiteral(" is already writing to ") + otherDestinationPath + QStringLiteral("."),
        QStringLiteral(
            "Wait for that run to finish. Marrowvale never writes to the same folder twice at once."),
        QStringLiteral("arrow.triangle.2.circlepath"));
}

CoordinatorIssue CoordinatorIssue::restoreRunning()
{
    return make(QStringLiteral("A restore is already running"),
        QStringLiteral("Wait for it to finish, then try again."), std::nullopt,
        QStringLiteral("exclamationmark.triangle.fill"));
}

} // namespace mv
