/*
 * Draws the health card at the top of the overview: a badge, headline and hint worked out from the
 * status board's aggregate, a row of fact labels from the board's summary and the history's failed
 * runs, and "Run All" and "Pause All" bound to the program-wide commands. showStatus redraws the
 * badge and texts and records what it showed in m_shown; showFacts redraws the facts, reusing
 * their labels. An aggregate change that differs from m_shown only in progress is handed to
 * m_share, which calls showStatus later; any other change is shown at once.
 */
#include "ui/dashboard/HealthCard.h"

#include "ui/kit/MVButton.h"
#include "ui/kit/SymbolBadge.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/dashboard/HealthPresentation.h"
#include "ui/models/shared/HistoryFeed.h"
#include "ui/models/shared/StatusBoard.h"
#include "ui/models/shared/ViewContext.h"
#include "ui/wiring/Commands.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mv {

HealthCard::HealthCard(ViewContext& context, QWidget* parent)
    : CardSurface(10, false, std::nullopt, parent)
    , m_context(context)
    , m_badge(new SymbolBadge(SymbolBadge::Shape::circle, 72, 40, SymbolWeight::medium, this))
    , m_title(new TextLabel({}, kitFont(20, QFont::DemiBold), Palette::label, this))
    , m_hint(new TextLabel({}, kitFont(15), Palette::labelSecondary, this))
    , m_facts(new QHBoxLayout)
    , m_runAll(new MVButton(
          QStringLiteral("Run All"), QStringLiteral("play.fill"), MVButtonKind::primary, true, false,
          [&context] { context.commands.runAll.trigger(); }, this))
    , m_pauseAll(new MVButton(
          QStringLiteral("Pause All"), QStringLiteral("pause.fill"), MVButtonKind::secondary, true, false,
          [&context] { context.commands.pauseAll.trigger(); }, this))
    , m_share([this] { showStatus(); })
{
    m_title->setWordWrap(true);
    m_hint->setWordWrap(true);
    m_facts->setSpacing(14);
    m_facts->setContentsMargins(0, 2, 0, 0);
    // The stretch is added first, and fact labels are inserted before it by index, so the facts
    // stay packed to the left.
    m_facts->addStretch(1);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    texts->addWidget(m_title);
    texts->addWidget(m_hint);
    texts->addLayout(m_facts);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_runAll, 0, Qt::AlignRight);
    buttons->addWidget(m_pauseAll, 0, Qt::AlignRight);
    buttons->addStretch(1);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(20);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addLayout(buttons);

    connect(&context.status, &StatusBoard::aggregateChanged, this, [this] {
        // A moving share is taken on the next frame, in one paint pass with the figures; the rest at once.
        const AggregateStatus& status = m_context.status.aggregate();
        // The comparison is against what is on screen, not the board's previous value, so several
        // progress steps in a row still count as progress only.
        if (status.differsOnlyInProgress(m_shown))
            m_share.request();
        else
            showStatus();
    });
    connect(&context.status, &StatusBoard::summaryChanged, this, [this] {
        // Whether anything runs on its own is in the hint.
        showStatus();
        showFacts();
    });
    connect(&context.history, &HistoryFeed::changed, this, &HealthCard::showFacts);
    // Run All is enabled exactly while its command is.
    m_runAll->followEnablement(context.commands.runAll);
    // Offered exactly while the command can act: while runs are live.
    connect(&context.commands.pauseAll, &QAction::enabledChanged, m_pauseAll, &QWidget::setVisible);
    // enabledChanged fires only on a change, so the starting visibility is set here once.
    m_pauseAll->setVisible(context.commands.pauseAll.isEnabled());
    showStatus();
    showFacts();
}

void HealthCard::showStatus()
{
    m_shown = m_context.status.aggregate();
    const HealthAppearance look
        = healthAppearance(m_shown, m_context.status.summary().automaticDestinationCount >= 1);
    m_badge->setSymbol(look.symbol, look.color, look.pulsing);
    m_title->setText(look.title);
    m_hint->setText(look.hint);
    setAccessibleName(look.title);
}

// The labels stay: only a changed text is laid out again.
void HealthCard::showFacts()
{
    const StatusBoard::Summary& summary = m_context.status.summary();
    const QList<HealthFact> facts = healthFacts(
        summary.enabledJobCount, summary.destinationCount, m_context.history.stats().failedRuns);
    // A change in the number of facts counts as changed by itself; for example, with 3 labels and
    // 2 facts the last label is deleted below and the layout is activated.
    bool changed = m_factLabels.size() != facts.size();
    while (m_factLabels.size() > facts.size())
        delete m_factLabels.takeLast();
    for (qsizetype i = 0; i < facts.size(); ++i) {
        // Reaching the end of the existing labels means this fact needs a new one, inserted at
        // index i, which is still before the stretch.
        if (i == m_factLabels.size()) {
            m_factLabels.append(new TextLabel({}, kitFont(13, QFont::Medium), facts[i].color, this));
            m_facts->insertWidget(int(i), m_factLabels.last());
        }
        // Only a text change counts, since only text alters a label's width; a colour change alone
        // is applied without a new layout pass.
        changed = changed || m_factLabels[i]->text() != facts[i].text;
        m_factLabels[i]->setText(facts[i].text);
        m_factLabels[i]->setColor(facts[i].color);
    }
    // Laid out at once, so a fact is never shown cut to the width of the one it replaced.
    if (changed)
        layout()->activate();
}

} // namespace mv
