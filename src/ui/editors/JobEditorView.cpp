/*
 * The job editor dialog. It owns the JobEditorModel that holds the draft and builds a header, a
 * scrolling body of six section widgets bound to that same model, and a footer. The model's
 * changed signal drives refresh() for the header and footer. destinationEditorChanged drives
 * followDestinationEditor(), which opens or closes a destination sheet made by
 * m_destinationSheets. Save runs as a coroutine that accepts the dialog only when the model's save
 * succeeded and the dialog still exists. A dropped URL becomes the source only after a folder
 * check run through VolumeLane.
 */
#include "ui/editors/JobEditorView.h"

#include "platform/VolumeLane.h"
#include "platform/WhenFinished.h"
#include "ui/editors/DestinationEditorView.h"
#include "ui/editors/ExclusionsSection.h"
#include "ui/editors/JobDestinationsSection.h"
#include "ui/editors/JobScheduleSection.h"
#include "ui/editors/ModeSection.h"
#include "ui/editors/NameAndSourceSection.h"
#include "ui/editors/TransferOptionsSection.h"
#include "ui/kit/AppMark.h"
#include "ui/kit/ContentScrollArea.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/ReadingOrder.h"
#include "ui/kit/SheetPresentation.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/TagChip.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/editors/JobEditorPresentation.h"
#include "ui/models/shared/EnumerationPresentation.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QVBoxLayout>

