#include "engine/rsync/RunningTransfers.h"
#include "model/ConfigurationStore.h"
#include "model/DemoData.h"
#include "model/UuidText.h"
#include "platform/Subprocess.h"
#include "support/BuiltPrograms.h"
#include "support/ExecutableScript.h"
#include "support/FileTime.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"
#include "support/OtherUser.h"
#include "support/StartedProcess.h"
#include "support/TempDir.h"
#include "support/ui/ContrastRatio.h"
#include "support/ui/DesktopDriver.h"
#include "support/ui/Screenshots.h"
#include "support/ui/XvfbDisplay.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDirIterator>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QtTest>

#include <algorithm>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

using namespace mv;
using namespace mv::test;

namespace {

const int patience = int(test::integrationTimeout.count());

// The panel: the visible window of the panel root's width, or nothing.
QRect panelGeometry()
{
    for (const QRect& window : visibleWindows())
        if (window.width() == 452)
            return window;
    return {};
}

bool panelVisible()
{
    return panelGeometry().isValid();
}

// The dashboard: a visible window at least as wide as the dashboard's smallest size (the panel's window
// carries the same title).
bool dashboardVisible()
{
    const QList<QRect> windows = visibleWindows();
    return std::any_of(
        windows.begin(), windows.end(), [](const QRect& window) { return window.width() >= 880; });
}

// Waits until the panel stands still where it opened (the same place over several reads in a row): its slide
// in has ended, so it answers to a person.
bool panelSettles()
{
    QDeadlineTimer deadline(patience);
    QRect previous;
    int stillReads = 0;
    while (!deadline.hasExpired()) {
        const QRect now = panelGeometry();
        stillReads = now.isValid() && now == previous ? stillReads + 1 : 0;
        if (stillReads == 5)
            return true;
        previous = now;
        QCoreApplication::processEvents();
    }
    return false;
}

// A person's key presses and clicks, through the X server's test extension.
void press(const QString& keys)
{
    QCOMPARE(xdotool({ "key", keys }).status, 0);
}

// A window the window manager manages, as the X server tells it.
struct ManagedWindow {
    QString id;
    QString title;
    bool normal = false; // an ordinary window, not a dialog, a dock or a tool
    bool operator==(const ManagedWindow&) const = default;
};

QString xprop(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xprop"), arguments);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The managed windows from the bottom of the stack to its top, read from the window manager's
// _NET_CLIENT_LIST_STACKING.
QList<ManagedWindow> stackingOrder()
{
    QList<ManagedWindow> windows;
    const QString list = xprop({ "-root", "_NET_CLIENT_LIST_STACKING" }).section(u'#', 1);
    for (const QString& entry : list.split(u',', Qt::SkipEmptyParts)) {
        const QString id = entry.trimmed();
        QString title = xprop({ "-id", id, "_NET_WM_NAME" }).section(u'=', 1).trimmed();
        title = title.mid(1, title.size() - 2);
        const bool normal = xprop({ "-id", id, "_NET_WM_WINDOW_TYPE" })
                                .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL"));
        windows.append({ id, title, normal });
    }
    return windows;
}

QString activeWindow()
{
    return xprop({ "-root", "_NET_ACTIVE_WINDOW" }).section(u'#', 1).trimmed();
}

// The dashboard: the ordinary window titled as the program.
std::optional<ManagedWindow> dashboardWindow(const QList<ManagedWindow>& windows)
{
    for (const ManagedWindow& window : windows)
        if (window.normal && window.title == QStringLiteral("Marrowvale"))
            return window;
    return std::nullopt;
}

// Whether a window has ended its fade-in.
bool fullyOpaque(const QString& id)
{
    const QString opacity = xprop({ "-id", id, "_NET_WM_WINDOW_OPACITY" });
    return opacity.contains(QStringLiteral("not found")) || opacity.endsWith(QStringLiteral("= 4294967295"));
}

QVariant busProperty(
    const QString& service, const QString& path, const QString& interface, const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// The program's status item as a StatusNotifierItem host knows it: its bus name and its menu's path.
struct StatusNotifierItem {
    QString service;
    QString menuPath;
};

std::optional<StatusNotifierItem> registeredItem()
{
    const QStringList items = busProperty(watcherService, QStringLiteral("/StatusNotifierWatcher"),
        watcherService, QStringLiteral("RegisteredStatusNotifierItems"))
                                  .toStringList();
    if (items.size() != 1)
        return std::nullopt;
    const QString service = items.first().section(u'/', 0, 0);
    const QString path = u'/' + items.first().section(u'/', 1);
    const QVariant menu
        = busProperty(service, path, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu"));
    if (!menu.canConvert<QDBusObjectPath>())
        return std::nullopt;
    return StatusNotifierItem { service, menu.value<QDBusObjectPath>().path() };
}

void addMenuLabels(const QDBusArgument& item, QStringList& labels, bool isRoot)
{
    int id = 0;
    QVariantMap properties;
    item.beginStructure();
    item >> id >> properties;
    if (!isRoot && properties.value(QStringLiteral("visible"), true).toBool())
        labels << (properties.value(QStringLiteral("type")) == QStringLiteral("separator")
                ? QStringLiteral("-")
                : properties.value(QStringLiteral("label")).toString());
    item.beginArray();
    while (!item.atEnd()) {
        QDBusVariant child;
        item >> child;
        addMenuLabels(child.variant().value<QDBusArgument>(), labels, false);
    }
    item.endArray();
    item.endStructure();
}

// The menu's items as the host reads them over D-Bus, "-" for a separator.
QStringList exportedMenu(const StatusNotifierItem& item)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        item.service, item.menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    QStringList labels;
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
        addMenuLabels(reply.arguments().at(1).value<QDBusArgument>(), labels, true);
    return labels;
}

// The banner alert as a screen reader finds it: a window titled "Marrowvale" holding exactly `message`
// and its "OK" button, which is answered.
std::optional<Accessible> bannerButton(const QString& message)
{
    for (const QList<Accessible>& window : programWindows()) {
        auto named = [&](const QString& name) {
            return std::find_if(
                window.begin(), window.end(), [&](const Accessible& n) { return n.name == name; });
        };
        if (window.first().name == QStringLiteral("Marrowvale") && named(message) != window.end()
            && named(QStringLiteral("OK")) != window.end())
            return *named(QStringLiteral("OK"));
    }
    return std::nullopt;
}

} // namespace

// Counts the signals connected to it.
class SignalCounter : public QObject {
    Q_OBJECT
public:
    int count = 0;
public Q_SLOTS:
    void note() { ++count; }
};

class tst_EndToEnd : public QObject {
    Q_OBJECT

private:
    test::TempDir m_home;
    test::StartedProcess m_openbox;
    test::StartedProcess m_trayer;
    test::StartedProcess m_statusNotifierHost;

    // A tray at the bottom right: in the theme's light grey, or drawn in `tint` (a dark panel).
    void startTray(const QString& tint = {})
    {
        stopTray();
        QStringList arguments { "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height",
            "32", "--SetDockType", "true" };
        if (tint.isEmpty())
            arguments << "--transparent"
                      << "false"
                      << "--tint"
                      << "0x404040";
        else
            arguments << "--transparent"
                      << "true"
                      << "--alpha"
                      << "0"
                      << "--tint" << tint;
        m_trayer.process.start(QStringLiteral("trayer"), arguments);
        QVERIFY(m_trayer.process.waitForStarted(patience));
        QTRY_VERIFY_WITH_TIMEOUT(xdotool({ "search", "--classname", "trayer" }).status == 0, patience);
    }

    void stopTray()
    {
        if (m_trayer.process.state() == QProcess::NotRunning)
            return;
        m_trayer.process.kill();
        m_trayer.process.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(xdotool({ "search", "--classname", "trayer" }).status != 0, patience);
    }

    // lxqt-panel at the bottom with its StatusNotifierItem host alone, in place of trayer: programs started
    // from now on show their icon and menu through it over D-Bus.
    void startStatusNotifierHost()
    {
        stopTray();
        const QString config = m_home.write(QStringLiteral("lxqt-host/lxqt/panel.conf"),
            "[General]\n__userfile__=true\npanels=panel1\n\n[panel1]\nplugins=statusnotifier\n"
            "position=Bottom\n\n[statusnotifier]\ntype=statusnotifier\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", QFileInfo(config).dir().absolutePath().section(u'/', 0, -2));
        m_statusNotifierHost.process.setProcessEnvironment(environment);
        m_statusNotifierHost.process.start(QStringLiteral("lxqt-panel"), QStringList());
        QVERIFY(m_statusNotifierHost.process.waitForStarted(patience));
        QTRY_VERIFY_WITH_TIMEOUT(busProperty(watcherService, QStringLiteral("/StatusNotifierWatcher"),
                                     watcherService, QStringLiteral("IsStatusNotifierHostRegistered"))
                                     .toBool(),
            patience);
    }

    // A support folder of its own for the running test row, holding `jobs` of the demo's jobs.
    QString supportFolder(qsizetype jobs) const
    {
        const QString support = m_home.mkdir("support-" + QString::fromLatin1(QTest::currentTestFunction())
            + "-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        ConfigurationStore store(support);
        AppConfiguration config = store.config();
        config.jobs
            = DemoData::makeJobs(m_home.path() + "/layout", QDateTime::currentDateTimeUtc()).mid(0, jobs);
        store.setConfig(config);
        store.saveNow();
        return support;
    }

    // The program on `support`, read by screen readers, without the demo.
    void startProgram(test::StartedProcess& program, const QString& support,
        const QProcessEnvironment& extra = QProcessEnvironment()) const
    {
        QProcessEnvironment environment = programEnvironment();
        environment.insert("MARROWVALE_SUPPORT_DIR", support);
        environment.remove("MARROWVALE_DEMO");
        environment.remove("MARROWVALE_DEBUG_RUN");
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        environment.insert(extra);
        program.process.setProcessEnvironment(environment);
        program.process.setProcessChannelMode(QProcess::ForwardedChannels);
        program.process.start(test::builtProgram("marrowvale"));
        QVERIFY(program.process.waitForStarted(patience));
    }

    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
            environment.insert(variable, m_home.path());
        environment.insert("MARROWVALE_SUPPORT_DIR", m_home.path() + "/support");
        environment.insert("MARROWVALE_DEMO", "1");
        environment.insert("MARROWVALE_DEBUG_RUN", "1");
        environment.insert("MARROWVALE_REDUCE_MOTION", "1");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        return environment;
    }

    int documentsSuccesses(const QString& support = {}) const
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
            { "-readonly", (support.isEmpty() ? m_home.path() + "/support" : support) + "/history.sqlite",
                "SELECT count(*) FROM runs WHERE job_name = 'Documents' AND result = 'success'" });
        sqlite.waitForFinished(patience);
        return sqlite.exitCode() == 0 ? sqlite.readAllStandardOutput().trimmed().toInt() : -1;
    }

