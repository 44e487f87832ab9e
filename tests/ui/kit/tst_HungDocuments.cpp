#include "google/GoogleAuthManager.h"
#include "google/GoogleCredentialStore.h"
#include "google/GoogleEndpoints.h"
#include "model/ConfigurationStore.h"
#include "platform/FileManager.h"
#include "platform/UrlOpener.h"
#include "platform/VolumeLane.h"
#include "support/CountingSecretBackend.h"
#include "support/HungShareFixture.h"
#include "support/IntegrationTimeout.h"
#include "support/ManualClock.h"
#include "support/Mount.h"
#include "support/RecordingSystemLog.h"
#include "support/TaskOutcome.h"
#include "support/TempDir.h"
#include "support/ui/UiTestMain.h"
#include "ui/kit/Prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

using namespace mv;
using mv::test::stallBound;
using mv::test::turnsWatched;

namespace {

QByteArray clientFile(const QString& id, const QString& secret)
{
    return QJsonDocument(
        QJsonObject { { "installed", QJsonObject { { "client_id", id }, { "client_secret", secret } } } })
        .toJson();
}

// A desktop whose Documents folder is a share mounted outside the home folder, as a NAS often is: HOME and
// the desktop's user folders point there for as long as it lives.
struct Desktop {
    Desktop()
    {
        files.mkdir("home/.config");
        files.write(
            "home/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(documents) + "\"\n");
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "MARROWVALE_GOOGLE_CLIENT_JSON" })
            previous.append({ name, qgetenv(name) });
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(files.filePath("home/.config")));
        qunsetenv("MARROWVALE_GOOGLE_CLIENT_JSON");
    }
    ~Desktop()
    {
        for (const auto& [name, value] : previous)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

    test::TempDir files;
    const QString home = files.mkdir("home");
    const QString shareRoot = files.mkdir("nas-root");
    const QString documents = files.mkdir("nas");
    QList<std::pair<const char*, QByteArray>> previous;
};

struct NoBrowser final : UrlOpener {
    bool open(const QUrl&) override { return false; }
};

struct NoFileManager final : FileManager {
    void reveal(const QString&) override { }
};

// The save panels open, over any window or none.
QList<QFileDialog*> savePanels()
{
    QList<QFileDialog*> panels;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* panel = qobject_cast<QFileDialog*>(widget))
            panels.append(panel);
    }
    return panels;
}

// Runs `task` to its end, whoever waits, and keeps what it ended with in `kept`.
QCoro::Task<> keep(QCoro::Task<std::optional<QString>> task,
    std::shared_ptr<std::optional<test::TaskOutcome<std::optional<QString>>>> kept)
{
    auto capturing = test::detail::capture(std::move(task));
    *kept = co_await capturing;
}

} // namespace

// A Documents folder on a share that stops answering holds nothing on the main thread: neither the launch,
// which looks there for the Google client file, nor a save panel, which opens there. The look says so once
// the share is judged silent, and goes on once it answers; the panel opens at home meanwhile.
class tst_HungDocuments : public QObject {
    Q_OBJECT

    bool m_canMount = false;

private Q_SLOTS:
    void initTestCase() { m_canMount = test::enterPrivateMountNamespace(); }

