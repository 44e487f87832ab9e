#include "platform/Bookmark.h"
#include "platform/WorkerPool.h"
#include "support/EnumCompare.h"
#include "support/HungShareFixture.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"
#include "support/state/AppStateHarness.h"
#include "ui/models/editors/DestinationEditorModel.h"
#include "ui/models/editors/JobEditorModel.h"

#include <QtTest>

#include <memory>

using namespace mv;
using mv::test::HungShareFixture;
using mv::test::stallBound;
using mv::test::turnsWatched;

namespace {

// Waits until the hung share was asked and the main thread has turned a while since, and prints the
// longest stall for the record; false when the share was never asked.
bool watchTheMainThread(const char* action, HungShareFixture& f)
{
    const int limit = int(test::integrationTimeout.count());
    if (!QTest::qWaitFor([&f] { return f.share.wasAsked(); }, limit))
        return false;
    const int asked = f.stalls.turns();
    if (!QTest::qWaitFor([&f, asked] { return f.stalls.turns() >= asked + turnsWatched; }, limit))
        return false;
    qInfo("%s: longest stall of the main thread %lld ms", action, qint64(f.stalls.longest().count()));
    return true;
}

} // namespace

// The editors never wait on a share that stops answering: the destination editor's Save, a source picked
// in the job editor and its size ask the share on a worker, the sheet says it is checking meanwhile, and
// the answer, once the share is back, shows only while it still concerns what the sheet shows.
class tst_HungShareEditors : public QObject {
    Q_OBJECT

    bool m_canMount = false;

private Q_SLOTS:
    void initTestCase()
    {
        m_canMount = test::enterPrivateMountNamespace();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Save of a destination whose folder, or SSH identity file, is on the hung share.
    void destinationSave_data()
    {
        QTest::addColumn<bool>("ssh");
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("folder on the share") << false << "";
        QTest::newRow("identity file on the share") << true << "";
        QTest::newRow("renamed while checked") << false << "rename";
        QTest::newRow("closed while checked") << false << "close";
    }
    void destinationSave()
    {
        QFETCH(bool, ssh);
        QFETCH(QString, meanwhile);
        const DestinationKind kind = ssh ? DestinationKind::ssh : DestinationKind::local;
        test::AppStateHarness hub;
        hub.files.write("share-root/backups/kept.txt", "alpha");
        hub.files.write("share-root/id_backup", "key");
        MV_MOUNT_HUNG_SHARE(f, m_canMount, hub.files.filePath("share-root"), hub.files.mkdir("share"));
        hub.build();
        BackupDestination destination = BackupDestination::create(QDateTime::currentDateTimeUtc());
        destination.name = QStringLiteral("Share");
        destination.kind = kind;
        auto model = std::make_unique<DestinationEditorModel>(
            DestinationEditorContext { QUuid::createUuid(), destination, true }, hub.files.mkdir("source"),
            BackupMode::incremental, BackupSchedule {}, hub.context());
        QList<BackupDestination> saved;
        connect(model.get(), &DestinationEditorModel::saved, this,
            [&saved](const BackupDestination& destination) { saved.append(destination); });
        model->edit([&hub](DestinationEditorState& state) {
            if (state.kind == DestinationKind::ssh) {
                state.host = QStringLiteral("nas.local");
                state.user = QStringLiteral("backup");
                state.path = QStringLiteral("/srv/backups");
                state.identityFile = hub.files.filePath("share/id_backup");
                state.testedFingerprint = state.fingerprint();
            } else {
                state.path = hub.files.filePath("share/backups");
            }
        });
        QVERIFY(model->canSave());
        // What the sheet judges of a chosen folder by itself has been judged.
        MV_TRY_COMPARE(WorkerPool::instance().activeThreadCount(), 0);

        f.hang();
        model->save();
        QVERIFY2(watchTheMainThread(QTest::currentDataTag(), f), "the share was never asked");
        QVERIFY2(f.stalls.longest() < stallBound, "the main thread waited on the share");
        // The sheet says it is checking, and Save cannot be pressed again meanwhile.
        QVERIFY(model->isSaving());
        QVERIFY(!model->canSave());
        QVERIFY(saved.isEmpty());

        if (meanwhile == "rename")
            model->edit([](DestinationEditorState& state) { state.name = QStringLiteral("Renamed"); });
        if (meanwhile == "close")
            model.reset();
        f.share.answer();
        if (!model) {
            // The check's answer reaches the main thread and finds the sheet gone.
            MV_TRY_COMPARE(WorkerPool::instance().activeThreadCount(), 0);
            QCoreApplication::processEvents();
            return;
        }
        MV_TRY_VERIFY(!model->isSaving());
        QCOMPARE(model->state().errorMessage, std::nullopt);
        if (meanwhile == "rename") {
            // The check saw the old name: the person saves the new one again.
            QVERIFY(saved.isEmpty());
            QVERIFY(model->canSave());
            return;
        }
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().kind, kind);
        if (ssh)
            QCOMPARE(saved.first().identityFile, hub.files.filePath("share/id_backup"));
        else
            QCOMPARE(saved.first().path, hub.files.filePath("share/backups"));
    }

