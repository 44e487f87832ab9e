#pragma once

#include "coordination/AppEnvironment.h"
#include "coordination/AppState.h"
#include "model/ConfigurationStore.h"
#include "platform/FileManager.h"
#include "support/GoogleFixture.h"
#include "support/NoPrompts.h"
#include "ui/dashboard/DashboardWindow.h"
#include "ui/models/dashboard/DashboardModel.h"
#include "ui/models/shared/ViewModels.h"
#include "ui/wiring/ViewObjects.h"

#include <QUrl>

#include <optional>

namespace mv::bench {

// The program as a user runs it, short of its tray and panel: the state hub (AppState, with its coordinator,
// history and Google services on `google`) on the support folder `support`, the views made from it, and the
// dashboard open on `shown` (by default its overview, where a running backup shows its figures), or no window
// at all, as when only the tray is there. It needs a QApplication.
class BenchProgram {
public:
    BenchProgram(const QString& support, const QUrl& google,
        std::optional<DashboardSection> shown = DashboardSection::overview);
    ~BenchProgram();
    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;

    AppState& state() { return m_state; }
    ConfigurationStore& store() { return m_store; }
    ViewModels& models() { return m_models; }
    DashboardWindow& dashboard() { return m_dashboard; }

    // Runs the job's destination through the hub's coordinator, from the request to its history row.
    void run(
        const BackupJob& job, const BackupDestination& destination, RunTrigger trigger = RunTrigger::manual);
    // The newest row of the history.
    BackupRunRecord lastRow();

private:
    ConfigurationStore m_store;
    MemorySecrets m_secrets;
    NoBrowser m_browser;
    QuietLog m_log;
    DesktopFileManager m_fileManager;
    AppEnvironment m_environment;
    AppState m_state;
    ViewModels m_models;
    ViewObjects m_views;
    DashboardModel m_ui;
    NoPrompts m_prompts;
    DashboardWindow m_dashboard;
};

} // namespace mv::bench
