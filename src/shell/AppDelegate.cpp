#include "shell/AppDelegate.h"
#include "shell/LazyPanel.h"

#include "coordination/AppState.h"
#include "coordination/StatusDerivations.h"
#include "model/ConfigurationStore.h"
#include "platform/WorkerPool.h"
#include "shell/QuitQuestion.h"
#include "shell/TrayShell.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Confirmation.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/shared/ViewModels.h"
#include "ui/wiring/ViewObjects.h"

#include <QDeadlineTimer>
#include <QPointer>

#include <qcoro/qcorotimer.h>

namespace mv {

namespace {

using namespace std::chrono_literals;

QCoro::Task<bool> askWithAlert(QuitQuestion question)
{
    // No window of ours may be on screen: the question stands on its own.
    return awaitAlert(nullptr,
        { .text = question.message,
            .informativeText = question.informativeText,
            .acceptText = question.quitButton,
            .declineText = question.keepButton });
}

// The overall status before anything has run, been checked or been read from the history: what the status
// board first shows, known from the configuration alone.
AggregateStatus launchStatus(const AppConfiguration& config, const QDateTime& now)
{
    const QList<ActiveRun> noRuns;
    const QHash<DestinationRef, Availability> nothingChecked;
    const HistoryStats noHistory;
    return StatusDerivations({ config.jobs, noRuns, noRuns, nothingChecked, {}, noHistory, now })
        .aggregateStatus();
}

// The panel of a program that is ending.
class NoPanel final : public PanelPresenter {
public:
    bool isPanelVisible() const override { return false; }
    void showPanel(std::optional<QPoint>) override { }
    void hidePanel() override { }
};

} // namespace

AppDelegate::AppDelegate(ConfigurationStore& store, const AppEnvironment& environment, ShellViews views,
    LaunchSwitches switches, QObject* parent)
    : QObject(parent)
    , confirmQuit(askWithAlert)
    , m_store(store)
    , m_environment(environment)
    , m_views(std::move(views))
    , m_switches(switches)
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::setViews(ShellViews views)
{
    Q_ASSERT(!m_appState);
    m_views = std::move(views);
}

ViewContext* AppDelegate::context()
{
    return m_viewObjects ? &m_viewObjects->context() : nullptr;
}

QCoro::Task<> AppDelegate::launch()
{
    // The icon first, drawn from the configuration: the rest is made while the tray shows it, a large part
    // at a time, each after a turn of the event loop that may bring a request to end.
    m_statusItem = std::make_unique<TrayShell>(m_environment.clock,
        launchStatus(m_store.config(), m_environment.clock.now()), m_store.config().settings.showMenuBarIcon);
    QCoro::Task<bool> iconShown = iconOnScreen();
    if (!co_await iconShown)
        co_return;
    m_appState = std::make_unique<AppState>(m_store, m_environment);
    // The view models with the hub: it tells what the launch could not read once the event loop turns.
    m_viewModels = std::make_unique<ViewModels>(*m_appState);
    QCoro::Task<bool> stateMade = goesOn();
    if (!co_await stateMade)
        co_return;
    m_viewObjects = std::make_unique<ViewObjects>(*m_viewModels,
        ProgramActions {
            .openDashboard = [this](DashboardSection section) { openDashboard(section); },
            .checkForUpdates = [this] { m_updates.checkForUpdates(); },
            .quit = [this] { QCoro::Task<> started = requestQuit(); },
        });
    ViewContext& views = m_viewObjects->context();
    connect(&views.requests, &ProgramRequests::navigationRequested, this, &AppDelegate::navigate);
    m_panel = std::make_unique<LazyPanel>([this]() -> std::unique_ptr<PanelPresenter> {
        // Made unasked soon after the launch: an ending program makes none, whose cards would hold the end
        // while they are built and torn down.
        if (m_shuttingDown)
            return std::make_unique<NoPanel>();
        return m_views.makePanel(m_viewObjects->context());
    });
    m_dashboard = m_views.makeDashboard(views, m_ui, [this] { m_panel->dismissPanel(); });
    m_statusItem->attach(views, *m_panel);
    applyKitFontToMenusAndTooltips();
    connect(&views.requests, &ProgramRequests::appearanceChanged, this, &applyAppearancePreference);
    connect(&m_store, &ConfigurationStore::changed, this, &AppDelegate::updateDashboardMenu);
    updateDashboardMenu();
    views.requests.applyAppearance();
    QCoro::Task<bool> windowsMade = goesOn();
    if (!co_await windowsMade)
        co_return;
    // The icon does not wait for the keyring. The panel and the dashboard show the Google account from
    // their first paint, so the launch opens them only once it is known.
    QCoro::Task<> accountLoad = m_appState->googleAuth().load();
    QPointer<AppDelegate> self(this);
    co_await accountLoad;
    // A program asked to end meanwhile starts nothing: its ending has saved, and a run, a check or a save
    // begun now would only hold that ending.
    if (!self || m_shuttingDown)
        co_return;
    for (const NavigationRequest& request : m_viewObjects->context().requests.takePendingNavigation())
        navigate(request);

    m_appState->start();
    QCoro::Task<> loginItemRead = m_viewObjects->context().requests.refreshLoginItemState();
    scheduleLaunchActions();
    // While the program waits in the tray: the windows' symbols, and the dashboard's frame. Not at once:
    // the tray shows the icon in the turns after the launch, and the frame holds a turn of its own.
    after(preparationDelay, [this] {
        m_outlines.emplace();
        m_dashboard->prepare();
    });
    // Without a tray the dashboard is the only way in.
    if (!m_views.trayAvailable())
        openDashboard(DashboardSection::overview);
}

QCoro::Task<bool> AppDelegate::goesOn()
{
    QPointer<AppDelegate> self(this);
    QCoro::Task<> turn = QCoro::sleepFor(0ms);
    co_await turn;
    co_return self && !m_shuttingDown;
}

QCoro::Task<bool> AppDelegate::iconOnScreen()
{
    QPointer<AppDelegate> self(this);
    const QDeadlineTimer deadline(iconWait);
    QCoro::Task<bool> turn = goesOn();
    bool going = co_await turn;
    while (going && !m_statusItem->isIconOnScreen() && !deadline.hasExpired()) {
        QCoro::Task<> look = QCoro::sleepFor(iconLook);
        co_await look;
        going = self && !m_shuttingDown;
    }
    co_return going;
}

void AppDelegate::scheduleLaunchActions()
{
    const AppConfiguration& config = m_store.config();
    if (config.jobs.isEmpty() || m_switches.showPanel)
        after(firstRunPanelDelay, [this] {
            // Without an icon to hang under, a panel would float beside the dashboard, which is the
            // program's window then.
            if (!m_terminating && !isStatusItemHidden() && !std::exchange(m_didShowFirstRunPanel, true))
                m_panel->showPanel(std::nullopt);
        });
    if (config.settings.openDashboardAtLogin)
        after(dashboardAtLoginDelay, [this] { openDashboard(DashboardSection::overview); });
    if (m_switches.debugDashboard)
        after(debugDashboardDelay, [this] {
            if (m_switches.debugEditor) {
                const QList<BackupJob>& jobs = m_store.config().jobs;
                m_ui.setSelectedJobID(jobs.isEmpty() ? std::nullopt : std::optional(jobs.first().id));
            }
            openDashboard(m_switches.debugSection);
        });
    // Imported in the background; a client found later simply shows up in the settings.
    QCoro::Task<std::optional<QString>> started = m_appState->googleAuth().loadClientAutomatically();
    if (m_switches.googleSignIn)
        after(googleSignInDelay, [this] { QCoro::Task<> started = googleSignIn(); });
    if (m_switches.debugRun)
        after(debugRunDelay, [this] { QCoro::Task<> started = debugRun(); });
    if (m_switches.debugShowPanelAfter)
        after(*m_switches.debugShowPanelAfter, [this] {
            if (!m_terminating)
                m_panel->showPanel(std::nullopt);
        });
}

void AppDelegate::after(std::chrono::milliseconds delay, std::function<void()> action)
{
    // The alarms are this object's: they never fire after it is gone.
    m_delayedActions.push_back(m_environment.clock.after(delay, std::move(action)));
}

QCoro::Task<> AppDelegate::debugRun()
{
    const QList<BackupJob>& jobs = m_store.config().jobs;
    if (jobs.isEmpty())
        co_return;
    QCoro::Task<> run = m_viewObjects->context().jobs.runJob(jobs.first());
    co_await run;
}

QCoro::Task<> AppDelegate::googleSignIn()
{
    QPointer<AppDelegate> self(this);
    QCoro::Task<> connection = m_appState->googleAuth().connect();
    co_await connection;
    if (!self || !m_switches.googleAutoRun || !m_appState->googleAuth().account())
        co_return;
    QCoro::Task<std::optional<QString>> tokenRead
        = m_appState->googleCredentials().read(QStringLiteral("refresh-token"));
    const std::optional<QString> refreshToken = co_await tokenRead;
    if (!self || !refreshToken || m_store.config().jobs.isEmpty())
        co_return;
    const BackupJob job = m_store.config().jobs.first();
    QCoro::Task<> pause = sleepFor(m_environment.clock, googleAutoRunPause);
    co_await pause;
    if (!self)
        co_return;
    QCoro::Task<> run = m_viewObjects->context().jobs.runJob(job);
    co_await run;
}

void AppDelegate::navigate(const NavigationRequest& request)
{
    switch (request.target) {
    case NavigationRequest::Target::job:
        if (request.jobID)
            m_ui.requestJob(*request.jobID);
        openDashboard(DashboardSection::jobs);
        break;
    case NavigationRequest::Target::newJob:
        m_ui.requestNewJob();
        openDashboard(DashboardSection::jobs);
        break;
    case NavigationRequest::Target::activity:
        m_ui.requestActivity(request.jobID);
        openDashboard(DashboardSection::activity);
        break;
    }
}

void AppDelegate::openDashboard(DashboardSection section)
{
    // A program that is ending opens nothing: a window made now would only delay the end.
    if (m_dashboard && !m_shuttingDown)
        m_dashboard->openDashboard(section);
}

bool AppDelegate::isStatusItemHidden() const
{
    return !m_store.config().settings.showMenuBarIcon || !m_views.trayAvailable();
}

void AppDelegate::updateDashboardMenu()
{
    // Called on every change of the configuration: the tray is asked again only when the setting changed.
    const bool iconSetting = m_store.config().settings.showMenuBarIcon;
    if (std::exchange(m_iconSettingSeen, iconSetting) == iconSetting)
        return;
    const bool wanted = isStatusItemHidden();
    if (std::exchange(m_dashboardHasMenu, wanted) == wanted)
        return;
    Commands& commands = m_viewObjects->context().commands;
    Q_EMIT dashboardMenuChanged(wanted
            ? QList<QAction*> { &commands.openDashboard, &commands.openSettings, &commands.quit }
            : QList<QAction*> {});
}

void AppDelegate::reopen()
{
    if (!m_panel)
        return;
    if (isStatusItemHidden())
        openDashboard(DashboardSection::overview);
    else
        m_panel->showPanel(std::nullopt);
}

QCoro::Task<> AppDelegate::requestQuit()
{
    QPointer<AppDelegate> self(this);
    if (m_askingToQuit || m_terminating)
        co_return;
    m_askingToQuit = true;
    // Nothing runs before the views' objects exist.
    if (const int active = m_viewObjects ? m_viewObjects->context().runs.activeCount() : 0; active > 0) {
        QCoro::Task<bool> question = confirmQuit(QuitQuestion::forActiveRuns(active));
        const bool quit = co_await question;
        if (!self)
            co_return;
        if (!quit) {
            m_askingToQuit = false;
            co_return;
        }
        // The system's request to end came while the question was open, and ends the program itself.
        if (m_terminating)
            co_return;
    }
    QCoro::Task<> ending = shutDown();
    co_await ending;
}

QCoro::Task<> AppDelegate::terminate()
{
    if (std::exchange(m_terminating, true))
        co_return;
    // Not asked: the session is ending. An open quit question is answered by this.
    QCoro::Task<> ending = shutDown();
    co_await ending;
}

QCoro::Task<> AppDelegate::shutDown()
{
    QPointer<AppDelegate> self(this);
    m_shuttingDown = true;
    // Before the state hub exists there is nothing to save or to stop.
    if (m_appState) {
        QCoro::Task<bool> ending = m_appState->saveAndShutDown();
        co_await ending;
        // The history's last answers have started what the views asked of the workers; what has not
        // started is dropped, and main() waits for the rest before the application goes.
        WorkerPool::close();
    }
    if (self)
        Q_EMIT finished();
}

} // namespace mv
