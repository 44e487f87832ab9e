#pragma once

#include "model/AggregateStatus.h"
#include "ui/kit/CardSurface.h"
#include "ui/kit/FrameRefresh.h"

class QHBoxLayout;

namespace mv {

class MVButton;
class SymbolBadge;
class TextLabel;
struct ViewContext;

// The overall state at the top of the overview: a coloured badge, the status's headline and hint, the counts
// of active jobs, destinations and failed runs, and "Run All" with, while runs are live, "Pause All". The two
// buttons are the program's commands; the rest follows the status board and the history.
class HealthCard : public CardSurface {
    Q_OBJECT
public:
    explicit HealthCard(ViewContext& context, QWidget* parent = nullptr);

    SymbolBadge* badge() const { return m_badge; }

private:
    // The badge, headline and hint: the overall status.
    void showStatus();
    // The counts under them: the summary and the history.
    void showFacts();

    ViewContext& m_context;
    SymbolBadge* m_badge;
    TextLabel* m_title;
    TextLabel* m_hint;
    QHBoxLayout* m_facts;
    QList<TextLabel*> m_factLabels; // in m_facts, before its stretch
    MVButton* m_runAll;
    MVButton* m_pauseAll;
    AggregateStatus m_shown; // what the badge, headline and hint show
    FrameRefresh m_share;
};

} // namespace mv
