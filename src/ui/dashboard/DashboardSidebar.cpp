/*
 * Builds the dashboard's fixed-width left column inside a sidebar material: a brand line, the
 * section rows in groups with optional headers, and a footer with a status dot, a status line and
 * a last-backup line. A row being checked pushes its section into the model, and the model's
 * sectionChanged checks the matching row, so both directions meet in the rows' checked state.
 * Status board signals drive refresh, which copies the aggregate into m_shown and redraws the
 * footer. An aggregate change that differs only in progress goes through m_share instead, whose
 * callback is refresh.
 */
#include "ui/dashboard/DashboardSidebar.h"

#include "ui/dashboard/SidebarRow.h"
#include "ui/kit/AppMark.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/Palette.h"
#include "ui/kit/StatusDot.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/kit/VisualEffectView.h"
#include "ui/models/dashboard/DashboardModel.h"
#include "ui/models/dashboard/DashboardTexts.h"
#include "ui/models/shared/StatusBoard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mv {

DashboardSidebar::DashboardSidebar(StatusBoard& status, DashboardModel& ui, QWidget* parent)
    : QWidget(parent)
    , m_board(status)
    , m_dot(new StatusDot(Palette::idle, false, 6))
    , m_status(new ElidedLabel({}, kitFont(12, QFont::Medium), Palette::labelSecondary))
    // Drawn from its shaped line: the status dot's pulse reaches it on every frame of a running backup.
    , m_lastBackup(new ElidedLabel({}, kitFont(12), Palette::labelTertiary, Qt::ElideRight))
    , m_share([this] { refresh(); })
{
    // Width is the class constant 208, so the column never grows with long section names or status
    // texts.
    setFixedWidth(width);
    auto* material = new VisualEffectView(VisualEffectMaterial::sidebar, this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(material);

    auto* brand = new QHBoxLayout;
    brand->setContentsMargins(14, 12, 14, 14);
    brand->setSpacing(8);
    brand->addWidget(new AppMark(22));
    brand->addWidget(
        new TextLabel(QStringLiteral("Marrowvale"), kitFont(16, QFont::DemiBold), Palette::label));
    brand->addStretch(1);

    auto* sections = new QVBoxLayout;
    sections->setSpacing(0);
    for (const SidebarGroup& group : sidebarGroups()) {
        // A group with a header gets a labelled title. A group without one is set apart from the
        // one above only by 14 px of space.
        if (group.header) {
            auto* header = new TextLabel(*group.header, kitFont(12, QFont::DemiBold), Palette::labelTertiary);
            header->setContentsMargins(16, 10, 14, 4);
            sections->addWidget(header);
        } else {
            sections->addSpacing(14);
        }
        for (DashboardSection section : group.sections) {
            auto* row = new SidebarRow(section);
            // Toggled, not clicked: a screen reader's activate checks the row without clicking it.
            connect(row, &QAbstractButton::toggled, this, [&ui, section](bool checked) {
                // Toggling off also fires this signal when another row takes the check, so only
                // the newly checked row may change the section.
                if (checked)
                    ui.setSection(section);
            });
            sections->addWidget(row);
            // The row is found again through this hash by select and row(). If one section
            // appeared twice, the later row would replace the earlier one here.
            m_rows.insert(section, row);
        }
    }

    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(6);
    statusLine->addWidget(m_dot);
    // The status carries a running backup's percentage: it takes the line's width whatever its text, so a
    // new figure is repainted without laying the window out again.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    statusLine->addWidget(m_status, 1);
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(14, 12, 14, 12);
    footer->setSpacing(3);
    footer->addLayout(statusLine);
    footer->addWidget(m_lastBackup);

    auto* column = new QVBoxLayout(material);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(brand);
    column->addLayout(sections);
    column->addStretch(1);
    column->addWidget(new Hairline(Qt::Horizontal, HairlineWeight::full));
    column->addLayout(footer);

    connect(&ui, &DashboardModel::sectionChanged, this, &DashboardSidebar::select);
    connect(&status, &StatusBoard::aggregateChanged, this, [this] {
        // A moving share is taken on the next frame, in one paint pass with the figures; the rest at once.
        const AggregateStatus& status = m_board.aggregate();
        // The comparison is against m_shown, what the footer last drew, not against the board's
        // previous state. A string of progress-only changes therefore all take the deferred path
        // until something else differs.
        if (status.differsOnlyInProgress(m_shown))
            m_share.request();
        else
            refresh();
    });
    connect(&status, &StatusBoard::summaryChanged, this, &DashboardSidebar::refresh);
    connect(&status, &StatusBoard::agesChanged, this, &DashboardSidebar::refresh);
    // The starting section and status are read here, because nothing in the connections above
    // fires for state that existed before them.
    select(ui.section());
    refresh();
}

void DashboardSidebar::refresh()
{
    // Stored before drawing, so the next aggregateChanged compares against exactly what this call
    // shows.
    m_shown = m_board.aggregate();
    const SidebarStatus status = sidebarStatus(m_shown);
    m_dot->setColor(status.color);
    m_dot->setPulsing(status.pulsing);
    m_status->setText(status.text);
    m_lastBackup->setText(lastBackupLine(m_board.summary().lastSuccessfulBackup, m_board.moment()));
}

QString DashboardSidebar::statusText() const
{
    return m_status->text();
}

QString DashboardSidebar::lastBackupText() const
{
    return m_lastBackup->text();
}

void DashboardSidebar::select(DashboardSection section)
{
    // An unknown section gives a null pointer from the hash, and the current check stays where it
    // is.
    if (SidebarRow* row = m_rows.value(section))
        row->setChecked(true);
}

} // namespace mv
