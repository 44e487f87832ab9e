#include "shell/TrayShell.h"

#include "model/ConfigurationStore.h"
#include "shell/StatusTooltip.h"
#include "shell/StatusTransition.h"
#include "shell/TrayInk.h"
#include "shell/TrayMenu.h"
#include "ui/models/shared/JobActions.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/StatusBoard.h"
#include "ui/models/shared/ViewContext.h"
#include "ui/wiring/Commands.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMouseEvent>
#include <QPalette>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace mv {

namespace {

// The window Qt embeds into an XEmbed tray for the icon.
constexpr const char* xembedIconClass = "QSystemTrayIconSys";

// A tray over D-Bus (a StatusNotifierItem host) reads the icon's menu once, as the icon registers, and Qt
// shows the icon there when a host is about: with one, the icon goes up with its menu.
bool menuReadAtRegistration()
{
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

} // namespace

TrayShell::TrayShell(Clock& clock, const AggregateStatus& status, bool shown, QObject* parent)
    : QObject(parent)
    , m_icon(clock)
{
    // The icon first: a tray shows nothing for an item made visible without one.
    draw(status);
    if (!menuReadAtRegistration())
        m_tray.setVisible(shown);
}

TrayShell::TrayShell(ViewContext& context, PanelPresenter& panel, QObject* parent)
    : TrayShell(context.clock, context.status.aggregate(),
        context.configuration.config().settings.showMenuBarIcon, parent)
{
    attach(context, panel);
}

void TrayShell::attach(ViewContext& context, PanelPresenter& panel)
{
    Q_ASSERT(!m_context);
    m_context = &context;
    m_panel = &panel;
    fillTrayMenu(m_menu, context.commands);
    m_tray.setContextMenu(&m_menu);
    qApp->installEventFilter(this);
    connect(&m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A quick second click arrives as a double click: it toggles again, as every click does.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            togglePanel(
                m_tray.geometry().isValid() ? std::optional(m_tray.geometry().center()) : QCursor::pos());
    });

    connect(&m_shortcut, &GlobalShortcut::activated, this, &TrayShell::shortcutPressed);

    m_icon.onTick = [this] { updateStatusItem(); };
    // The aggregate carries the running job's progress, which the tooltip shows.
    connect(&context.status, &StatusBoard::aggregateChanged, this, &TrayShell::updateStatusItem);
    connect(&context.jobs, &JobActions::mirrorPromptChanged, this, &TrayShell::updateStatusItem);
    connect(&context.configuration, &ConfigurationStore::changed, this, &TrayShell::applySettings);
    updateStatusItem();
    applySettings();
}

bool TrayShell::eventFilter(QObject* watched, QEvent* event)
{
    // Qt's XEmbed icon takes a right-click soon after the one before (the menu closed with Escape and asked
    // for again) as a double click, which opens nothing: open the menu for it as for any right-click.
    if (event->type() == QEvent::MouseButtonDblClick && watched->inherits(xembedIconClass)) {
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() == Qt::RightButton) {
            m_menu.popup(click->globalPosition().toPoint());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool TrayShell::isIconOnScreen() const
{
    if (!m_tray.isVisible())
        return true;
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto embedded = std::ranges::find_if(
        windows, [](const QWidget* window) { return window->inherits(xembedIconClass); });
    if (embedded == windows.end())
        return true;
    const QWindow* handle = (*embedded)->windowHandle();
    return handle && handle->isExposed();
}

void TrayShell::updateStatusItem()
{
    const AggregateStatus status = m_context->status.aggregate();
    if (const std::optional<bool> success = finishedRun(m_lastAggregate, status))
        m_icon.noteRunFinished(*success);
    m_lastAggregate = status;
    draw(status);
}

void TrayShell::draw(const AggregateStatus& status)
{
    // What waits for the person comes first: a run going on meanwhile shows in the panel.
    const bool confirmationWaits = m_context && m_context->jobs.mirrorPrompt();
    const AggregateStatus shown
        = confirmationWaits ? AggregateStatus::of(AggregateStatus::Kind::waiting) : status;
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const TrayInk ink = TrayInk::forTray();
    m_tray.setIcon(QIcon(QPixmap::fromImage(m_icon.image(shown, ink.glyph, ratio, ink.ring))));
    m_tray.setToolTip(confirmationWaits ? confirmationTooltip() : statusTooltip(status));
}

void TrayShell::applySettings()
{
    const AppSettings& settings = m_context->configuration.config().settings;
    m_tray.setVisible(settings.showMenuBarIcon);
    if (!settings.showMenuBarIcon)
        m_panel->hidePanel();
    if (settings.globalShortcutEnabled && !m_shortcut.isInstalled()) {
        // The setting stays as the user chose it, for a session where it can work; the switch tells why not.
        const std::expected<void, QString> installed = m_shortcut.install();
        m_context->requests.setShortcutProblem(
            installed ? std::nullopt : std::optional<QString>(installed.error()));
    } else if (!settings.globalShortcutEnabled) {
        m_shortcut.remove();
        m_context->requests.setShortcutProblem(std::nullopt);
    }
}

void TrayShell::togglePanel(std::optional<QPoint> anchor)
{
    if (!m_context->configuration.config().settings.showMenuBarIcon)
        return;
    if (m_panel->isPanelVisible())
        m_panel->hidePanel();
    else
        m_panel->showPanel(anchor);
}

void TrayShell::shortcutPressed()
{
    if (m_panel->isPanelVisible() || QGuiApplication::applicationState() != Qt::ApplicationActive)
        togglePanel();
}

} // namespace mv
