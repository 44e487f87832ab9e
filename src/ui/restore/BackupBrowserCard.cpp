/*
 * Shows one backup's browsing state from a RestoreSectionModel and sends the person's actions back
 * to it. Every button and both delegate callbacks only call the model. The widgets change only
 * when the owner calls refresh, refreshEntries or refreshSelection, and the constructor calls all
 * three once so the first picture matches the model. The body shows exactly one of three widgets:
 * a reading row, the item list, or an empty note. The path bar is rebuilt from the root and
 * current paths whenever its names change. The public position getters report where a row's
 * chevron and name lie, so clicks can be aimed at them.
 */
#include "ui/restore/BackupBrowserCard.h"

#include "ui/kit/CardSurface.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/PlainButton.h"
#include "ui/kit/SectionHeader.h"
#include "ui/kit/SmallSpinner.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/restore/BackupBreadcrumb.h"
#include "ui/models/restore/RestoreEntryListModel.h"
#include "ui/models/restore/RestoreSectionModel.h"
#include "ui/models/restore/RestoreTexts.h"
#include "ui/restore/BackupEntryDelegate.h"
#include "ui/restore/RestoreLocationControls.h"

#include <QHBoxLayout>
#include <QListView>
#include <QVBoxLayout>

namespace mv {

namespace {

// The list's fixed height is the number of rows times the row height, capped here; past the cap
// the list scrolls.
constexpr int listHeightLimit = 280;

// Shown in place of the list while the model is still reading the folder.
QWidget* loadingRow(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(8);
    layout->addWidget(new SmallSpinner(14, SmallSpinner::Look::ring, row));
    layout->addWidget(
        new TextLabel(QStringLiteral("Reading folder\u2026"), kitFont(13), Palette::labelSecondary, row));
    layout->addStretch();
    return row;
}

// Shown when reading has finished and the listing is empty. One text covers both an empty folder
// and a backup that cannot be reached.
QWidget* emptyNote(QWidget* parent)
{
    auto* note = new QWidget(parent);
    auto* layout = new QVBoxLayout(note);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(8);
    layout->addWidget(
        new SymbolImage(QStringLiteral("folder"), 24, SymbolWeight::light, Palette::labelTertiary, note), 0,
        Qt::AlignHCenter);
    layout->addWidget(new TextLabel(QStringLiteral("This folder is empty, or the backup is not available."),
                          kitFont(13), Palette::labelSecondary, note),
        0, Qt::AlignHCenter);
    return note;
}

// Only the row's rectangle and its widget are set. That is what the delegate's chevronRect is
// given to place the chevron; every other option field is left at its default.
QStyleOptionViewItem rowOption(const QListView* list, const QModelIndex& index)
{
    QStyleOptionViewItem option;
    option.rect = list->visualRect(index);
    option.widget = list;
    return option;
}

// The start of the path bar: the drive symbol and its name, so the bar reads from where it starts.
PlainButton* namedRootButton(std::function<void()> open, QWidget* parent)
{
    // The same title is used as the visible text, the accessible name and the tooltip.
    const QString title = QStringLiteral("Backup root");
    auto* button = new PlainButton(std::move(open), parent);
    auto* face = new QWidget;
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(5);
    row->addWidget(new SymbolImage(
        QStringLiteral("externaldrive"), 13, SymbolWeight::regular, Palette::labelSecondary, face));
    row->addWidget(new TextLabel(title, kitFont(13, QFont::Medium), Palette::labelSecondary, face));
    button->setContent(face);
    button->setAccessibleName(title);
    button->setToolTip(title);
    return button;
}

} // namespace

// Every member widget must exist before the three refresh calls at the end, because each of them
// touches several members.
BackupBrowserCard::BackupBrowserCard(RestoreSectionModel& model, Prompts& prompts, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* card = new CardSurface(10, false, std::nullopt, this);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(13, 13, 13, 13);
    stack->setSpacing(10);

    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(8);
    m_header = new SectionHeader(
        QStringLiteral("Browse the backup"), std::nullopt, std::nullopt, std::nullopt, {}, card);
    // Hidden by refreshSelection until at least one item is selected.
    m_clear = new MVButton(
        QStringLiteral("Clear"), std::nullopt, MVButtonKind::quiet, true, false,
        [this] { m_model.clearSelection(); }, card);
    m_selectAll = new MVButton(
        QStringLiteral("Select all here"), std::nullopt, MVButtonKind::secondary, true, false,
        [this] { m_model.selectAllHere(); }, card);
    m_restoreAll = new MVButton(
        QStringLiteral("Restore all"), std::nullopt, MVButtonKind::secondary, true, false,
        [this] { m_model.restoreAll(); }, card);
    headerRow->addWidget(m_header);
    headerRow->addStretch(1);
    headerRow->addWidget(m_clear);
    headerRow->addWidget(m_selectAll);
    headerRow->addWidget(m_restoreAll);
    stack->addLayout(headerRow);

    // The bar's order is the root button at index 0, then separator and name pairs inserted by
    // refreshPathBar, then the stretch and the parent button.
    m_pathBar = new QHBoxLayout;
    m_pathBar->setSpacing(4);
    m_rootButton = namedRootButton([this] { m_model.openRoot(); }, card);
    m_parentButton = new IconButton(
        QStringLiteral("arrow.up"), QStringLiteral("Parent folder"), false, std::nullopt, 22,
        [this] { m_model.openParent(); }, card);
    m_pathBar->addWidget(m_rootButton);
    m_pathBar->addStretch(1);
    m_pathBar->addWidget(m_parentButton);
    stack->addLayout(m_pathBar);

    m_loading = loadingRow(card);
    m_rows = new RestoreEntryListModel(this);
    m_list = new QListView(card);
    m_list->setModel(m_rows);
    m_delegate = new BackupEntryDelegate([this](const QString& path) { m_model.toggle(path); },
        [this](const QString& path) { m_model.open(path); }, this);
    m_list->setItemDelegate(m_delegate);
    // All rows share BackupEntryDelegate::rowHeight, which the fixed-height sum in refreshEntries
    // relies on.
    m_list->setUniformItemSizes(true);
    // Ticks come from the model's selection through the delegate, not from the view's own
    // selection, which stays off.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAccessibleName(QStringLiteral("Backup items"));
    m_empty = emptyNote(card);
    // These three share one place in the stack; refreshBody makes exactly one of them visible.
    stack->addWidget(m_loading);
    stack->addWidget(m_list);
    stack->addWidget(m_empty);

    // Its visibility depends only on the model's truncated flag, not on the number of rows shown.
    m_truncated
        = new TextLabel(QStringLiteral("Showing the first 2,000 items. Open a subfolder to see the rest."),
            kitFont(12), Palette::warning, card);
    stack->addWidget(m_truncated);
    m_location = new RestoreLocationControls(model, prompts, card);
    stack->addWidget(m_location);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    m_scanning = new QWidget(card);
    auto* scanningRow = new QHBoxLayout(m_scanning);
    scanningRow->setContentsMargins(0, 0, 0, 0);
    scanningRow->setSpacing(6);
    scanningRow->addWidget(new SmallSpinner(14, SmallSpinner::Look::ring, m_scanning));
    scanningRow->addWidget(new TextLabel(
        QStringLiteral("Checking for conflicts\u2026"), kitFont(12), Palette::labelSecondary, m_scanning));
    m_summary = new TextLabel({}, kitFont(12), Palette::labelTertiary, card);
    m_restore = new MVButton(
        QStringLiteral("Restore\u2026"), QStringLiteral("arrow.uturn.backward"), MVButtonKind::primary, false,
        false, [this] { m_model.beginRestore(); }, card);
    bottom->addWidget(m_scanning);
    bottom->addWidget(m_summary);
    bottom->addStretch(1);
    bottom->addWidget(m_restore);
    stack->addLayout(bottom);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    // refreshBody runs here and again inside refreshEntries; running it twice does no harm because
    // it only sets visibility.
    refresh();
    refreshEntries();
    refreshSelection();
}

// Does not reload the rows or the ticks; a new listing needs refreshEntries and a new selection
// needs refreshSelection.
void BackupBrowserCard::refresh()
{
    refreshPathBar();
    refreshBody();
    m_location->refresh();
    refreshBottomBar();
}

void BackupBrowserCard::refreshEntries()
{
    m_rows->setEntries(m_model.entries());
    // With a row height of 30, for example, 3 rows give 90, and 50 rows would give 1500, which is
    // capped at 280.
    m_list->setFixedHeight(
        std::min(int(m_rows->rowCount()) * BackupEntryDelegate::rowHeight, listHeightLimit));
    refreshBody();
}

void BackupBrowserCard::refreshSelection()
{
    const qsizetype count = m_model.selected().size();
    m_rows->setSelected(m_model.selected());
    // At zero the header gets none instead of a zero count.
    m_header->setCount(count > 0 ? std::optional<qint64>(count) : std::nullopt);
    m_clear->setVisible(count > 0);
    refreshBottomBar();
}

void BackupBrowserCard::refreshPathBar()
{
    // Enabled only when the current folder has a parent that is still inside the backup root.
    m_parentButton->setEnabled(
        BackupBreadcrumb::parentWithin(m_model.rootPath(), m_model.currentPath()).has_value());
    const QStringList names = BackupBreadcrumb::relativeComponents(m_model.rootPath(), m_model.currentPath());
    // Unchanged names leave the existing buttons alone, so a button is not replaced under the
    // pointer. The size check rebuilds the bar if the buttons and the names ever disagree in
    // number.
    if (names == m_pathNames && m_pathButtons.size() == names.size())
        return;
    // m_pathWidgets owns the separators and the buttons; m_pathButtons holds the same buttons, so
    // it is only cleared, not deleted again.
    qDeleteAll(m_pathWidgets);
    m_pathWidgets.clear();
    m_pathButtons.clear();
    m_pathNames = names;
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto* separator = new TextLabel(QStringLiteral("/"), kitFont(13), Palette::labelTertiary, this);
        // Each button captures its own index, which is why a change to the names requires a full
        // rebuild.
        auto* button = new PlainButton([this, i] { m_model.openComponent(i); }, this);
        // The last name, the folder being shown, is drawn in the primary label colour; the folders
        // above it are drawn in the secondary colour.
        button->setContent(new TextLabel(names.at(i), kitFont(13, QFont::Medium),
            i + 1 == names.size() ? Palette::label : Palette::labelSecondary));
        button->setAccessibleName(names.at(i));
        // Pairs go in after the root: for names a and b, the separator takes index 1, a takes 2,
        // the next separator 3 and b 4, all before the stretch.
        m_pathBar->insertWidget(int(1 + 2 * i), separator);
        m_pathBar->insertWidget(int(2 + 2 * i), button);
        m_pathWidgets << separator << button;
        m_pathButtons << button;
    }
}

