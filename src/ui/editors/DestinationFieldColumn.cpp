/*
 * Builds the labeled column used across the destination editor, a secondary caption over one
 * control, and adds helpers for section titles and for showing model text in a field. The column
 * keeps its control so that textField can return it when it is a field.
 */
#include "ui/editors/DestinationFieldColumn.h"

#include "ui/kit/Palette.h"
#include "ui/kit/TextField.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

namespace mv {

DestinationFieldColumn::DestinationFieldColumn(const QString& label, QWidget* control, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Caption and control sit 3 px apart with no margins, so the column lines up with the edges of
    // its neighbours.
    column->setSpacing(3);
    auto* title = new TextLabel(label, kitFont(12, QFont::Medium), Palette::labelSecondary, this);
    column->addWidget(title);
    column->addWidget(control);
    // The label names the control on the accessibility bus; a text field's edit sits inside the field, out of
    // a buddy's reach, so it is named directly.
    if (auto* field = qobject_cast<TextField*>(control))
        field->setLabel(label);
    else
        title->setBuddy(control);
}

DestinationFieldColumn* DestinationFieldColumn::labeledField(
    const QString& label, const QString& text, const QString& placeholder, QWidget* parent)
{
    // The field starts without a parent; adding it to the column's layout makes the column its
    // parent.
    return new DestinationFieldColumn(label, new TextField(placeholder, text, std::nullopt), parent);
}

TextField* DestinationFieldColumn::textField() const
{
    // Null when the control is not a TextField.
    return qobject_cast<TextField*>(m_control);
}

TextLabel* destinationSectionTitle(const QString& text, QWidget* parent)
{
    return new TextLabel(text, kitFont(12, QFont::DemiBold), Palette::labelSecondary, parent);
}

void showFieldText(TextField& field, const QString& text)
{
    // When a refresh follows the user's own typing, the state already equals the field's text, so
    // the field is left alone.
    if (field.text() == text)
        return;
    // Any signal the field sends while its text is set is dropped, so textChanged handlers do not
    // write the shown value back as an edit.
    const QSignalBlocker quiet(&field);
    field.setText(text);
}

} // namespace mv
