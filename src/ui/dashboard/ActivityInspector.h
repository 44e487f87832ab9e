#pragma once

#include "model/BackupRunRecord.h"

#include <QAction>
#include <QUuid>

#include "ui/kit/CardSurface.h"

#include <functional>
#include <optional>

class QMenu;
class QVBoxLayout;

namespace mv {

class MenuButton;
class MVButton;
class PlainTextBox;
class RunCommands;
class StatusBoard;
class TextLabel;

// The column beside the Activity list: the selected run's result, job, destination and place, its details,
// its error, its actions and a preview of the end of its log; "Select a run" when nothing is selected. The
// preview is read on the worker pool, again only when another run is selected. How long ago the run
// started is told from the status board's moment, again whenever the board's ages change. Its buttons and
// menu are the run's commands, which it aims at the run it shows.
class ActivityInspector : public CardSurface {
    Q_OBJECT
public:
    ActivityInspector(StatusBoard& status, RunCommands& commands, QWidget* parent = nullptr);

    void setRecord(const std::optional<BackupRunRecord>& record);
    const std::optional<BackupRunRecord>& record() const { return m_record; }
    QString logPreviewText() const;
    MVButton* openLogButton() const { return m_openLog; }
    MenuButton* moreButton() const { return m_more; }
    void fillMenu(QMenu& menu);

private:
    void rebuild();
    QWidget* placeholder();
    QWidget* header(const BackupRunRecord& record);
    QWidget* details(const BackupRunRecord& record);
    QWidget* errorBox(const QString& error, RunResult result);
    QWidget* actions(const BackupRunRecord& record);
    QWidget* logPreview();
    void showAge();

    StatusBoard& m_status;
    RunCommands& m_commands;
    std::optional<BackupRunRecord> m_record;
    std::optional<QUuid> m_loadedID;
    QString m_logTail;
    bool m_readingTail = false;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    MVButton* m_openLog = nullptr;
    MenuButton* m_more = nullptr;
    PlainTextBox* m_preview = nullptr;
    TextLabel* m_age = nullptr;
};

} // namespace mv