    // The launch's import of the client file in Documents, with the share hung from the start.
    void theLaunchGoesOnWhileDocumentsHangs_data()
    {
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<bool>("importedMeanwhile");
        QTest::newRow("a client file there is imported once the share answers") << true << false;
        QTest::newRow("no client file there") << false << false;
        QTest::newRow("a client imported by hand meanwhile stays") << true << true;
    }
    void theLaunchGoesOnWhileDocumentsHangs()
    {
        QFETCH(bool, fileThere);
        QFETCH(bool, importedMeanwhile);
        Desktop desktop;
        MV_MOUNT_HUNG_SHARE(f, m_canMount, desktop.shareRoot, desktop.documents);
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), desktop.documents);
        if (fileThere)
            desktop.files.write(
                "nas-root/Marrowvale/google-oauth-client.json", clientFile("from-nas", "nas"));
        test::ManualClock clock;
        VolumeLane lane(clock);
        ConfigurationStore store(desktop.files.mkdir("support"), clock);
        test::CountingSecretBackend backend;
        GoogleCredentialStore credentials(backend);
        QNetworkAccessManager network;
        NoBrowser browser;
        test::RecordingSystemLog log;
        GoogleAuthManager manager(store, credentials, network, browser,
            GoogleEndpoints::at(QUrl("http://127.0.0.1:9")), clock, log, lane);

        f.hang();
        auto outcome = std::make_shared<std::optional<test::TaskOutcome<std::optional<QString>>>>();
        QCoro::Task<> started = keep(manager.loadClientAutomatically(), outcome);
        MV_TRY_VERIFY(f.share.wasAsked());
        const int asked = f.stalls.turns();
        MV_TRY_VERIFY(f.stalls.turns() >= asked + turnsWatched);
        qInfo("longest stall of the main thread %lld ms", qint64(f.stalls.longest().count()));
        QVERIFY2(f.stalls.longest() < stallBound, "the main thread waited on the share");
        QVERIFY(!outcome->has_value());

        // Said once the share counts as silent.
        const QString first = desktop.documents + "/Marrowvale/google-oauth-client.json";
        clock.advance(VolumeLane::notAnsweringAfter);
        MV_TRY_COMPARE(manager.lastError(),
            std::optional<QString>(
                QString("The drive or share at %1 is not answering. Marrowvale looks for the "
                        "Google OAuth client file \"%2\" once it answers.")
                    .arg(desktop.documents, first)));
        QVERIFY(!manager.isConfigured());

        if (importedMeanwhile) {
            const QString chosen = desktop.files.write("chosen.json", clientFile("chosen", "by-hand"));
            QVERIFY(!test::waitForOutcome(manager.importClientFile(chosen)).error);
            QCOMPARE(manager.clientID(), "chosen");
        }

        f.share.answer();
        MV_TRY_VERIFY(outcome->has_value());
        QVERIFY(!(*outcome)->error);
        const std::optional<QString> imported
            = fileThere && !importedMeanwhile ? std::optional(first) : std::nullopt;
        QCOMPARE((*outcome)->value, std::optional<std::optional<QString>>(imported));
        QCOMPARE(manager.lastError(), std::nullopt);
        QCOMPARE(manager.clientID(), importedMeanwhile ? "chosen" : fileThere ? "from-nas" : "");
        QCOMPARE(backend.stored(GoogleCredentialStore::clientSecret),
            importedMeanwhile ? std::optional<QString>("by-hand")
                : fileThere   ? std::optional<QString>("nas")
                              : std::nullopt);
    }

    // A save panel, which starts in Documents: asked while the share hangs, it opens at home once the share
    // counts as silent (not over a window closed meanwhile), at once while it is known silent, and in
    // Documents again once the share answers.
    void theSavePanelOpensWhileDocumentsHangs()
    {
        Desktop desktop;
        MV_MOUNT_HUNG_SHARE(f, m_canMount, desktop.shareRoot, desktop.documents);
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), desktop.documents);
        test::ManualClock clock;
        VolumeLane lane(clock);
        NoFileManager fileManager;
        NoBrowser browser;
        DesktopPrompts prompts(fileManager, browser, QFileDialog::DontUseNativeDialog, lane);
        QWidget window;
        window.show();
        const auto askOver = [&prompts](QWidget* parent) {
            prompts.askSavePath(
                parent, { "run.log", "Plain text (*.log)", "log", "Save the log" }, [](const QString&) {});
        };

        f.hang();
        askOver(&window);
        auto closed = std::make_unique<QWidget>();
        closed->show();
        askOver(closed.get());
        MV_TRY_VERIFY(f.share.wasAsked());
        const int asked = f.stalls.turns();
        MV_TRY_VERIFY(f.stalls.turns() >= asked + turnsWatched);
        qInfo("longest stall of the main thread %lld ms", qint64(f.stalls.longest().count()));
        QVERIFY2(f.stalls.longest() < stallBound, "the main thread waited on the share");
        QVERIFY(savePanels().isEmpty());

        closed.reset();
        clock.advance(VolumeLane::notAnsweringAfter);
        MV_TRY_VERIFY(!savePanels().isEmpty());
        QCOMPARE(savePanels().size(), 1);
        QCOMPARE(savePanels().first()->parentWidget(), &window);
        QCOMPARE(savePanels().first()->directory().absolutePath(), desktop.home);
        savePanels().first()->reject();
        MV_TRY_VERIFY(savePanels().isEmpty());

        askOver(&window);
        QCOMPARE(savePanels().size(), 1);
        QCOMPARE(savePanels().first()->directory().absolutePath(), desktop.home);
        savePanels().first()->reject();
        MV_TRY_VERIFY(savePanels().isEmpty());

        // The share's turn comes back once its hung call has returned.
        f.share.answer();
        const QFuture<VolumeAnswer<void>> turn = lane.run(
            { desktop.documents }, [] {}, VolumeLane::WhenSilent::wait);
        MV_TRY_VERIFY(turn.isFinished());
        askOver(&window);
        MV_TRY_VERIFY(!savePanels().isEmpty());
        QCOMPARE(savePanels().first()->directory().absolutePath(), desktop.documents);
        savePanels().first()->reject();
    }
};

MV_UI_TEST_MAIN(tst_HungDocuments)
#include "tst_HungDocuments.moc"
