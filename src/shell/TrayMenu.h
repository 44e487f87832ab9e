#pragma once

class QMenu;

namespace mv {

class Commands;

// Fills the tray's right-click menu, once: Open Dashboard, Run All Jobs, Pause All, Settings…, Check for
// Updates… and Quit Marrowvale, with separators between the groups. Its items follow the commands' titles and
// enabled states in place, so the menu never changes while it opens: a StatusNotifierItem host shows it over
// D-Bus and closes it again when its layout changes under it.
void fillTrayMenu(QMenu& menu, Commands& commands);

} // namespace mv
