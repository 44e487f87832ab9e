#pragma once

#include "model/BackupJob.h"
#include "model/DestinationDisplayStatus.h"

#include <QWidget>

#include <functional>

namespace mv {

class IconButton;
class StatusDot;
class TextLabel;

// One job in the overview's list: folder symbol, name, destinations and mode, when it last ran, its status
// dot and a run button. A press on the row outside the button opens the job.
class OverviewJobRow : public QWidget {
    Q_OBJECT
public:
    OverviewJobRow(const BackupJob& job, const DestinationDisplayStatus& status, const QString& lastActivity,
        std::function<void(const BackupJob&)> openEditor, std::function<void(const BackupJob&)> run,
        QWidget* parent = nullptr);
    const BackupJob& job() const { return m_job; }
    void showStatus(const DestinationDisplayStatus& status);
    void showLastActivity(const QString& lastActivity);
    QString lastActivityText() const;
    StatusDot* dot() const { return m_dot; }
    IconButton* runButton() const { return m_run; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    BackupJob m_job;
    std::function<void(const BackupJob&)> m_openEditor;
    StatusDot* m_dot;
    IconButton* m_run;
    TextLabel* m_lastActivity;
};

} // namespace mv
