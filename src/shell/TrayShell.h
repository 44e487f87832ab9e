#pragma once

#include "model/AggregateStatus.h"
#include "shell/GlobalShortcut.h"
#include "shell/MenuBarIconController.h"
#include "shell/ShellPresenters.h"

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <optional>

namespace mv {

struct ViewContext;

// The tray half of the shell: the icon with its glyph and tooltip following the overall status (or, while a
// backup waits for the person's confirmation, saying so until it is answered), the
// right-click menu (filled once, its items following the commands), a left click that toggles the panel,
// and the settings that shape it (the icon shown or not, the global shortcut). The menu holds the program's
// commands, which do what they do wherever they are triggered (see Commands).
//
// The icon can go up before the rest of the program exists, and be given the rest by attach(). On a tray
// that reads the menu only as the icon comes (a StatusNotifierItem host) it comes with attach().
class TrayShell : public QObject {
    Q_OBJECT
public:
    // The icon alone, drawn for `status` and shown when `shown`.
    TrayShell(Clock& clock, const AggregateStatus& status, bool shown, QObject* parent = nullptr);
    // The icon with everything attached.
    TrayShell(ViewContext& context, PanelPresenter& panel, QObject* parent = nullptr);

    // The menu, the clicks and the shortcut, the status the icon follows and the settings that shape it;
    // once.
    void attach(ViewContext& context, PanelPresenter& panel);

    QSystemTrayIcon& trayIcon() { return m_tray; }
    // Whether the tray has put the icon on screen. An XEmbed tray does so some time after the icon is made,
    // when it has embedded the icon's window; a StatusNotifierItem host, no tray, or an icon turned off
    // gives nothing to wait for, and reads as shown.
    bool isIconOnScreen() const;
    // Refreshes the glyph and tooltip from the overall status and the confirmation waiting, noting a run's
    // end.
    void updateStatusItem();
    // Applies the icon's visibility and the global shortcut from the settings.
    void applySettings();
    // A left click's action.
    void togglePanel(std::optional<QPoint> anchor = std::nullopt);
    // The global shortcut's action: it hides a shown panel whoever is active (showing the panel made the
    // program active), and shows it only from another program, not over one of our own windows.
    void shortcutPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void draw(const AggregateStatus& status);

    ViewContext* m_context = nullptr;
    PanelPresenter* m_panel = nullptr;
    MenuBarIconController m_icon;
    QSystemTrayIcon m_tray;
    QMenu m_menu;
    GlobalShortcut m_shortcut;
    std::optional<AggregateStatus> m_lastAggregate;
};

} // namespace mv
