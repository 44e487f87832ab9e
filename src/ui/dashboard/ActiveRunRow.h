#pragma once

#include "model/ActiveRun.h"
#include "ui/kit/FrameRefresh.h"

#include <QWidget>

namespace mv {

class ActiveRunsModel;
class ElidedLabel;
class IconButton;
class JobActions;
class ProgressBarView;
class StatusChip;
class TextLabel;

// One live run on the overview's active-runs card: job → destination with its phase chip and percentage, the
// bar, the figures, and Pause or Resume (only while running or paused) and Cancel. It follows its own run in
// the run list and updates in place while it is on screen, catching up when it is shown again.
class ActiveRunRow : public QWidget {
    Q_OBJECT
public:
    ActiveRunRow(ActiveRunsModel& runs, JobActions& jobs, const ActiveRun& run, QWidget* parent = nullptr);

    StatusChip* chip() const { return m_chip; }
    QString percentText() const;
    // The figures under the bar, as shown.
    QString metricsText() const;
    IconButton* pauseButton() const { return m_pause; }
    IconButton* cancelButton() const { return m_cancel; }
    ProgressBarView* bar() const { return m_bar; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow(const RunKey& key);
    void show(const ActiveRun& run);

    ActiveRunsModel& m_runs;
    RunKey m_key;
    ElidedLabel* m_job;
    ElidedLabel* m_destination;
    StatusChip* m_chip;
    TextLabel* m_percent;
    ProgressBarView* m_bar;
    ElidedLabel* m_metrics;
    IconButton* m_pause;
    IconButton* m_cancel;
    FrameRefresh m_figures;
    bool m_stale = false; // the run changed while the row was not on screen
};

} // namespace mv