    // A source on the hung share, picked or measured as the sheet opens: the sheet shows it as picked and
    // measuring, Save waits, and once the share answers the source is resolved, bookmarked and measured. A
    // folder picked while the first is resolved is the one kept.
    void sourceOnTheShare_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("picked") << "pick";
        QTest::newRow("another picked meanwhile") << "pick again";
        QTest::newRow("measured as the sheet opens") << "measure";
    }
    void sourceOnTheShare()
    {
        QFETCH(QString, action);
        test::AppStateHarness hub;
        hub.files.write("share-root/Letters/a.txt", "alpha");
        hub.files.write("Local/b.txt", "beta!!");
        MV_MOUNT_HUNG_SHARE(f, m_canMount, hub.files.filePath("share-root"), hub.files.mkdir("share"));
        const QString onShare = hub.files.filePath("share/Letters");
        const QString local = hub.files.filePath("Local");
        BackupJob job = BackupJob::create(QDateTime::currentDateTimeUtc());
        job.name = QStringLiteral("New Backup");
        job.destinations = { BackupDestination::create(QDateTime::currentDateTimeUtc()) };
        job.destinations.first().path = hub.files.mkdir("backups");
        if (action == "measure")
            job.source.path = onShare;
        JobEditorModel model(JobEditorContext::existing(job));

        f.hang();
        if (action == "measure")
            model.loadSourceSize();
        else
            model.setSource(onShare);
        QVERIFY2(watchTheMainThread(QTest::currentDataTag(), f), "the share was never asked");
        QVERIFY2(f.stalls.longest() < stallBound, "the main thread waited on the share");
        QCOMPARE(model.draft().source.path, onShare);
        QVERIFY(model.sizeLoading());
        QCOMPARE(model.isValid(), action == "measure");

        const QString kept = action == "pick again" ? local : onShare;
        if (action == "pick again") {
            model.setSource(local);
            MV_TRY_COMPARE(model.sourceSize(), qint64(6));
        }
        f.share.answer();
        MV_TRY_VERIFY(!model.sizeLoading());
        MV_TRY_COMPARE(WorkerPool::instance().activeThreadCount(), 0);
        QCoreApplication::processEvents();
        const BackupSource& source = model.draft().source;
        QCOMPARE(source.path, kept);
        QCOMPARE(model.sourceSize(), qint64(kept == local ? 6 : 5));
        QVERIFY(model.isValid());
        if (action == "measure")
            return;
        QCOMPARE(model.draft().name, kept == local ? "Local" : "Letters");
        QCOMPARE(source.displayName, model.draft().name);
        QCOMPARE(Bookmark::resolve(source.bookmark.value()), kept);
    }
};

QTEST_MAIN(tst_HungShareEditors)
#include "tst_HungShareEditors.moc"
