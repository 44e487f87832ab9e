/*
 * Builds the program's state hub, view models and dashboard on a given support folder and fake
 * Google endpoints, and drives single backup runs through the hub's coordinator to their history
 * row. Members are built in declaration order, so the store exists before the environment and the
 * state that are made from it.
 */
#include "support/BenchProgram.h"

#include "coordination/BackupCoordinator.h"
#include "platform/Clock.h"

#include <QEventLoop>
#include <QFile>

namespace mv::bench {

namespace {

// The program's parts that keep files beside the configuration (resume records, logs) find the folder here.
QString announced(const QString& support)
{
    // Set inside m_store's initialiser, the first member built, so the variable is in place before
    // any later member is constructed.
    qputenv("MARROWVALE_SUPPORT_DIR", QFile::encodeName(support));
    return support;
}

} // namespace

BenchProgram::BenchProgram(const QString& support, const QUrl& google, std::optional<DashboardSection> shown)
    : m_store(announced(support))
    , m_fileManager(QDBusConnection::sessionBus())
    , m_environment { Clock::system(), QDBusConnection::sessionBus(), QDBusConnection::systemBus(), m_secrets,
        m_browser, m_fileManager, m_log, GoogleEndpoints::at(google) }
    , m_state(m_store, m_environment)
    , m_models(m_state)
    , m_views(m_models)
    , m_dashboard(m_views.context(), m_ui, Clock::system(), m_prompts, [] {})
{
    if (shown)
        m_dashboard.openDashboard(*shown);
}

BenchProgram::~BenchProgram()
{
    if (m_dashboard.window())
        m_dashboard.window()->close();
}

void BenchProgram::run(const BackupJob& job, const BackupDestination& destination, RunTrigger trigger)
{
    // Blocks in a local event loop until the coordinator reports runFinished, so the run's
    // asynchronous work proceeds on this thread meanwhile.
    QEventLoop loop;
    QObject::connect(&m_state.coordinator(), &BackupCoordinator::runFinished, &loop, &QEventLoop::quit);
    m_state.coordinator().enqueue(job, destination, trigger, false);
    loop.exec();
}

BackupRunRecord BenchProgram::lastRow()
{
    const std::vector<BackupRunRecord> rows = m_state.history().fetch(1, 0);
    if (rows.empty())
        qFatal("the run left no history row");
    return rows.front();
}

} // namespace mv::bench
