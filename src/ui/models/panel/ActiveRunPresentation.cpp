/*
 * Answers the live run card's small questions: whether Cancel is offered, the source's short name,
 * the detail line and the start text.
 */
#include "ui/models/panel/ActiveRunPresentation.h"

#include "coordination/RunPhaseGroups.h"
#include "model/Format.h"

namespace mv::ActiveRunPresentation {

bool offersCancel(RunPhase phase)
{
    // Every run that is still live can be cancelled.
    return isLive(phase);
}

QString sourceName(const QString& path)
{
    qsizetype end = path.size();
    // Drops trailing slashes but stops at one character: "/Users/me/Documents//" gives
    // "Documents", and "///" leaves "/".
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    const QString trimmed = path.left(end);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

Detail detail(const RunProgress& progress)
{
    // A current file that is present but empty falls through to the message.
    if (progress.currentFile && !progress.currentFile->isEmpty())
        return { Detail::Kind::file, *progress.currentFile };
    if (progress.message)
        return { Detail::Kind::message, *progress.message };
    return {};
}

QString startedText(const QDateTime& startedAt, const QDateTime& now)
{
    return QStringLiteral("Started ") + Format::age(startedAt, now);
}

} // namespace mv::ActiveRunPresentation
