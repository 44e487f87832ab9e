/*
 * Sets an action's object name, read as Latin-1, its text and shortcut together.
 */
#include "ui/wiring/CommandAction.h"

namespace mv {

void defineCommand(QAction& action, const char* name, const QString& text, const QKeySequence& shortcut)
{
    action.setObjectName(QString::fromLatin1(name));
    action.setText(text);
    action.setShortcut(shortcut);
}

} // namespace mv
