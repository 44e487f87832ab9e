/*
 * Shows three pop-ups, for job, destination and snapshot, together with a Reveal or Open Drive
 * button and a note on the backup mode, all mirroring a RestoreSectionModel. A choice the person
 * makes reaches the model through QComboBox::activated. refresh then reads the model again and
 * refills each pop-up through fill, which blocks signals and keeps unchanged items. The snapshot
 * column appears only for a versioned destination that can be browsed, and the button appears only
 * when there is something to reveal or open.
 */
#include "ui/restore/BackupPickerCard.h"

#include "ui/kit/CardSurface.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/SectionHeader.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/restore/RestoreSectionModel.h"
#include "ui/models/restore/RestoreTexts.h"
#include "ui/models/shared/ViewContext.h"
#include "ui/restore/GoogleDriveLink.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace mv {

namespace {

// A caption over a pop-up of a fixed width.
QWidget* pickerColumn(const QString& caption, QComboBox* picker, int width, QWidget* parent)
{
    // The pop-up is moved into this column. Its width is scaled, and the caption doubles as its
    // accessible name.
    auto* column = new QWidget(parent);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    stack->addWidget(new TextLabel(caption, kitFont(12, QFont::Medium), Palette::labelSecondary, column));
    picker->setParent(column);
    picker->setFixedWidth(scaledLength(width));
    picker->setFont(kitFont(13));
    picker->setAccessibleName(caption);
    stack->addWidget(picker);
    return column;
}

// Fills a pop-up with (title, id) items and selects `chosen`, or nothing when it is not among them. Items
// that have not changed are kept, so an open pop-up is not rebuilt under the pointer.
void fill(QComboBox* picker, const QList<std::pair<QString, QString>>& items, const QString& chosen)
{
    // Blocks the pop-up's signals while it is cleared, refilled and given a new current index.
    const QSignalBlocker quiet(picker);
    // Two lists count as the same only if they have equal length and every item matches in both
    // title and value.
    bool same = picker->count() == items.size();
    for (int i = 0; same && i < picker->count(); ++i)
        same = picker->itemText(i) == items[i].first && picker->itemData(i).toString() == items[i].second;
    if (!same) {
        picker->clear();
        for (const auto& [title, value] : items)
            picker->addItem(title, value);
    }
    // findData gives -1 when `chosen` is absent, and index -1 leaves the pop-up with no selection.
    picker->setCurrentIndex(picker->findData(chosen));
}

// The placeholder's empty value parses to a null id, giving none, so choosing the placeholder
// clears the model's choice.
std::optional<QUuid> idAt(const QComboBox* picker, int index)
{
    const QUuid id(picker->itemData(index).toString());
    return id.isNull() ? std::nullopt : std::optional(id);
}

// No id becomes an empty string, which the pop-up's values are compared against.
QString idText(const std::optional<QUuid>& id)
{
    return id ? id->toString() : QString();
}

} // namespace

