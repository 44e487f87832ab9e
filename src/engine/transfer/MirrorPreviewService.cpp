#include "engine/transfer/MirrorPreviewService.h"

#include "engine/place/CheckedFolders.h"
#include "engine/place/RemoteRsyncCommand.h"
#include "engine/plan/PreviewCollector.h"
#include "engine/rsync/RsyncProcessController.h"
#include "engine/rsync/RsyncRunError.h"
#include "engine/rsync/RsyncVerdict.h"
#include "engine/run/LogPath.h"
#include "engine/run/RunPlan.h"
#include "engine/transfer/RsyncTransfer.h"

#include <QFile>

#include <algorithm>
#include <memory>

#include <qcoro/qcorofuture.h>

namespace mv::MirrorPreviewService {
namespace {

// rsync's own lines end without a full stop; the recovery after the message is a sentence of its own.
PreflightFailure failure(QString message, const QString& recovery)
{
    message = message.trimmed();
    if (!message.isEmpty() && !QStringView(u".!?…").contains(message.back()))
        message += u'.';
    return PreflightFailure(QStringLiteral("Mirror preview failed"), message, recovery);
}

// A dry run reports a folder that holds something the run leaves out as deleted; the run itself finds it
// not empty and keeps it.
bool holdsLeftOut(const QString& deletion, const QStringList& leftOut)
{
    const QString folder = deletion.endsWith(u'/') ? deletion : deletion + u'/';
    return std::any_of(
        leftOut.begin(), leftOut.end(), [&folder](const QString& path) { return path.startsWith(folder); });
}

} // namespace

// The two options go before the source and target. On a server rsync looks at the folder the command there
// entered and checked, which makes nothing for a dry run.
RunPlan dryRun(RunPlan plan)
{
    plan.arguments.removeIf(
        [](const QString& argument) { return argument.startsWith(QLatin1String("--temp-dir=")); });
    RemoteRsyncCommand::Settings looking;
    looking.target = plan.server.path;
    for (QString& argument : plan.arguments) {
        if (argument.startsWith(QLatin1String("--rsync-path=")))
            argument = QStringLiteral("--rsync-path=")
                + RemoteRsyncCommand::commandLine(looking, RemoteRsyncCommand::Purpose::look);
    }
    const qsizetype at = plan.arguments.size() >= 2 ? plan.arguments.size() - 2 : 0;
    plan.arguments.insert(at, QStringLiteral("--itemize-changes"));
    plan.arguments.insert(at, QStringLiteral("--dry-run"));
    plan.sourceChangedWhileCopying = false;
    return plan;
}

QCoro::Task<std::expected<MirrorPreview, PreflightFailure>> preview(RunPlan plan, VolumeLane& lane)
{
    RsyncProcessController controller;
    const QString logPath = LogPath::prepare(QStringLiteral("mirror-preview-"));
    const auto collector = std::make_shared<PreviewCollector>(true);
    const auto onEvent = [collector, leftOut = plan.leftOut](const RsyncEvent& event) {
        if (event.deletion && !holdsLeftOut(*event.deletion, leftOut))
            collector->append(*event.deletion);
    };
    // The dry run lists what the run would delete in the folder the run checks: the destination folder the
    // plan found, opened through the lane, whatever stands at its name now.
    RunPlan dry = dryRun(std::move(plan));
    QFuture<VolumeAnswer<CheckedFolders::Held>> opening = lane.run(
        { dry.targetIsRemote ? QString() : dry.targetPath },
        [dry]() { return CheckedFolders::held(CheckedFolders::openDestination(dry)); },
        VolumeLane::WhenSilent::wait);
    const VolumeAnswer<CheckedFolders::Held> checked = co_await opening;
    const std::expected<RunPlan, QString> handed = !checked ? std::unexpected(checked.error().sentence())
        : *checked                                          ? CheckedFolders::handedOn(dry, **checked)
                                                            : std::unexpected(checked->error());
    if (!handed)
        co_return std::unexpected(failure(handed.error(), QStringLiteral("Nothing was deleted.")));
    auto running = controller.tryRun(*handed, logPath, onEvent);
    const auto outcome = co_await running;
    if (!outcome)
        co_return std::unexpected(
            failure(outcome.error().description(), QStringLiteral("Nothing was deleted.")));
    if (const RsyncVerdict verdict = RsyncVerdict::of(*outcome, RsyncVerdict::Purpose::mirrorPreview);
        !verdict.succeeded) {
        // The dry run's log stays: it holds rsync's whole report, which the failure leads to.
        const FailureStatement why = RsyncTransfer::failureOf(*outcome, verdict);
        PreflightFailure failed
            = failure(why.text, QStringLiteral("Nothing was deleted. Check the destination and try again."));
        failed.cause = why.cause;
        failed.logPath = outcome->logPath;
        co_return std::unexpected(failed);
    }
    QFile::remove(logPath);
    co_return MirrorPreview { collector->deletions(), collector->total(), collector->every() };
}

} // namespace mv::MirrorPreviewService
