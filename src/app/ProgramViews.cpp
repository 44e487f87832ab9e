/*
 * Builds the shell's factories for the panel and the dashboard. Each factory captures this object
 * and the delegate by reference, so both must outlive every window made. Both kinds of window
 * register as hosts with one AlertPresenter, which alerts() makes on first use. The dashboard's
 * own wiring waits for windowMade, because its window() and view() are used only from then on. It
 * then opens run logs and job editors as dialogs that delete themselves on close, parented to that
 * window.
 */
#include "app/ProgramViews.h"

#include "model/ConfigurationStore.h"
#include "shell/AlertPresenter.h"
#include "shell/LogView.h"
#include "shell/PanelController.h"
#include "shell/PanelRootView.h"
#include "shell/TrayShell.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/dashboard/DashboardWindow.h"
#include "ui/editors/JobEditorView.h"
#include "ui/kit/SheetPresentation.h"
#include "ui/models/shared/ViewContext.h"

#include <QPointer>

#include <memory>

namespace mv {

ProgramViews::ProgramViews(FileManager& fileManager, UrlOpener& urlOpener)
    : m_prompts(fileManager, urlOpener)
{
}

ShellViews ProgramViews::factories(AppDelegate& delegate)
{
    ShellViews views;
    views.makePanel = [this, &delegate](ViewContext& context) {
        auto panel = std::make_unique<PanelController>(context);
        // No anchor while there is no status item or its icon's geometry is not valid.
        panel->anchorProvider = [&delegate]() -> std::optional<QRect> {
            TrayShell* tray = delegate.statusItem();
            if (!tray || !tray->trayIcon().geometry().isValid())
                return std::nullopt;
            return tray->trayIcon().geometry();
        };
        // Read on each call, so a change of the setting applies without remaking the panel.
        panel->isStatusItemHidden
            = [&context] { return !context.configuration.config().settings.showMenuBarIcon; };
        alerts(context, delegate).addHost(&panel->root());
        return panel;
    };
    views.makeDashboard = [this, &delegate](
                              ViewContext& context, DashboardModel& ui, std::function<void()> hidePanel) {
        auto dashboard = std::make_unique<DashboardWindow>(
            context, ui, Clock::system(), m_prompts, std::move(hidePanel));
        DashboardWindow* window = dashboard.get();
        QObject::connect(
            &delegate, &AppDelegate::dashboardMenuChanged, window, &DashboardWindow::setProgramMenu);
        // The window is the connection's context, so this handler goes away with the window.
        QObject::connect(window, &DashboardWindow::windowMade, window, [this, window, &context, &delegate] {
            alerts(context, delegate).addHost(window->window());
            QObject::connect(window->view(), &DashboardView::logRequested, window->window(),
                [this, window, &context](const BackupRunRecord& record) {
                    auto* log = new LogView(record, context.requests, m_prompts, window->window());
                    log->setAttribute(Qt::WA_DeleteOnClose);
                    log->open();
                });
            // Shared by every call of the handler below. The QPointer turns null once a closed
            // editor has deleted itself.
            auto shownEditor = std::make_shared<QPointer<JobEditorView>>();
            QObject::connect(window->view(), &DashboardView::editorOpened, window->window(),
                [this, window, &context, shownEditor](const JobEditorContext& editorContext) {
                    // A new opening takes the place of a sheet still on screen, whose draft is discarded.
                    if (*shownEditor) {
                        (*shownEditor)->disconnect(window->view());
                        (*shownEditor)->close();
                    }
                    // The old editor is disconnected from the view before it closes, because
                    // closing it emits finished, which would otherwise reach closeEditor after
                    // this new opening.
                    auto* editor = new JobEditorView(editorContext, context, m_prompts, window->window());
                    editor->setAttribute(Qt::WA_DeleteOnClose);
                    QObject::connect(editor, &QDialog::finished, window->view(), &DashboardView::closeEditor);
                    *shownEditor = editor;
                    presentSheet(*editor);
                });
        });
        return dashboard;
    };
    return views;
}

AlertPresenter& ProgramViews::alerts(ViewContext& context, AppDelegate& delegate)
{
    // Made by whichever window comes first; the delegate owns it, as it owns the windows.
    if (!m_alerts) {
        // Parented to the delegate, which deletes it. m_alerts then reads null, and the next call
        // makes a new presenter.
        m_alerts = new AlertPresenter(context, &delegate);
        // A window for what the person has just asked about: the panel, or the dashboard without an icon.
        QObject::connect(m_alerts, &AlertPresenter::hostWanted, &delegate, &AppDelegate::reopen);
    }
    return *m_alerts;
}

} // namespace mv