// The pop-ups are created without a parent here; pickerColumn gives each one its column as parent.
BackupPickerCard::BackupPickerCard(RestoreSectionModel& model, Prompts& prompts, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_prompts(prompts)
    , m_jobs(new QComboBox)
    , m_destinations(new QComboBox)
    , m_snapshots(new QComboBox)
{
    auto* card = new CardSurface(10, false, std::nullopt, this);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(13, 13, 13, 13);
    stack->setSpacing(12);
    stack->addWidget(new SectionHeader(
        QStringLiteral("Choose a backup"), std::nullopt, std::nullopt, std::nullopt, {}, card));

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(pickerColumn(QStringLiteral("Job"), m_jobs, 190, card), 0, Qt::AlignVCenter);
    row->addWidget(
        pickerColumn(QStringLiteral("Destination"), m_destinations, 190, card), 0, Qt::AlignVCenter);
    // Kept as a member so that refreshSnapshots can hide the whole column, caption included.
    m_snapshotColumn = pickerColumn(QStringLiteral("Snapshot"), m_snapshots, 220, card);
    // Its width follows its longest label (refreshSnapshots), which a date alone never is.
    m_snapshots->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(m_snapshotColumn, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_destinationButton = new MVButton(
        QStringLiteral("Reveal"), QStringLiteral("folder"), MVButtonKind::secondary, true, false,
        [this] { pressDestinationButton(); }, card);
    // Aligned to the bottom so the button lines up with the pop-ups rather than with their
    // captions.
    row->addWidget(m_destinationButton, 0, Qt::AlignBottom);
    stack->addLayout(row);

    auto* noteRow = new QHBoxLayout;
    noteRow->setSpacing(6);
    m_noteSymbol = new SymbolImage(
        QStringLiteral("info.circle"), 12, SymbolWeight::regular, Palette::labelTertiary, card);
    noteRow->addWidget(m_noteSymbol, 0, Qt::AlignTop);
    m_note = new TextLabel({}, kitFont(12), Palette::labelTertiary, card);
    m_note->setWordWrap(true);
    noteRow->addWidget(m_note, 1);
    stack->addLayout(noteRow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);

    // activated is emitted only for a choice the person makes, so the setCurrentIndex inside fill
    // does not send a choice back to the model.
    connect(
        m_jobs, &QComboBox::activated, this, [this](int index) { m_model.chooseJob(idAt(m_jobs, index)); });
    connect(m_destinations, &QComboBox::activated, this,
        [this](int index) { m_model.chooseDestination(idAt(m_destinations, index)); });
    connect(m_snapshots, &QComboBox::activated, this,
        [this](int index) { m_model.chooseSnapshot(m_snapshots->itemData(index).toString()); });
    refresh();
}

// Each pop-up is refilled from the model's current choices. The note is set last, from whether the
// backup is versioned and whether snapshot names may be exchanged.
void BackupPickerCard::refresh()
{
    refreshJobs();
    refreshDestinations();
    refreshSnapshots();
    refreshButton();
    const bool versioned = m_model.isVersioned();
    m_noteSymbol->setSymbol(RestoreTexts::modeNoteSymbol(versioned));
    m_note->setText(RestoreTexts::modeNote(versioned, m_model.snapshotNamesMayBeExchanged()));
}

QString BackupPickerCard::note() const
{
    return m_note->text();
}

void BackupPickerCard::refreshJobs()
{
    // The placeholder's value is none; a job that was removed leaves the picker without a selection.
    QList<std::pair<QString, QString>> items { { QStringLiteral("Choose a job"), QString() } };
    for (const BackupJob& job : m_model.jobs())
        items.append({ job.name, job.id.toString() });
    fill(m_jobs, items, idText(m_model.jobID()));
}

void BackupPickerCard::refreshDestinations()
{
    QList<std::pair<QString, QString>> items { { QStringLiteral("Choose a destination"), QString() } };
    // Without a chosen job the destination pop-up holds only its placeholder.
    if (const std::optional<BackupJob> job = m_model.job()) {
        for (const BackupDestination& destination : job->destinations)
            items.append({ destination.name, destination.id.toString() });
    }
    fill(m_destinations, items, idText(m_model.destinationID()));
}

void BackupPickerCard::refreshSnapshots()
{
    // Unlike the jobs and destinations, the snapshot list has no placeholder; the root path picks
    // the current item, and none is selected when the root path is not among the snapshots.
    const bool shown = m_model.isVersioned() && m_model.isBrowsable();
    m_snapshotColumn->setVisible(shown);
    if (!shown)
        return;
    QList<std::pair<QString, QString>> items;
    for (const QString& path : m_model.snapshots())
        items.append({ RestoreTexts::snapshotLabel(path, m_model.snapshotNamesMayBeExchanged()), path });
    fill(m_snapshots, items, m_model.rootPath());
    // A version known by its name alone says so after its date: cut, the words that warn her would go.
    m_snapshots->setFixedWidth(std::max(scaledLength(220), m_snapshots->sizeHint().width()));
}

void BackupPickerCard::refreshButton()
{
    // Visible only when a destination is chosen and it is either on Drive or browsable here. The
    // title and symbol switch between opening Drive and revealing a local folder.
    const std::optional<BackupDestination> destination = m_model.destination();
    // An SSH server's folder is not on this computer, so there is nothing here to reveal.
    const bool drive = destination && destination->kind == DestinationKind::googleDrive;
    m_destinationButton->setVisible(destination && (drive || m_model.isBrowsable()));
    m_destinationButton->setTitle(drive ? QStringLiteral("Open Drive") : QStringLiteral("Reveal"));
    m_destinationButton->setSymbol(
        drive ? QStringLiteral("arrow.up.right.square") : QStringLiteral("folder"));
}

// Reads the destination again at the press; with none chosen the press does nothing. A local
// destination's path is opened as a file URL through the prompts.
void BackupPickerCard::pressDestinationButton()
{
    const std::optional<BackupDestination> destination = m_model.destination();
    if (!destination)
        return;
    if (destination->kind == DestinationKind::googleDrive)
        openGoogleDrive(m_prompts);
    else
        m_prompts.openUrl(QUrl::fromLocalFile(destination->path));
}

} // namespace mv
