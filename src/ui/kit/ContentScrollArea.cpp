#include "ui/kit/ContentScrollArea.h"

#include <QApplication>

namespace mv {

namespace {

// Room kept round a control brought into sight, as QScrollArea keeps: its focus ring, its title above it.
constexpr int margin = 50;

// The control a person sees take the focus: the widget itself, or the one that hands its focus on to it (a
// field to its line edit).
QWidget* shownControl(QWidget* focused)
{
    QWidget* control = focused;
    while (control->parentWidget() && control->parentWidget()->focusProxy() == control)
        control = control->parentWidget();
    return control;
}

} // namespace

ContentScrollArea::ContentScrollArea(QWidget* content, QWidget* parent)
    : QScrollArea(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    m_focusChanges = connect(
        qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { showFocused(now); });
}

ContentScrollArea::~ContentScrollArea()
{
    disconnect(m_focusChanges);
}

// The whole control, not only its text cursor as QScrollArea::ensureWidgetVisible shows of a field.
void ContentScrollArea::showFocused(QWidget* focused)
{
    if (!focused || !widget() || !widget()->isAncestorOf(focused)
        || QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    QWidget* control = shownControl(focused);
    if (!widget()->isAncestorOf(control))
        control = focused;
    const QRect place(control->mapTo(widget(), QPoint(0, 0)), control->size());
    ensureVisible(
        place.center().x(), place.center().y(), place.width() / 2 + margin, place.height() / 2 + margin);
}

} // namespace mv