namespace mv {

namespace {

// The real destination sheet, choosing its folders and keys through the editor's prompts.
DestinationSheetFactory realDestinationSheets(Prompts& prompts)
{
    // `prompts` is captured by reference, so it must outlive every sheet this factory makes; the
    // sheet is returned as a plain QDialog so that another factory can return any dialog.
    return [&prompts](const DestinationEditorContext& context, const QString& sourcePath,
               BackupMode defaultMode, const BackupSchedule& jobSchedule, ViewContext& views,
               std::function<void(const BackupDestination&)> onSave, std::function<void()> onCancel,
               QWidget* parent) {
        auto* sheet = new DestinationEditorView(context, sourcePath, defaultMode, jobSchedule, views,
            std::move(onSave), std::move(onCancel), parent);
        sheet->setPrompts(prompts);
        return static_cast<QDialog*>(sheet);
    };
}

} // namespace

JobEditorView::JobEditorView(JobEditorContext context, ViewContext& views, Prompts& prompts, QWidget* parent,
    SourceSizeMeasurement::Measure measure)
    : QDialog(parent)
    , m_context(views)
    , m_prompts(prompts)
    , m_model(std::move(context), std::move(measure))
    , m_destinationSheets(realDestinationSheets(prompts))
{
    setWindowTitle(title());
    // The size is fixed: the body scrolls instead of the window growing.
    setFixedSize(760, 690);
    // Without this Qt delivers no drag or drop events to the dialog.
    setAcceptDrops(true);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(makeHeader());
    stack->addWidget(new Hairline(Qt::Horizontal, HairlineWeight::full, 0, this));
    stack->addWidget(makeBody(), 1);
    stack->addWidget(new Hairline(Qt::Horizontal, HairlineWeight::full, 0, this));
    stack->addWidget(makeFooter());

    // Connected after the sections exist, so refresh() never sees a half-built dialog.
    connect(&m_model, &JobEditorModel::changed, this, &JobEditorView::refresh);
    connect(
        &m_model, &JobEditorModel::destinationEditorChanged, this, &JobEditorView::followDestinationEditor);
    refresh();
}

QString JobEditorView::title() const
{
    return m_model.isNew() ? QStringLiteral("New Backup") : QStringLiteral("Edit Backup");
}

QString JobEditorView::subtitle() const
{
    return m_subtitle->text();
}

QString JobEditorView::footerText() const
{
    // Follows what refresh() shows: the error text while the model has an error message, the hint
    // otherwise.
    return m_model.errorMessage() ? m_error->text() : m_hint->text();
}

QWidget* JobEditorView::makeHeader()
{
    auto* header = new QWidget(this);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(new TextLabel(title(), kitFont(16, QFont::DemiBold), Palette::label, header));
    // Elided on the right, so a long job name stays on one line.
    m_subtitle = new ElidedLabel({}, kitFont(13), Palette::labelSecondary, Qt::ElideRight, header);
    titles->addWidget(m_subtitle);
    // The chip starts with empty text, so the first refresh() swaps in a chip built with the
    // mode's label and symbol.
    m_modeChip = new TagChip({}, std::nullopt, Palette::labelSecondary, header);

    // Kept so that refresh() can replace the mode chip in place.
    m_headerRow = new QHBoxLayout(header);
    m_headerRow->setContentsMargins(20, 13, 20, 13);
    m_headerRow->setSpacing(12);
    m_headerRow->addWidget(new AppMark(26, header), 0, Qt::AlignVCenter);
    m_headerRow->addLayout(titles, 1);
    m_headerRow->addWidget(m_modeChip, 0, Qt::AlignVCenter);
    return header;
}

QWidget* JobEditorView::makeBody()
{
    auto* content = new QWidget;
    // A maximum width, together with the centered alignment below, keeps the column centered on
    // wider viewports.
    content->setMaximumWidth(720);
    m_nameAndSource = new NameAndSourceSection(m_model, m_prompts, content);
    m_modeSection = new ModeSection(m_model, content);
    m_scheduleSection = new JobScheduleSection(m_model, content);
    m_destinationsSection = new JobDestinationsSection(m_model, content);
    m_exclusionsSection = new ExclusionsSection(m_model, content);
    m_optionsSection = new TransferOptionsSection(m_model, content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    // This list sets the order in which the sections appear.
    for (QWidget* section : std::initializer_list<QWidget*> { m_nameAndSource, m_modeSection,
             m_scheduleSection, m_destinationsSection, m_exclusionsSection, m_optionsSection })
        column->addWidget(section);
    column->addStretch(1);

    auto* scroll = new ContentScrollArea(content, this);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // An always-visible scroll bar keeps the viewport width the same when sections grow past the
    // window's height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return scroll;
}

QWidget* JobEditorView::makeFooter()
{
    auto* footer = new QWidget(this);
    m_errorRow = new QWidget(footer);
    auto* errorLine = new QHBoxLayout(m_errorRow);
    errorLine->setContentsMargins(0, 0, 0, 0);
    errorLine->setSpacing(6);
    errorLine->addWidget(new SymbolImage(QStringLiteral("exclamationmark.circle.fill"), 13,
                             SymbolWeight::regular, Palette::danger, m_errorRow),
        0, Qt::AlignVCenter);
    m_error = new TextLabel({}, kitFont(13), Palette::danger, m_errorRow);
    m_error->setWordWrap(true);
    m_error->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_errorRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The error is capped at two lines: with a 16-pixel line spacing the label is at most 34
    // pixels high.
    m_error->setMaximumHeight(QFontMetrics(m_error->font()).lineSpacing() * 2 + 2);
    errorLine->addWidget(m_error, 1);
    m_hint = new TextLabel(QStringLiteral("Destinations follow the job schedule unless they set their own. "
                                          "Nothing is deleted unless the mode says so."),
        kitFont(12), Palette::labelTertiary, footer);
    m_hint->setWordWrap(true);

    m_cancel = new MVButton(
        QStringLiteral("Cancel"), std::nullopt, MVButtonKind::secondary, true, false, [this] { reject(); },
        footer);
    // refresh() enables Save from the model's isValid().
    m_save = new MVButton(
        m_model.isNew() ? QStringLiteral("Create Backup") : QStringLiteral("Save Changes"), std::nullopt,
        MVButtonKind::primary, false, false, [this] { save(); }, footer);

    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(10);
    // The error row and the hint share the same slot; refresh() shows exactly one of them.
    row->addWidget(m_errorRow, 1);
    row->addWidget(m_hint, 1);
    row->addWidget(m_cancel);
    row->addWidget(m_save);
    return footer;
}

void JobEditorView::refresh()
{
    const BackupJob& draft = m_model.draft();
    m_subtitle->setText(
        m_model.isNew() ? QStringLiteral("Choose a folder, then where its copies should live.") : draft.name);
    if (m_modeChip->text() != modeLabel(draft.mode)) {
        // A chip keeps the symbol it was made with: another mode gets a chip of its own.
        auto* chip = new TagChip(modeLabel(draft.mode), modeSymbol(draft.mode), Palette::labelSecondary);
        // replaceWidget hands back the layout item that held the old chip; that item and the old
        // chip are deleted separately, and the layout gives the new chip its parent.
        delete m_headerRow->replaceWidget(m_modeChip, chip);
        delete m_modeChip;
        m_modeChip = chip;
    }
    // The mode chip stays hidden until a source path is set.
    m_modeChip->setVisible(!draft.source.path.isEmpty());
    m_errorRow->setVisible(m_model.errorMessage().has_value());
    m_hint->setVisible(!m_model.errorMessage());
    m_error->setText(m_model.errorMessage().value_or(QString()));
    m_save->setEnabled(m_model.isValid());
}

void JobEditorView::save()
{
    // Checked again because save() is public and can be called while the button is disabled.
    if (!m_model.isValid())
        return;
    // The coroutine starts running when called; save() does not wait for it, so it returns before
    // the save has finished.
    QCoro::Task<> started = saveAndClose();
}

QCoro::Task<> JobEditorView::saveAndClose()
{
    // The dialog may be closed and deleted while the save is awaited; the QPointer shows whether
    // it still exists.
    const QPointer<JobEditorView> self(this);
    auto saving = m_model.save(m_context);
    const bool saved = co_await saving;
    if (self && saved)
        accept();
}

bool JobEditorView::handleDrop(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return false;
    // Only the first URL is used; a non-local URL gives an empty path, which the check below
    // rejects.
    const QString path = urls.first().toLocalFile();
    // Whether it is a folder is asked off the main thread, one at a time on a share that may stop answering.
    QFuture<VolumeAnswer<bool>> asking = VolumeLane::shared().run(
        { path }, &m_model, [path] { return !path.isEmpty() && QFileInfo(path).isDir(); });
    whenFinished(asking, &m_model, [model = &m_model, path](const QFuture<VolumeAnswer<bool>>& done) {
        // A share that is not answering is taken as picked: the sheet then says it is not answering.
        const VolumeAnswer<bool>& isFolder = done.result();
        // A path that answers "not a folder", such as a dropped file, is ignored, although
        // handleDrop has already returned true.
        if (!isFolder || *isFolder)
            model->setSource(path);
    });
    // Returns as soon as something was dropped, before the folder check has answered.
    return true;
}

void JobEditorView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The source size is measured only on the first show; hiding and showing the dialog again does
    // not measure it again.
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_model.loadSourceSize();
    }
}

