#pragma once

#include <QAction>
#include <QKeySequence>
#include <QString>

namespace mv {

// Gives a command's action the object name tests and the accessibility bus find it by, its text and its
// shortcut.
void defineCommand(QAction& action, const char* name, const QString& text, const QKeySequence& shortcut = {});

} // namespace mv
