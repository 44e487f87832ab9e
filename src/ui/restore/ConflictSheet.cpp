/*
 * Builds a modal dialog that asks how to treat files a restore would write over, from one
 * ConflictPrompt. The header, the message and the list all change with whether any replaced items
 * exist. The list shows up to namesShown names, each with an optional note of what it would
 * become; the check's own note sits apart below it. Each label is kept as it is made, so
 * listedNames, listedNotes and noteText read back exactly what is shown. The three buttons and
 * every close request go through answer(), which emits answered once and then accepts or rejects.
 */
#include "ui/restore/ConflictSheet.h"

#include "ui/kit/ContentScrollArea.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/kit/WellSurface.h"
#include "ui/models/restore/RestoreTexts.h"
#include "ui/restore/SymbolTile.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mv {

namespace {

// The note row's minimum height is worked out from these same values, so the sheet's width and
// that calculation must change together.
constexpr int sheetWidth = 520;
constexpr int margin = 20;
constexpr int noteSymbolSide = 22;
constexpr int noteSpacing = 8;

} // namespace

// m_countLine is set before the body so the header label and countLine() hold the same string;
// with no replaced items it says so in words rather than showing a count of zero.
ConflictSheet::ConflictSheet(const ConflictPrompt& prompt, QWidget* parent)
    : QDialog(parent)
    , m_countLine(prompt.check.replaced.isEmpty() ? QStringLiteral("No file found that would be replaced")
                                                  : RestoreTexts::conflictCount(prompt.check.replaced.size()))
{
    // Without a list, what the check says is all there is to read.
    const QString title = prompt.check.replaced.isEmpty()
        ? QStringLiteral("Before restoring")
        : QStringLiteral("Existing files would be replaced");
    setWindowTitle(title);
    setModal(true);
    // A fixed width is what lets the note's wrapped height be computed ahead of layout below.
    setFixedWidth(sheetWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(margin, margin, margin, margin);
    stack->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new SymbolTile(SymbolTile::Shape::circle, QStringLiteral("arrow.triangle.merge"),
                          Palette::warning, 0.14, 34, 16, SymbolWeight::semibold, this),
        0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new TextLabel(title, kitFont(16, QFont::DemiBold), Palette::label, this));
    titles->addWidget(new TextLabel(m_countLine, kitFont(13), Palette::labelSecondary, this));
    header->addLayout(titles, 1);
    stack->addLayout(header);

    const QList<ReplacedItem>& replaced = prompt.check.replaced;
    auto* message = new TextLabel(replaced.isEmpty()
            ? QStringLiteral("Marrowvale checked the restore with rsync. Choose Keep Existing to leave every "
                             "file already there alone and only add missing files.")
            : QStringLiteral("Marrowvale checked the restore with rsync. These files already exist and would "
                             "be written over. Choose Keep Existing to leave them alone and only add missing "
                             "files."),
        kitFont(15), Palette::labelSecondary, this);
    message->setWordWrap(true);
    stack->addWidget(message);

    // The well and its scroll area exist only when there is something to list.
    if (!replaced.isEmpty()) {
        auto* well = new WellSurface(7);
        auto* column = new QVBoxLayout(well);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(3);
        // Only the first namesShown items get labels, while the count line above still counts them
        // all: with 120 items, 50 names show and the count reports 120; with 3 items, mid returns
        // all 3.
        for (const ReplacedItem& item : replaced.mid(0, namesShown)) {
            auto* name
                = new ElidedLabel(item.name, monospacedFont(12), Palette::label, Qt::ElideMiddle, well);
            column->addWidget(name);
            m_names.append(name);
            // An empty optional means the name says nothing more, and no note label is made.
            const std::optional<QString> becomes = RestoreTexts::replacedItemNote(item);
            TextLabel* note = nullptr;
            if (becomes) {
                // Another user's item in the person's place is what she must not miss.
                note = new TextLabel(
                    *becomes, kitFont(12), item.owner ? Palette::warning : Palette::labelSecondary, well);
                // A link's target is whatever its maker wrote: never read as markup.
                note->setTextFormat(Qt::PlainText);
                note->setWordWrap(true);
                note->setContentsMargins(12, 0, 0, 2);
                column->addWidget(note);
            }
            // A null entry is appended even without a note, so m_notes stays index-aligned with
            // m_names.
            m_notes.append(note);
        }
        // The trailing stretch takes any spare height, so the rows stay packed at the top.
        column->addStretch(1);
        auto* scroll = new ContentScrollArea(well, this);
        // The height is fixed whatever the count, so longer lists scroll instead of growing the
        // sheet.
        scroll->setFixedHeight(150);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        stack->addWidget(scroll);
    }

    // Apart from the list: it names no file that would be written over.
    if (prompt.check.note) {
        auto* row = new QHBoxLayout;
        row->setSpacing(noteSpacing);
        row->addWidget(
            new SymbolTile(SymbolTile::Shape::circle, QStringLiteral("exclamationmark.triangle.fill"),
                Palette::warning, 0.14, noteSymbolSide, 11, SymbolWeight::semibold, this),
            0, Qt::AlignTop);
        m_note = new TextLabel(*prompt.check.note, kitFont(13), Palette::label, this);
        m_note->setTextFormat(Qt::PlainText);
        m_note->setWordWrap(true);
        // Beside the symbol, the sheet's height does not follow the wrapped lines by itself.
        m_note->setMinimumHeight(
            m_note->heightForWidth(sheetWidth - 2 * margin - noteSymbolSide - noteSpacing));
        // The wrap width used above is 520 − 2×20 − 22 − 8 = 450 px, the room left beside the
        // symbol and its spacing.
        row->addWidget(m_note, 1);
        stack->addLayout(row);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The leading stretch pushes the three buttons to the right edge.
    buttons->addStretch(1);
    m_cancel = new MVButton(
        QStringLiteral("Cancel"), std::nullopt, MVButtonKind::secondary, true, false,
        [this] { answer(ConflictAnswer::cancel); }, this);
    m_keep = new MVButton(
        QStringLiteral("Keep Existing"), std::nullopt, MVButtonKind::secondary, true, false,
        [this] { answer(ConflictAnswer::keepExisting); }, this);
    m_replace = new MVButton(
        QStringLiteral("Replace"), std::nullopt, MVButtonKind::destructive, true, false,
        [this] { answer(ConflictAnswer::replace); }, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_keep);
    buttons->addWidget(m_replace);
    stack->addLayout(buttons);
}

QStringList ConflictSheet::listedNames() const
{
    QStringList names;
    for (const ElidedLabel* label : m_names)
        names << label->text();
    return names;
}

// A missing note becomes an empty string, so entry i here always belongs to name i of listedNames.
QStringList ConflictSheet::listedNotes() const
{
    QStringList notes;
    for (const TextLabel* note : m_notes)
        notes << (note ? note->text() : QString());
    return notes;
}

QString ConflictSheet::noteText() const
{
    return m_note ? m_note->text() : QString();
}

MVButton* ConflictSheet::button(ConflictAnswer answer) const
{
    switch (answer) {
    case ConflictAnswer::cancel:
        return m_cancel;
    case ConflictAnswer::keepExisting:
        return m_keep;
    case ConflictAnswer::replace:
        return m_replace;
    }
    // Reached only for a value outside the three enumerators.
    return m_cancel;
}

// Escape and closing the window arrive here, so they report cancel just as the Cancel button does.
void ConflictSheet::reject()
{
    answer(ConflictAnswer::cancel);
}

void ConflictSheet::answer(ConflictAnswer answer)
{
    // The flag lets answered go out at most once per sheet, however many clicks or close requests
    // follow.
    if (m_answered)
        return;
    m_answered = true;
    Q_EMIT answered(answer);
    // The base QDialog::reject is named explicitly so this class's override is not entered again;
    // keep and replace both accept.
    answer == ConflictAnswer::cancel ? QDialog::reject() : accept();
}

} // namespace mv
