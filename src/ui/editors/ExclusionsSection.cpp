/*
 * Shows the exclusion settings of a JobEditorModel draft in one card: a two-column grid of check
 * boxes (one per built-in exclusion), a field with an Add button for a custom pattern, the custom
 * patterns as removable chips, and a footnote. User input goes straight to the model through
 * setExclusion, setCustomPattern, addPattern and removePattern. The model's changed signal drives
 * refresh(), which brings the header count, the boxes, the field and the chips back in line with
 * the draft.
 */
#include "ui/editors/ExclusionsSection.h"

#include "ui/editors/FlowChips.h"
#include "ui/kit/CardSurface.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/SectionHeader.h"
#include "ui/kit/TextField.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/editors/JobEditorModel.h"
#include "ui/models/editors/JobEditorPresentation.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mv {

ExclusionsSection::ExclusionsSection(JobEditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_header(new SectionHeader(QStringLiteral("Exclusions"), 0, std::nullopt, std::nullopt, {}, this))
    , m_field(new TextField(QStringLiteral("Custom pattern, for example *.psd"), model.customPattern(),
          QStringLiteral("line.3.horizontal.decrease"), this))
    , m_add(new MVButton(
          QStringLiteral("Add"), std::nullopt, MVButtonKind::secondary, true, false,
          [this] { m_model.addPattern(); }, this))
{
    auto* card = new CardSurface(10, false, std::nullopt, this);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    int index = 0;
    // The boxes fill the grid row by row: index 0 goes to (0,0), 1 to (0,1) and 2 to (1,0), so an
    // odd count leaves the right cell of the last row empty.
    for (const BuiltInExclusion exclusion : allCases<BuiltInExclusion>()) {
        auto* box = new QCheckBox(exclusionTitle(exclusion), card);
        box->setFont(kitFont(13));
        connect(box, &QCheckBox::toggled, this,
            [this, exclusion](bool on) { m_model.setExclusion(exclusion, on); });
        // refresh() finds each exclusion's box through m_boxes.
        m_boxes.insert(exclusion, box);
        grid->addWidget(box, index / 2, index % 2);
        ++index;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    auto* entry = new QHBoxLayout;
    entry->setSpacing(6);
    // The field and the button are created under the section in the initializer list and are moved
    // onto the card here, so they are drawn inside it.
    m_field->setParent(card);
    m_field->setLabel(QStringLiteral("Custom pattern"));
    m_add->setParent(card);
    entry->addWidget(m_field, 1);
    entry->addWidget(m_add);

    auto* footnote = new TextLabel(QStringLiteral("Patterns are passed to rsync unchanged, one --exclude per "
                                                  "line. Excluded items are never read."),
        kitFont(12), Palette::labelTertiary, card);
    footnote->setWordWrap(true);

    // m_stack is kept because refresh() inserts the chips into it later.
    m_stack = new QVBoxLayout(card);
    m_stack->setContentsMargins(12, 12, 12, 12);
    m_stack->setSpacing(10);
    m_stack->addLayout(grid);
    m_stack->addLayout(entry);
    m_stack->addWidget(footnote);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_header);
    column->addWidget(card);

    // Return in the field adds nothing: only the button adds a pattern.
    connect(m_field, &TextField::textChanged, &m_model, &JobEditorModel::setCustomPattern);
    // Every model change runs refresh(), including changes made by this section's own controls.
    connect(&m_model, &JobEditorModel::changed, this, &ExclusionsSection::refresh);
    refresh();
}

void ExclusionsSection::refresh()
{
    const TransferOptions& options = m_model.draft().options;
    m_header->setCount(exclusionCount(options));
    // A box is set only when it differs from the draft. This keeps refresh() from firing toggled
    // and calling setExclusion again for a value the model already holds.
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        const bool checked = options.builtInExclusions.contains(it.key());
        if (it.value()->isChecked() != checked)
            it.value()->setChecked(checked);
    }
    // setText is skipped when the text already matches, which keeps it from sending textChanged
    // back into setCustomPattern.
    if (m_field->text() != m_model.customPattern())
        m_field->setText(m_model.customPattern());
    // The chips are rebuilt only when the pattern list changed. Nothing is touched when chips are
    // shown with the same list, or when there are no chips and no patterns.
    if (m_chips && options.customExclusions == m_shownPatterns)
        return;
    if (!m_chips && options.customExclusions.isEmpty())
        return;
    // Records what the chips show, for the comparison above.
    m_shownPatterns = options.customExclusions;
    // The chip whose cross was pressed is still handling that click: it goes afterwards.
    if (m_chips) {
        m_chips->hide();
        m_chips->deleteLater();
        m_chips = nullptr;
    }
    // An empty list leaves m_chips null, so the next non-empty list builds new chips.
    if (!options.customExclusions.isEmpty()) {
        m_chips = new FlowChips(
            options.customExclusions, [this](const QString& pattern) { m_model.removePattern(pattern); },
            m_stack->parentWidget());
        // Item 0 is the grid and item 1 the entry row, so index 2 puts the chips above the
        // footnote.
        m_stack->insertWidget(2, m_chips);
        // A widget added to a card that is already visible stays hidden until shown.
        m_chips->show();
    }
}

} // namespace mv
