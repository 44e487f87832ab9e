#pragma once

#include "model/BackupRunRecord.h"
#include "ui/dashboard/RunCommands.h"
#include "ui/models/dashboard/ActivityHistory.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QListView;
class QMenu;
class QMessageBox;
class QVBoxLayout;

namespace mv {

class ActivityInspector;
class ActivityListDelegate;
class ActivityListModel;
class Clock;
class DashboardModel;
class MenuButton;
class Prompts;
class TextField;
class TextLabel;
struct ViewContext;

// The run history: up to 500 runs that match the search, result and job filters, newest first, grouped by
// day, with the selected run in the inspector beside them and their sums below. It exports the history,
// clears it, deletes single entries after asking, and runs a run's job and destination again. Its history
// model reads when the page appears (taking the dashboard's search text and any job handed over), when a
// filter changes and whenever the history changes; the page measures the rows it reads.
class ActivitySection : public QWidget {
    Q_OBJECT
public:
    ActivitySection(ViewContext& context, DashboardModel& ui, Clock& clock, Prompts& prompts,
        std::function<void(const BackupRunRecord&)> showLog, QWidget* parent = nullptr);

    TextField* searchField() const { return m_search; }
    QComboBox* resultPicker() const { return m_resultPicker; }
    QComboBox* jobPicker() const { return m_jobPicker; }
    ActivityInspector* inspector() const { return m_inspector; }
    const std::vector<BackupRunRecord>& records() const { return m_records; }
    const std::optional<QUuid>& selectedID() const { return m_selectedID; }
    const std::optional<QUuid>& jobFilter() const;
    // The list of runs under their day headers, and the view that shows it (hidden while a read found no
    // run).
    ActivityListModel* listModel() const { return m_model; }
    QListView* listView() const { return m_listView; }
    QStringList dayHeaders() const;
    // Whether the last read is on screen, the inspector's selection included.
    bool hasLoaded() const { return m_loaded && !m_selectionPending; }
    // The summary's four values: runs, copied, failed, transferred.
    QList<TextLabel*> summaryValues() const { return m_summaryValues; }
    void fillActionsMenu(QMenu& menu);
    // A run's menu in the list: its details, its log, the log file in the file manager, its deletion.
    void fillRowMenu(QMenu& menu, const BackupRunRecord& record);
    void select(const QUuid& id);

private:
    void takeHandOver();
    void refreshJobPicker();
    void applyLoad(const ActivityHistory::Load& load);
    void showList(const ActivityHistory::Load& load);
    void showRowMenu(const QPoint& position);
    void showSelection();
    void showSummary();
    void confirmClear();
    void confirmDelete(const BackupRunRecord& record);
    RunCommands::Handlers runHandlers();

    ViewContext& m_context;
    DashboardModel& m_ui;
    std::function<void(const BackupRunRecord&)> m_showLog;
    // The commands of the run a row's menu is for, and of the run the inspector shows.
    RunCommands m_rowCommands;
    RunCommands m_selectedCommands;

    std::vector<BackupRunRecord> m_records;
    std::optional<QUuid> m_selectedID;

    TextField* m_search;
    QComboBox* m_resultPicker;
    QComboBox* m_jobPicker;
    QList<std::pair<QString, QUuid>> m_pickerJobs;
    MenuButton* m_actions;
    QVBoxLayout* m_listColumn;
    ActivityListModel* m_model;
    QListView* m_listView;
    ActivityListDelegate* m_delegate;
    QWidget* m_empty = nullptr;
    bool m_loaded = false;
    bool m_selectionPending = false;
    ActivityInspector* m_inspector;
    QList<TextLabel*> m_summaryValues;
    TextLabel* m_kept;
    QPointer<QMessageBox> m_clearBox;
    QPointer<QMessageBox> m_deleteBox;
    ActivityHistory* m_history;
};

} // namespace mv
