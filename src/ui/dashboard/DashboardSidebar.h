#pragma once

#include "model/AggregateStatus.h"
#include "ui/kit/FrameRefresh.h"
#include "ui/models/dashboard/DashboardSection.h"

#include <QHash>
#include <QWidget>

namespace mv {

class DashboardModel;
class ElidedLabel;
class SidebarRow;
class StatusBoard;
class StatusDot;

// The dashboard's left column: the program's mark and name, the sections in their groups, and a footer with
// the overall status and the last successful backup. Picking a row shows its section; a section shown from
// elsewhere moves the highlight. The footer follows the status board.
class DashboardSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 208;

    DashboardSidebar(StatusBoard& status, DashboardModel& ui, QWidget* parent = nullptr);
    // Reads the overall status and the last success again.
    void refresh();

    SidebarRow* row(DashboardSection section) const { return m_rows.value(section); }
    StatusDot* statusDot() const { return m_dot; }
    QString statusText() const;
    QString lastBackupText() const;

private:
    void select(DashboardSection section);

    StatusBoard& m_board;
    QHash<DashboardSection, SidebarRow*> m_rows;
    StatusDot* m_dot;
    ElidedLabel* m_status;
    ElidedLabel* m_lastBackup;
    AggregateStatus m_shown; // what the dot and the status show
    FrameRefresh m_share;
};

} // namespace mv
