#include "ui/kit/MenuPopup.h"

#include <QMenu>

namespace mv {

QAction* commandItem(QAction& command, QObject& owner)
{
    auto* item = new QAction(&owner);
    item->setObjectName(command.objectName());
    item->setCheckable(command.isCheckable());
    const auto follow = [item, &command] {
        // A setter that changes nothing tells nobody, but an icon is always news: a tray host would be told
        // of every change of the command.
        if (item->icon().cacheKey() != command.icon().cacheKey())
            item->setIcon(command.icon());
        item->setText(command.text());
        item->setShortcut(command.shortcut());
        item->setToolTip(command.toolTip());
        item->setEnabled(command.isEnabled());
        item->setVisible(command.isVisible());
        item->setChecked(command.isChecked());
    };
    follow();
    QObject::connect(&command, &QAction::changed, item, follow);
    QObject::connect(item, &QAction::triggered, &command, [&command] { command.trigger(); });
    return item;
}

QMenu* popUpMenu(QWidget& owner, const QPoint& globalPos, const std::function<void(QMenu&)>& fill)
{
    auto* menu = new QMenu(&owner);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fill(*menu);
    for (QAction* action : menu->actions()) {
        // Separators are the menu's own already.
        if (action->parent() == menu)
            continue;
        menu->insertAction(action, commandItem(*action, *menu));
        menu->removeAction(action);
    }
    menu->popup(globalPos);
    return menu;
}

} // namespace mv