void JobEditorView::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter are always consumed here, even while Save is disabled, so QDialog's
    // default-button handling never receives them.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_save->isEnabled())
            save();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool JobEditorView::focusNextPrevChild(bool next)
{
    return ReadingOrder::moveFocus(*this, next);
}

void JobEditorView::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags that carry no URLs are left unaccepted and the drop highlight stays off.
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    setDropTarget(true);
}

void JobEditorView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTarget(false);
    QDialog::dragLeaveEvent(event);
}

void JobEditorView::dropEvent(QDropEvent* event)
{
    // The highlight is cleared before the drop is handled, whatever its outcome.
    setDropTarget(false);
    if (handleDrop(event->mimeData()->urls()))
        event->acceptProposedAction();
}

void JobEditorView::setDropTarget(bool targeted)
{
    m_dropTarget = targeted;
    // The name and source section draws the highlight.
    m_nameAndSource->setDropTarget(targeted);
}

void JobEditorView::followDestinationEditor()
{
    const std::optional<DestinationEditorContext>& editor = m_model.destinationEditor();
    // With no editor in the model, any open sheet is closed; its finished handler then finds no
    // editor and cancels nothing.
    if (!editor) {
        if (m_destinationSheet)
            m_destinationSheet->close();
        return;
    }
    // A sheet that is still open is closed before a new one is made, so at most one sheet is open.
    if (m_destinationSheet)
        m_destinationSheet->close();
    // The callbacks belong to the sheet and may run after the model is gone; the QPointer turns
    // them into no-ops then.
    QPointer<JobEditorModel> model(&m_model);
    // The id of the editor being opened, kept so that the finished handler answers only for this
    // sheet.
    const QUuid opening = editor->id;
    const BackupJob& draft = m_model.draft();
    QDialog* sheet = m_destinationSheets(
        *editor, draft.source.path, draft.mode, draft.schedule, m_context,
        [model](const BackupDestination& destination) {
            if (model)
                model->destinationSaved(destination);
        },
        [model] {
            if (model)
                model->destinationCancelled();
        },
        this);
    // The sheet is deleted when it closes; m_destinationSheet is a QPointer, so it becomes null
    // then.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // A sheet closed without an answer (Escape, the window's close button) counts as Cancel.
    connect(sheet, &QDialog::finished, this, [this, opening] {
        // Skipped when the model has already ended this editor or moved on to another one, for
        // example after a Save.
        if (m_model.destinationEditor() && m_model.destinationEditor()->id == opening)
            m_model.destinationCancelled();
    });
    m_destinationSheet = sheet;
    // presentSheet puts the sheet on screen over this dialog.
    presentSheet(*sheet);
}

} // namespace mv