void BackupBrowserCard::refreshBody()
{
    const bool loading = m_model.isLoading();
    // Nothing is listed while loading, even if entries from an earlier listing are still held.
    const bool listed = !loading && !m_model.entries().isEmpty();
    m_loading->setVisible(loading);
    m_list->setVisible(listed);
    m_empty->setVisible(!loading && !listed);
    // The truncation note is independent of loading and can show next to any of the three.
    m_truncated->setVisible(m_model.truncated());
}

void BackupBrowserCard::refreshBottomBar()
{
    // The conflict spinner follows the model's scanning flag.
    m_scanning->setVisible(m_model.scanning());
    m_summary->setText(RestoreTexts::selectionSummary(m_model.selected().size()));
    m_restore->setEnabled(m_model.canRestore());
    // Until the destination's listing says where the backup begins there is nothing to restore whole.
    m_restoreAll->setEnabled(!m_model.rootPath().isEmpty());
}

// visualRect gives the row in viewport coordinates, so the centre returned is in the list
// viewport's coordinates too.
QPoint BackupBrowserCard::chevronCentre(int row) const
{
    const QModelIndex index = m_rows->index(row);
    return m_delegate->chevronRect(rowOption(m_list, index), index).center();
}

QPoint BackupBrowserCard::nameCentre(int row) const
{
    const QRect rect = m_list->visualRect(m_rows->index(row));
    // A point 60 to the right of the row's left edge, at its vertical middle, lands on the name
    // instead of the chevron.
    return { rect.left() + 60, rect.center().y() };
}

bool BackupBrowserCard::showsTruncationNote() const
{
    // isHidden reflects only this label's own flag, so the answer holds even when the card itself
    // is not on screen.
    return !m_truncated->isHidden();
}

QString BackupBrowserCard::selectionSummary() const
{
    // This is the text refreshBottomBar last set, not one computed afresh.
    return m_summary->text();
}

} // namespace mv
