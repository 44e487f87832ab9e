/*
 * Shows text parts as labels with a dot label between each two. It creates labels only as more
 * parts arrive and empties and hides those beyond the current count instead of deleting them.
 */
#include "ui/kit/ProgressMetricsView.h"

#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"

#include <QHBoxLayout>

namespace mv {

ProgressMetricsView::ProgressMetricsView(bool compact, QWidget* parent)
    : QWidget(parent)
    , m_font(kitFont(compact ? 10 : 11, QFont::Medium))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    hide();
}

void ProgressMetricsView::setParts(const QStringList& parts)
{
    // Visibility is decided on every call, before the equality check.
    setVisible(!parts.isEmpty());
    if (parts == m_parts)
        return;
    m_parts = parts;
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    while (m_items.size() < parts.size()) {
        if (!m_items.isEmpty()) {
            m_dots.append(new TextLabel(QStringLiteral("\u00b7"), m_font, Palette::labelTertiary, this));
            layout->addWidget(m_dots.last());
        }
        m_items.append(new TextLabel({}, m_font, Palette::labelSecondary, this));
        layout->addWidget(m_items.last());
    }
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const bool shown = i < parts.size();
        m_items[i]->setText(shown ? parts[i] : QString());
        m_items[i]->setVisible(shown);
        // Dot i - 1 sits before item i, so going from three parts to two hides the third item and
        // the second dot.
        if (i >= 1)
            m_dots[i - 1]->setVisible(shown);
    }
    setAccessibleName(parts.join(QStringLiteral(", ")));
}

QStringList ProgressMetricsView::parts() const
{
    return isHidden() ? QStringList() : m_parts;
}

} // namespace mv
