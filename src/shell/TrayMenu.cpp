/*
 * Adds the shared command actions to the tray menu as items made by commandItem, in five groups
 * split by separators: dashboard, run and pause, settings, updates, quit.
 */
#include "shell/TrayMenu.h"

#include "ui/kit/Commands.h"
#include "ui/kit/MenuPopup.h"

#include <QMenu>

namespace mv {

void fillTrayMenu(QMenu& menu, Commands& commands)
{
    const auto add = [&menu](QAction& command) { menu.addAction(commandItem(command, menu)); };
    add(commands.openDashboard);
    menu.addSeparator();
    add(commands.runAll);
    add(commands.pauseAll);
    menu.addSeparator();
    add(commands.openSettings);
    menu.addSeparator();
    add(commands.checkForUpdates);
    menu.addSeparator();
    add(commands.quit);
}

} // namespace mv
