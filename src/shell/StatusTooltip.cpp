/*
 * Turns the overall status into the tray tooltip's text: the product name and a dash, then a
 * phrase picked by the status kind, or the confirmation headline while a backup waits for the
 * person. Only the running case adds a figure, the progress fraction as a whole percent.
 */
#include "shell/StatusTooltip.h"

#include "ui/models/panel/AggregateStatusPresentation.h"

#include <cmath>

namespace mv {

namespace {

QString words(const AggregateStatus& status)
{
    switch (status.kind) {
    case AggregateStatus::Kind::running: {
        // A progress of 0.999 gives trunc(99.9) = 99, shown as "99%"; adding 0.0 turns a truncated
        // -0 into 0, so the text never reads "-0%".
        QString text = QStringLiteral("Backing up ") + status.jobName;
        // A progress that is no number shows none, rather than a nonsense figure.
        if (status.progress && std::isfinite(*status.progress))
            text += QStringLiteral(" \u00B7 ")
                + QString::number(std::trunc(*status.progress * 100) + 0.0, 'f', 0) + QLatin1Char('%');
        return text;
    }
    case AggregateStatus::Kind::paused:
        return status.jobName + QStringLiteral(" is paused");
    case AggregateStatus::Kind::empty:
        return QStringLiteral("No backups configured");
    case AggregateStatus::Kind::ready:
        return QStringLiteral("Ready to back up");
    case AggregateStatus::Kind::idle:
        return QStringLiteral("Everything is up to date");
    case AggregateStatus::Kind::waiting:
        return QStringLiteral("Waiting for a destination");
    case AggregateStatus::Kind::failed:
        return QStringLiteral("A backup needs attention");
    case AggregateStatus::Kind::offline:
        return QStringLiteral("A destination is offline");
    case AggregateStatus::Kind::disabled:
        return QStringLiteral("All backups are turned off");
    }
    // Reached only for a kind outside the listed enumerators; the tooltip is then the product name
    // and dash alone.
    return {};
}

} // namespace

QString statusTooltip(const AggregateStatus& status)
{
    return QStringLiteral("Marrowvale \u2014 ") + words(status);
}

QString confirmationTooltip()
{
    return QStringLiteral("Marrowvale \u2014 ") + confirmationHeadline();
}

} // namespace mv
