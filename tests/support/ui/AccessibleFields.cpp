/*
 * Walks the accessibility tree from a widget depth first and collects the names of the visible
 * fields. An invisible node's subtree is skipped. A field's children are not visited, so an edit
 * inside a combo box is not listed a second time.
 */
#include "support/ui/AccessibleFields.h"

#include <QAccessible>
#include <QWidget>

namespace mv::test {

namespace {

bool isField(QAccessible::Role role)
{
    return role == QAccessible::EditableText || role == QAccessible::SpinBox || role == QAccessible::ComboBox;
}

void collect(QAccessibleInterface* node, QStringList& names)
{
    if (!node || node->state().invisible)
        return;
    if (isField(node->role())) {
        const QString name = node->text(QAccessible::Name);
        names.append(name.isEmpty()
                ? QStringLiteral("<unnamed %1>").arg(node->object()->metaObject()->className())
                : name);
        return;
    }
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), names);
}

} // namespace

QStringList accessibleFieldNames(QWidget& root)
{
    QStringList names;
    collect(QAccessible::queryAccessibleInterface(&root), names);
    return names;
}

} // namespace mv::test