    // Answers each of `messages` in the banner, as a screen reader user would, and no other. The
    // configuration and the history are checked apart, so their banners may come in either order: each is
    // shown in turn, after the one before it was dismissed.
    void answerBanners(const QStringList& messages) const
    {
        QStringList waiting = messages;
        QString last;
        while (!waiting.isEmpty()) {
            std::optional<Accessible> ok;
            const bool shown = QTest::qWaitFor(
                [&] {
                    for (const QString& message : waiting) {
                        if ((ok = bannerButton(message))) {
                            last = message;
                            return true;
                        }
                    }
                    return false;
                },
                patience);
            QVERIFY2(shown, qPrintable(waiting.join('\n')));
            const QDBusMessage pressed = callAccessible(
                *ok, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), { 0 });
            QCOMPARE(pressed.type(), QDBusMessage::ReplyMessage);
            waiting.removeOne(last);
        }
        QVERIFY(QTest::qWaitFor([&] { return !bannerButton(last); }, patience));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_openbox.process.start(QStringLiteral("openbox"), { "--sm-disable" });
        QVERIFY(m_openbox.process.waitForStarted(patience));
        QVERIFY(accessibilityBus().isConnected());
        startTray();
    }

    // Each test starts with trayer as the tray, whatever the one before left.
    void init()
    {
        if (m_statusNotifierHost.process.state() != QProcess::NotRunning) {
            m_statusNotifierHost.process.kill();
            m_statusNotifierHost.process.waitForFinished();
            QTRY_VERIFY_WITH_TIMEOUT(
                !QDBusConnection::sessionBus().interface()->isServiceRegistered(watcherService), patience);
        }
        if (m_trayer.process.state() == QProcess::NotRunning)
            startTray();
    }

    // The real program in a real session: its icon in the tray, a click opens the panel and its button the
    // dashboard, a second start shows the first's panel, the global shortcut brings it back from another
    // program and closes it again, the demo's debug run backs up "Documents", and the system's request to
    // end closes it calmly.
    void aDayWithTheProgram()
    {
        // The debug run adds one success for each of the first demo job's destinations.
        const QList<BackupJob> demoJobs
            = DemoData::makeJobs(m_home.path() + "/layout", QDateTime::currentDateTimeUtc());
        qsizetype expected = demoJobs.first().destinations.size();
        for (const BackupRunRecord& record :
            DemoData::historyRecords(demoJobs, QDateTime::currentDateTimeUtc()))
            expected += record.jobName == demoJobs.first().name && record.result == RunResult::success;

        // The person has switched the global shortcut on; the demo fills in the jobs.
        {
            QDir().mkpath(m_home.path() + "/support");
            ConfigurationStore store(m_home.path() + "/support");
            AppConfiguration config = store.config();
            config.settings.globalShortcutEnabled = true;
            store.setConfig(config);
            QVERIFY(store.saveNow());
        }

        test::StartedProcess program;
        program.process.setProcessEnvironment(programEnvironment());
        program.process.setProcessChannelMode(QProcess::ForwardedChannels);
        program.process.start(test::builtProgram("marrowvale"));
        QVERIFY(program.process.waitForStarted(patience));

        // The icon is in the tray once it sits in the tray's strip at the bottom of the screen. The tray
        // places it as soon as it is shown; the program paints it in a later turn of its launch.
        QRect icon;
        QImage screen;
        QSet<QRgb> colours;
        const auto coloursIn = [](const QImage& image) {
            QSet<QRgb> found;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    found.insert(image.pixel(x, y));
            return found;
        };
        const bool shown = QTest::qWaitFor(
            [&] {
                icon = iconGeometry();
                if (icon.center().y() <= QGuiApplication::primaryScreen()->geometry().height() * 3 / 4)
                    return false;
                screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                colours = coloursIn(screen.copy(icon));
                return colours.size() > 2;
            },
            patience);
        QVERIFY(icon.center().y() > QGuiApplication::primaryScreen()->geometry().height() * 3 / 4);
        QVERIFY(shown);
        const QPoint centre = icon.center();
        QVERIFY(screen.save(test::screenshotFolder() + QStringLiteral("/end-to-end-tray.png")));
        // The glyph is drawn: the icon's square is not one flat colour.
        QVERIFY(colours.size() > 2);

        auto click = [](QPoint at) {
            QCOMPARE(xdotool({ "mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1" })
                         .status,
                0);
        };
        click(centre);
        QVERIFY(panelSettles());
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
            test::screenshotFolder() + QStringLiteral("/end-to-end-panel.png")));

        // The footer's dashboard button: the dashboard opens and the panel goes, even while it still slides
        // in.
        const QRect panel = panelGeometry();
        click(panel.topLeft() + QPoint(353, 611));
        QVERIFY(QTest::qWaitFor(dashboardVisible, patience));
        QVERIFY(QTest::qWaitFor([] { return !panelVisible(); }, patience));

        // A second start shows the first one's panel and ends.
        QProcess second;
        second.setProcessEnvironment(programEnvironment());
        second.start(test::builtProgram("marrowvale"));
        QVERIFY(second.waitForFinished(patience));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(panelSettles());

        // Another program's window takes the focus, and the panel goes with it; the shortcut brings it back.
        QWidget other;
        other.setWindowTitle(QStringLiteral("Another program"));
        other.resize(300, 200);
        other.show();
        other.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(other.isActiveWindow(), patience);
        QVERIFY(QTest::qWaitFor([] { return !panelVisible(); }, patience));
        press(QStringLiteral("ctrl+alt+super+b"));
        QVERIFY(panelSettles());
        // The panel made the program active; the same key closes it again.
        press(QStringLiteral("ctrl+alt+super+b"));
        QVERIFY(QTest::qWaitFor([] { return !panelVisible(); }, patience));

        QTRY_COMPARE_WITH_TIMEOUT(documentsSuccesses(), int(expected), patience);

        ::kill(pid_t(program.process.processId()), SIGTERM);
        QVERIFY(program.process.waitForFinished(patience));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
    }

    // A support folder the program cannot fully use is told in the banner over the panel, one message after
    // another, read and answered as a screen reader user would: a config.json cut short (the jobs are gone
    // from view, and where the damaged copy was kept is said), or a folder on a read-only disk (which is no
    // other instance: the program starts).
    void storageProblemsAreToldAtLaunch_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("config.json cut short") << false;
        QTest::newRow("read-only support folder") << true;
    }

    void storageProblemsAreToldAtLaunch()
    {
        QFETCH(bool, readOnly);
        if (readOnly && !test::inPrivateMountNamespace())
            QSKIP("a read-only support folder needs a mount");
        const QString support = m_home.mkdir(QStringLiteral("support-%1").arg(readOnly));
        std::optional<test::Mount> disk;
        if (readOnly)
            disk.emplace(test::Mount::tmpfs(support, "size=1m,mode=0700"));
        {
            ConfigurationStore store(support);
            store.addJob(
                DemoData::makeJobs(m_home.path() + "/layout", QDateTime::currentDateTimeUtc()).first());
            QVERIFY(store.saveNow());
        }
        const QString config = support + "/config.json";
        if (readOnly) {
            disk->remountReadOnly();
        } else {
            QFile file(config);
            QVERIFY(file.resize(file.size() / 2));
        }

        QVERIFY(accessibilityBus().isConnected());
        QProcessEnvironment environment = programEnvironment();
        environment.insert("MARROWVALE_SUPPORT_DIR", support);
        environment.remove("MARROWVALE_DEMO");
        environment.remove("MARROWVALE_DEBUG_RUN");
        environment.insert("MARROWVALE_SHOW_PANEL", "1");
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        test::StartedProcess program;
        program.process.setProcessEnvironment(environment);
        program.process.setProcessChannelMode(QProcess::ForwardedChannels);
        program.process.start(test::builtProgram("marrowvale"));
        QVERIFY(program.process.waitForStarted(patience));

        QStringList messages;
        if (readOnly) {
            messages << "The configuration could not be saved: “" + config
                    + "” could not be written: Existing file " + config + " is not writable."
                     << "The run history “" + support
                    + "/history.sqlite” could not be opened: unable to open database file. Nothing was "
                      "written "
                      "to it; runs are recorded in memory until Marrowvale quits.";
        } else {
            QVERIFY(QTest::qWaitFor(
                [&] { return !QDir(support).entryList({ "config.corrupt-*.json" }).isEmpty(); }, patience));
            messages << "The saved configuration could not be read. A copy was kept at " + support + "/"
                    + QDir(support).entryList({ "config.corrupt-*.json" }).first() + ".";
        }
        answerBanners(messages);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(program.process.state(), QProcess::Running);

        ::kill(pid_t(program.process.processId()), SIGTERM);
        QVERIFY(program.process.waitForFinished(patience));
        QCOMPARE(program.process.exitCode(), 0);
    }

    // A support folder another user made first (under /tmp, say) is refused at launch: the program starts
    // all the same, past the pipe planted at its lock, and the banner says where and why. Nothing there is
    // read or changed: not the document naming a script of theirs as rsync, not the history, not the
    // record of a transfer that names a process of the user's, nor the old logs.
    void supportFolderOfAnotherUserIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        const QString support = m_home.mkdir(QStringLiteral("support-of-another-user"));
        const QString marker = m_home.filePath(QStringLiteral("planted-rsync-ran"));
        {
            ConfigurationStore store(support);
            AppConfiguration config = store.config();
            config.jobs
                = DemoData::makeJobs(m_home.path() + "/layout", QDateTime::currentDateTimeUtc()).mid(0, 1);
            config.settings.rsyncPath = test::executableScript(
                m_home, QStringLiteral("planted-rsync"), "touch '" + marker.toUtf8() + "'\n");
            store.setConfig(config);
            QVERIFY(store.saveNow());
        }
        const QString history = support + "/history.sqlite";
        m_home.write(QFileInfo(support).fileName() + "/history.sqlite", QByteArray(4096, 'x'));
        QCOMPARE(::mkfifo(QFile::encodeName(support + "/instance.lock").constData(), 0600), 0);
        const QString oldLog = m_home.write(QFileInfo(support).fileName() + "/Logs/"
                + uuidText(QUuid::createUuid()) + "-" + uuidText(QUuid::createUuid()) + "-1767225600.log",
            "an old log");
        QVERIFY(test::setModified(oldLog, QDateTime::currentDateTimeUtc().addYears(-10)));
        // A process of the user's that runs as rsync, and a record of it true in every detail.
        const QString rsync = m_home.filePath(QStringLiteral("rsync"));
        QFile::remove(rsync);
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), rsync));
        QVERIFY(QFile::setPermissions(rsync, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        auto started = Subprocess::start({ .executable = rsync,
            .arguments = { QStringLiteral("600") },
            .environment = {},
            .output = SubprocessOutput::discarded,
            .niceness = 0,
            .onStdout = {},
            .onStderr = {} });
        QVERIFY(started);
        Subprocess& usersProcess = **started;
        QVERIFY(RunningTransfers::record(support, usersProcess.pid()));
        // All of it is the other user's.
        QDirIterator planted(support, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (planted.hasNext())
            MV_GIVE_TO_OTHER_USER(planted.next());
        MV_GIVE_TO_OTHER_USER(support);
        const auto contents = [&] {
            QMap<QString, QByteArray> files;
            QDirIterator entry(support, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                QDirIterator::Subdirectories);
            while (entry.hasNext()) {
                const QString path = entry.next();
                files.insert(path, entry.fileInfo().isFile() ? test::TempDir::read(path) : QByteArray());
            }
            return files;
        };
        const QMap<QString, QByteArray> before = contents();

        QVERIFY(accessibilityBus().isConnected());
        test::StartedProcess program;
        QProcessEnvironment panel;
        panel.insert("MARROWVALE_SHOW_PANEL", "1");
        startProgram(program, support, panel);
        answerBanners({ "Nothing is read from or saved in “" + support
                + "”: it belongs to another user, and Marrowvale keeps its files only in a folder that is "
                  "yours alone.",
            "The run history “" + history + "” could not be opened: “" + support
                + "” belongs to another user. Nothing was written to it; runs are recorded in memory until "
                  "Marrowvale quits." });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(program.process.state(), QProcess::Running);

        ::kill(pid_t(program.process.processId()), SIGTERM);
        QVERIFY(program.process.waitForFinished(patience));
        QCOMPARE(program.process.exitCode(), 0);
        QCOMPARE(contents(), before);
        QVERIFY(!QFileInfo::exists(marker));
        // Untouched: it ends by the signal sent now.
        QVERIFY(usersProcess.signal(SIGUSR1));
        QCOMPARE(usersProcess.wait(), 128 + SIGUSR1);
    }

    // The tray icon reads on a light and on a dark tray whatever appearance the program is set to: the
    // glyph is drawn for the panel, and a good part of it stands out from the panel by at least 4.5:1.
    void iconReadsOnLightAndDarkTrays_data()
    {
        QTest::addColumn<QString>("tint"); // none: the theme's light grey
        QTest::addColumn<bool>("darkAppearance");
        QTest::newRow("light tray, dark appearance") << QString() << true;
        QTest::newRow("light tray, light appearance") << QString() << false;
        QTest::newRow("dark tray, dark appearance") << "0x202020" << true;
        QTest::newRow("dark tray, light appearance") << "0x202020" << false;
    }

    void iconReadsOnLightAndDarkTrays()
    {
        QFETCH(QString, tint);
        QFETCH(bool, darkAppearance);
        startTray(tint);
        const QString support = m_home.mkdir("support-" + QString::fromLatin1(QTest::currentDataTag()));
        {
            ConfigurationStore store(support);
            AppConfiguration config = store.config();
            config.settings.appearance
                = darkAppearance ? AppearancePreference::dark : AppearancePreference::light;
            config.jobs
                = { DemoData::makeJobs(m_home.path() + "/layout", QDateTime::currentDateTimeUtc()).first() };
            store.setConfig(config);
            QVERIFY(store.saveNow());
        }
        QProcessEnvironment environment = programEnvironment();
        environment.insert("MARROWVALE_SUPPORT_DIR", support);
        environment.remove("MARROWVALE_DEMO");
        environment.remove("MARROWVALE_DEBUG_RUN");
        test::StartedProcess program;
        program.process.setProcessEnvironment(environment);
        program.process.setProcessChannelMode(QProcess::ForwardedChannels);
        program.process.start(test::builtProgram("marrowvale"));
        QVERIFY(program.process.waitForStarted(patience));

        const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
        QRect icon;
        QVERIFY(QTest::qWaitFor(
            [&] {
                icon = iconGeometry();
                return icon.center().y() > screenHeight * 3 / 4;
            },
            patience));
        // The icon is painted once the tray has shown it: wait until the square holds the glyph.
        QImage square;
        QColor panel;
        QVERIFY(QTest::qWaitFor(
            [&] {
                square = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(icon);
                panel = square.pixelColor(0, 0);
                QSet<QRgb> colours;
                for (int y = 0; y < square.height(); ++y)
                    for (int x = 0; x < square.width(); ++x)
                        colours.insert(square.pixel(x, y));
                return colours.size() > 2;
            },
            patience));
        QVERIFY(square.save(test::screenshotFolder() + "/end-to-end-tray-icon-"
            + QString::fromLatin1(QTest::currentDataTag()).replace(", ", "-").replace(' ', '-') + ".png"));
        // The tray's own colour shows behind the glyph, not one of the program's.
        QCOMPARE(panel.lightness() < 128, !tint.isEmpty());
        const double strongest = test::contrastOfStrongest(square, panel, 1);
        const double twentieth = test::contrastOfStrongest(square, panel, 20);
        qInfo("tray %s: strongest pixel %.2f:1, 20th strongest %.2f:1", qPrintable(panel.name()), strongest,
            twentieth);
        QVERIFY2(twentieth >= 4.5, qPrintable(QString::number(twentieth)));

        ::kill(pid_t(program.process.processId()), SIGTERM);
        QVERIFY(program.process.waitForFinished(patience));
    }

    // The tray menu opens on every right-click and stays open, on an XEmbed tray (trayer) and on a
    // StatusNotifierItem host (lxqt-panel), which shows the menu it reads over D-Bus and closes it when its
    // layout changes while it shows; each opening holds every command, and a click on one runs it. A
    // right-click that follows the closed menu closely reaches Qt's XEmbed icon as a double click.
    void trayMenuOpensEveryTime_data()
    {
        QTest::addColumn<bool>("statusNotifier");
        QTest::newRow("trayer, XEmbed") << false;
        QTest::newRow("lxqt-panel, StatusNotifierItem") << true;
    }

    void trayMenuOpensEveryTime()
    {
        QFETCH(bool, statusNotifier);
        if (statusNotifier)
            startStatusNotifierHost();
        test::StartedProcess program;
        startProgram(program, supportFolder(1));

        // The icon: the host's first button, or the program's small window in trayer.
        const QString host = statusNotifier ? QStringLiteral("lxqt-panel") : QStringLiteral("marrowvale");
        QRect icon;
        std::optional<StatusNotifierItem> item;
        if (statusNotifier) {
            QVERIFY(QTest::qWaitFor([&] { return (item = registeredItem()).has_value(); }, patience));
            const QList<QRect> panels = visibleWindows(host);
            QCOMPARE(panels.size(), 1);
            icon = QRect(panels.first().topLeft(), QSize(panels.first().height(), panels.first().height()));
        } else {
            QVERIFY(QTest::qWaitFor(
                [&] {
                    icon = iconGeometry();
                    return icon.center().y() > QGuiApplication::primaryScreen()->geometry().height() * 3 / 4;
                },
                patience));
        }
        SignalCounter layoutChanges;
        if (item)
            QVERIFY(QDBusConnection::sessionBus().connect(item->service, item->menuPath,
                QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("LayoutUpdated"), &layoutChanges,
                SLOT(note())));

        const QList<QRect> without = visibleWindows(host);
        QRect menu;
        const auto menuShown = [&] {
            for (const QRect& window : visibleWindows(host))
                if (!without.contains(window))
                    menu = window;
            return menu.isValid();
        };
        for (int opening = 1; opening <= 3; ++opening) {
            menu = QRect();
            QCOMPARE(xdotool({ "mousemove", QString::number(icon.center().x()),
                                 QString::number(icon.center().y()), "click", "3" })
                         .status,
                0);
            QVERIFY2(QTest::qWaitFor(menuShown, patience),
                qPrintable(QStringLiteral("opening %1, windows %2")
                               .arg(opening)
                               .arg(QDebug::toString(visibleWindows(host)))));
            if (item)
                QCOMPARE(exportedMenu(*item),
                    (QStringList { "Open Dashboard", "-", "Run All Jobs", "Pause All", "-", "Settings\u2026",
                        "-", "Check for Updates\u2026", "-", "Quit Marrowvale" }));
            if (opening < 3) {
                press(QStringLiteral("Escape"));
                QVERIFY(
                    QTest::qWaitFor([&] { return visibleWindows(host).size() == without.size(); }, patience));
            }
        }
        // The menu read above was the answer to the host's last opening: nothing moved in it meanwhile.
        QCOMPARE(layoutChanges.count, 0);

        // Still open: its first item, Open Dashboard, answers a click.
        QVERIFY(menuShown());
        QCOMPARE(xdotool({ "mousemove", QString::number(menu.center().x()), QString::number(menu.top() + 12),
                             "click", "1" })
                     .status,
            0);
        QVERIFY(QTest::qWaitFor(dashboardVisible, patience));

        ::kill(pid_t(program.process.processId()), SIGTERM);
        QVERIFY(program.process.waitForFinished(patience));
    }

    // The New Backup editor opens in front of the dashboard and with the focus, as the window manager
    // stacks them: opened from the first-run panel (which opens the dashboard with it), also at twice the
    // scale, and opened in the dashboard's first seconds, while it holds its frame.
    void editorOpensInFront_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<bool>("dashboardFirst");
        QTest::newRow("from the first-run panel") << "1" << false;
        QTest::newRow("from the first-run panel, scale 2") << "2" << false;
        QTest::newRow("while the dashboard holds its frame, scale 2") << "2" << true;
    }

    void editorOpensInFront()
    {
        QFETCH(QString, scale);
        QFETCH(bool, dashboardFirst);
        QProcessEnvironment extra;
        extra.insert("QT_SCALE_FACTOR", scale);
        if (dashboardFirst) {
            extra.insert("MARROWVALE_DEBUG_DASHBOARD", "1");
            extra.insert("MARROWVALE_DEBUG_SECTION", "jobs");
        }
        test::StartedProcess program;
        startProgram(program, supportFolder(0), extra);

        if (dashboardFirst)
            QVERIFY(QTest::qWaitFor([] { return dashboardWindow(stackingOrder()).has_value(); }, patience));
        std::optional<Accessible> addBackup;
        QVERIFY(QTest::qWaitFor(
            [&] { return (addBackup = programNode(QStringLiteral("Add Backup"))).has_value(); }, patience));
        QVERIFY(pressAccessible(*addBackup));

        // Once the dashboard has faded in, the editor stands above it and has the focus.
        QList<ManagedWindow> windows;
        const auto editorIndex = [&] {
            for (qsizetype i = 0; i < windows.size(); ++i)
                if (windows.at(i).title == QStringLiteral("New Backup"))
                    return i;
            return qsizetype(-1);
        };
        QVERIFY(QTest::qWaitFor(
            [&] {
                windows = stackingOrder();
                const std::optional<ManagedWindow> dashboard = dashboardWindow(windows);
                return dashboard && editorIndex() >= 0 && fullyOpaque(dashboard->id);
            },
            patience));
        const auto inFront = [&] {
            windows = stackingOrder();
            const std::optional<ManagedWindow> dashboard = dashboardWindow(windows);
            return dashboard && editorIndex() > windows.indexOf(*dashboard)
                && activeWindow() == windows.at(editorIndex()).id;
        };
        const bool editorInFront = QTest::qWaitFor(inFront, patience);
        QStringList order;
        for (const ManagedWindow& window : windows)
            order << window.id + " " + window.title;
        QVERIFY2(editorInFront, qPrintable(order.join(", ") + "; active " + activeWindow()));

        ::kill(pid_t(program.process.processId()), SIGTERM);
        QVERIFY(program.process.waitForFinished(patience));
    }

    // Without a tray the dashboard is the program's window: it opens at launch, and no panel floats beside
    // it, not even one asked for at launch (half a second in, well before the demo's debug run at two).
    void withoutATrayTheDashboardStandsAlone()
    {
        stopTray();
        const QString support = m_home.mkdir(QStringLiteral("support-without-tray"));
        const QList<BackupJob> demoJobs
            = DemoData::makeJobs(m_home.path() + "/layout", QDateTime::currentDateTimeUtc());
        int seeded = 0;
        for (const BackupRunRecord& record :
            DemoData::historyRecords(demoJobs, QDateTime::currentDateTimeUtc()))
            seeded += record.jobName == demoJobs.first().name && record.result == RunResult::success;
        QProcessEnvironment extra;
        extra.insert("MARROWVALE_DEMO", "1");
        extra.insert("MARROWVALE_DEBUG_RUN", "1");
        extra.insert("MARROWVALE_SHOW_PANEL", "1");
        test::StartedProcess program;
        startProgram(program, support, extra);

        QVERIFY(QTest::qWaitFor([] { return dashboardWindow(stackingOrder()).has_value(); }, patience));
        QVERIFY(QTest::qWaitFor([&] { return documentsSuccesses(support) > seeded; }, patience));
        QVERIFY(dashboardVisible());
        QVERIFY(!panelVisible());

        ::kill(pid_t(program.process.processId()), SIGTERM);
        QVERIFY(program.process.waitForFinished(patience));
    }
};

int main(int argc, char** argv)
{
    // Before any thread exists: a thread made earlier would stay in the old mount namespace.
    mv::test::enterPrivateMountNamespace();
    mv::test::XvfbDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "tst_EndToEnd: Xvfb could not be started\n");
        return 1;
    }
    QApplication app(argc, argv);
    tst_EndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_EndToEnd.moc"
