/*
 * Lists a JobEditorModel draft's destinations under a header that has a count and an Add button;
 * when there are none, a dashed well with its own Add button takes their place. refresh() runs on
 * every model change but rebuilds only when the destinations, job mode or job schedule differ from
 * what was last shown, because the rows show the effective mode and schedule derived from the
 * draft and each destination. A rebuild replaces the whole content widget between the header and
 * the footnote. m_rows and m_empty point into the current content.
 */
#include "ui/editors/JobDestinationsSection.h"

#include "model/EffectiveValues.h"
#include "ui/editors/DashedWell.h"
#include "ui/editors/DestinationRow.h"
#include "ui/kit/CardSurface.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/SectionHeader.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/editors/JobEditorModel.h"

#include <QVBoxLayout>

namespace mv {

JobDestinationsSection::JobDestinationsSection(JobEditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_header(new SectionHeader(
          QStringLiteral("Destinations"), 0, QStringLiteral("plus"), QStringLiteral("Add Destination"),
          [this] { m_model.addDestination(); }, this))
    , m_column(new QVBoxLayout(this))
{
    auto* footnote = new TextLabel(
        QStringLiteral("Each destination keeps its own schedule, status, error history and retry policy."),
        kitFont(12), Palette::labelTertiary, this);
    footnote->setWordWrap(true);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    m_column->addWidget(m_header);
    m_column->addWidget(footnote);
    connect(&m_model, &JobEditorModel::changed, this, &JobDestinationsSection::refresh);
    refresh();
}

void JobDestinationsSection::refresh()
{
    const BackupJob& draft = m_model.draft();
    // Shown holds the three inputs the rows depend on; m_shown keeps the ones last built, so a
    // change elsewhere in the draft, such as the name, causes no rebuild.
    Shown shown { draft.destinations, draft.mode, draft.schedule };
    if (m_shown == shown)
        return;
    m_shown = std::move(shown);
    // The header count follows the number of destinations, so it reads 0 when the empty state is
    // shown.
    m_header->setCount(draft.destinations.size());
    // The old rows may be the ones whose click led here: they go once that click is over.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // Pointers into the old content are dropped now, because that content is about to be deleted.
    m_rows.clear();
    m_empty = nullptr;
    m_content = draft.destinations.isEmpty() ? makeEmptyState() : makeList();
    // Index 1 puts the content right after the header and before the footnote.
    m_column->insertWidget(1, m_content);
    // Content added after the section is visible stays hidden until shown.
    m_content->show();
}

QWidget* JobDestinationsSection::makeList()
{
    const BackupJob& draft = m_model.draft();
    auto* card = new CardSurface(10, false, std::nullopt, this);
    auto* list = new QVBoxLayout(card);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (qsizetype i = 0; i < draft.destinations.size(); ++i) {
        const BackupDestination& destination = draft.destinations[i];
        const QUuid id = destination.id;
        // Each action captures the destination's id rather than its index, so it reaches the right
        // destination even after the list has been reordered or shortened.
        DestinationRowActions actions {
            [this, id] { m_model.editDestination(id); },
            [this, id] { m_model.removeDestination(id); },
            [this, id](bool on) { m_model.setDestinationEnabled(id, on); },
        };
        auto* row = new DestinationRow(destination, effectiveMode(draft, destination),
            effectiveSchedule(draft, destination), std::move(actions), card);
        m_rows.append(row);
        list->addWidget(row);
        // Hairlines go only between rows: three destinations get two lines and one destination
        // gets none.
        if (i + 1 < draft.destinations.size())
            list->addWidget(new Hairline(Qt::Horizontal, HairlineWeight::full, 44, card));
    }
    return card;
}

QWidget* JobDestinationsSection::makeEmptyState()
{
    auto* well = new DashedWell(this);
    auto* stack = new QVBoxLayout(well);
    stack->setContentsMargins(0, 18, 0, 18);
    stack->setSpacing(8);
    stack->addWidget(new SymbolImage(QStringLiteral("externaldrive.badge.plus"), 22, SymbolWeight::light,
                         Palette::labelTertiary, well),
        0, Qt::AlignHCenter);
    stack->addWidget(new TextLabel(QStringLiteral("Add at least one destination"), kitFont(15, QFont::Medium),
                         Palette::labelSecondary, well),
        0, Qt::AlignHCenter);
    stack->addWidget(new MVButton(
                         QStringLiteral("Add Destination"), QStringLiteral("plus"), MVButtonKind::secondary,
                         true, false, [this] { m_model.addDestination(); }, well),
        0, Qt::AlignHCenter);
    // m_empty lets callers reach the empty state; it is null whenever the list is shown instead.
    m_empty = well;
    return well;
}

} // namespace mv
