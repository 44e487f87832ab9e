/*
 * Maps the aggregate status to the health card's colour, symbol, title and hint, and turns counts
 * into the short facts under it. The title is always the status's own headline; only the colour,
 * symbol and hint vary by kind, and only the running kind pulses.
 */
#include "ui/models/dashboard/HealthPresentation.h"

#include "model/Format.h"

namespace mv {

HealthAppearance healthAppearance(const AggregateStatus& status, bool automatic)
{
    using Kind = AggregateStatus::Kind;
    const QString title = status.headline();
    switch (status.kind) {
    case Kind::running:
        return { PaletteRole::accent, QStringLiteral("arrow.triangle.2.circlepath"), title,
            QStringLiteral("You can close this panel. The backup keeps running."), true };
    case Kind::paused:
        return { PaletteRole::warning, QStringLiteral("pause.circle.fill"), title,
            QStringLiteral("Resume from the panel or the dashboard."), false };
    case Kind::empty:
        return { PaletteRole::idle, QStringLiteral("tray"), title,
            QStringLiteral("Add a folder to protect it."), false };
    case Kind::ready:
        return { PaletteRole::idle, QStringLiteral("shield"), title,
            QStringLiteral("Run a backup, or leave a schedule to start it."), false };
    case Kind::idle:
        // Only for an up-to-date status does `automatic` matter: true promises the next scheduled
        // run, false tells the person to start runs themselves.
        return { PaletteRole::success, QStringLiteral("checkmark.circle.fill"), title,
            automatic ? QStringLiteral("The next scheduled run will start automatically.")
                      : QStringLiteral("No backup runs on a schedule. Start one whenever you like."),
            false };
    case Kind::waiting:
        return { PaletteRole::warning, QStringLiteral("clock.fill"), title,
            QStringLiteral("The next check runs in a moment."), false };
    case Kind::failed:
        return { PaletteRole::danger, QStringLiteral("exclamationmark.triangle.fill"), title,
            QStringLiteral("Open Activity to read what happened."), false };
    case Kind::offline:
        return { PaletteRole::offline, QStringLiteral("bolt.horizontal.circle.fill"), title,
            QStringLiteral("Reconnect the drive or share to continue."), false };
    case Kind::disabled:
        return { PaletteRole::idle, QStringLiteral("minus.circle"), title,
            QStringLiteral("Turn a job back on to resume backups."), false };
    }
    // Reached only for a kind value outside the listed cases; it yields the default appearance:
    // idle colour, empty texts, not pulsing.
    return {};
}

QList<HealthFact> healthFacts(int enabledJobs, int destinations, qint64 failedRuns)
{
    QList<HealthFact> facts {
        { Format::counted(enabledJobs, QStringLiteral("active job"), QStringLiteral("active jobs")),
            PaletteRole::labelSecondary },
        { Format::counted(destinations, QStringLiteral("destination"), QStringLiteral("destinations")),
            PaletteRole::labelSecondary },
    };
    // The failed-runs fact is added only for one or more failed runs. The arguments (2, 1, 0) give
    // two facts; (2, 1, 3) add a third, "3 failed runs", in the danger colour.
    if (failedRuns >= 1)
        facts.append(
            { Format::counted(failedRuns, QStringLiteral("failed run"), QStringLiteral("failed runs")),
                PaletteRole::danger });
    return facts;
}

} // namespace mv
