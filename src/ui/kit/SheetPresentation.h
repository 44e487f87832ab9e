#pragma once

class QDialog;

namespace mv {

// Opens `sheet` (window-modal, with `open()`) over the window it belongs to, its parent's window, in front
// of it and with the focus.
//
// A window manager stacks a dialog over its window only when that window is on screen as the dialog comes:
// openbox stacks a dialog mapped before its window as a window of its own, under the window that maps after
// it, for good. So over a window that is shown but not yet on screen (the dashboard as it opens), the sheet
// opens once the window is; and it is raised and given the focus after what the opening's caller does next
// (the dashboard raising itself).
void presentSheet(QDialog& sheet);

} // namespace mv
