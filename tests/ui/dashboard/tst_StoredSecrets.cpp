#include "model/ConfigurationStore.h"
#include "support/IntegrationTimeout.h"
#include "support/ui/UiTestMain.h"
#include "ui/dashboard/ActivitySection.h"
#include "ui/dashboard/DashboardViewHarness.h"
#include "ui/dashboard/SectionTestHelpers.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/models/dashboard/ActivityListModel.h"
#include "ui/models/shared/ActivityRowPresentation.h"
#include "ui/models/shared/HistoryFeed.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/StatusBoard.h"
#include "ui/models/support/SupportReportModel.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace mv;

namespace {

// As an earlier build or another tool stored it: ssh's banner quoted whole, with a password and a bearer
// credential in it. Every secret holds the word "hunter2".
const QString planted = QStringLiteral(
    "Permission denied. Banner: password=hunter2pw; proxy echo Authorization: Bearer ya29.hunter2x");

// Every text the widgets under `root` hold in full, elided or not, with their tooltips and accessible texts.
QStringList heldTexts(const QWidget& root)
{
    QStringList texts;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts << label->text();
        if (const auto* elided = qobject_cast<const ElidedLabel*>(widget))
            texts << elided->text();
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
    }
    texts.removeAll(QString());
    return texts;
}

QStringList withSecret(const QStringList& texts)
{
    return texts.filter(QStringLiteral("hunter2"));
}

QString newestFile(const QString& folder, const QString& pattern)
{
    const QStringList names = QDir(folder).entryList({ pattern }, QDir::Files, QDir::Time);
    return names.isEmpty() ? QString() : QDir(folder).filePath(names.first());
}

} // namespace

// A destination's last error and a run's summary stored unmasked are shown and exported masked: in the
// dashboard's Overview, Destinations and Activity, in the panel's texts, in the CSV and configuration
// exports and in the support report.
class tst_StoredSecrets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storedTextsShownMasked()
    {
        test::DashboardViewHarness d;
        const BackupJob docs = d.hub.addJob("Docs", { { "ssd", BackupMode::incremental } });
        const BackupDestination& ssd = docs.destinations.first();
        d.build();
        BackupRunRecord run
            = BackupRunRecord::of(docs, ssd, RunTrigger::manual, d.clock.now().addSecs(-3600));
        d.hub.state->history().begin(run);
        run.endedAt = run.startedAt.addSecs(20);
        run.result = RunResult::failed;
        run.errorSummary = planted;
        d.hub.state->history().update(run);
        d.hub.store.updateDestination(docs.id, ssd.id, [&](BackupDestination& destination) {
            destination.lastAttempt = run.endedAt;
            destination.lastResult = RunResult::failed;
            destination.lastError = planted;
        });
        MV_TRY_COMPARE(d.hub.context().history.stats().totalRuns, qint64(1));

        for (const DashboardSection section :
            { DashboardSection::overview, DashboardSection::destinations, DashboardSection::activity }) {
            d.model.setSection(section);
            // The error is on screen, masked, before the texts are read.
            MV_TRY_VERIFY(!heldTexts(*d.view).filter(QStringLiteral("password=•••")).isEmpty());
            // The run's inspector, with the same error, comes a frame after the list.
            if (section == DashboardSection::activity)
                MV_TRY_VERIFY(d.view->findChild<ActivitySection*>()->hasLoaded());
            QStringList texts = heldTexts(*d.view);
            if (section == DashboardSection::activity) {
                ActivityListModel& list = *d.view->findChild<ActivitySection*>()->listModel();
                for (int row = 0; row < list.rowCount(); ++row)
                    texts << list.index(row).data(ActivityListModel::TextsRole).toStringList();
            }
            QVERIFY2(withSecret(texts).isEmpty(),
                qPrintable(sectionName(section) + ": " + withSecret(texts).join(" | ")));
        }

        // The panel's cards and tooltips take the status board's details and the rows' error lines.
        const StatusBoard& status = d.hub.context().status;
        const QString destinationDetail
            = status.destinationStatus(docs.id, ssd.id).detail.value_or(QString());
        QVERIFY2(destinationDetail.contains("Bearer •••") && !destinationDetail.contains("hunter2"),
            qPrintable(destinationDetail));
        QVERIFY(!status.jobStatus(docs.id).detail.value_or(QString()).contains("hunter2"));
        QVERIFY(!ActivityRowPresentation::errorLine(d.hub.rows().front())
                     .value_or(QString())
                     .contains("hunter2"));

        // What a person sends: the CSV, the configuration and the support report.
        QVERIFY(test::triggerMenuItem(
            [&](QMenu& m) { d.view->findChild<ActivitySection*>()->fillActionsMenu(m); },
            "Export CSV\u2026"));
        const QString folder = d.hub.support.path();
        MV_TRY_VERIFY(!newestFile(folder, "Marrowvale-history-*.csv").isEmpty());
        d.hub.context().requests.exportConfiguration();
        MV_TRY_VERIFY(!newestFile(folder, "Marrowvale-config-*.json").isEmpty());
        for (const char* pattern : { "Marrowvale-history-*.csv", "Marrowvale-config-*.json" }) {
            const QByteArray exported = test::TempDir::read(newestFile(folder, QString::fromLatin1(pattern)));
            QVERIFY2(
                exported.contains("password=•••") && !exported.contains("hunter2"), exported.constData());
        }
        SupportReportModel support(d.hub.context(), d.clock);
        QSignalSpy gathered(&support, &SupportReportModel::reportChanged);
        support.refresh();
        QVERIFY(gathered.wait(int(test::integrationTimeout.count())));
        const QString report = support.report()->text();
        QVERIFY2(report.contains("password=•••") && !report.contains("hunter2"), qPrintable(report));
    }
};

MV_UI_TEST_MAIN(tst_StoredSecrets)
#include "tst_StoredSecrets.moc"
