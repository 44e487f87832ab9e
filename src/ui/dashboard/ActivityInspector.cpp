/*
 * Builds the inspector column for the selected run, and rebuilds all of its widgets whenever
 * anything changes. setRecord stores the selection and aims the run commands at it. When the run's
 * id differs from the one last loaded, it also starts an asynchronous read of the log's tail, and
 * that read calls rebuild again when it completes. rebuild deletes the old content and clears the
 * cached child pointers, then assembles either the placeholder or the header, details, optional
 * error box, actions and log preview. showAge runs on each of the status board's agesChanged
 * signals and only relabels m_age, so it depends on rebuild having reset that pointer.
 */
#include "ui/dashboard/ActivityInspector.h"

#include "model/Format.h"
#include "platform/WhenFinished.h"
#include "ui/dashboard/RunCommands.h"
#include "ui/kit/ContentScrollArea.h"
#include "ui/kit/ContinuousShape.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/MenuButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PathLabel.h"
#include "ui/kit/PlainTextBox.h"
#include "ui/kit/StatusChip.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/kit/WellSurface.h"
#include "ui/models/dashboard/ActivityPresentation.h"
#include "ui/models/dashboard/DashboardTexts.h"
#include "ui/models/dashboard/LogPreview.h"
#include "ui/models/shared/ActivityRowPresentation.h"
#include "ui/models/shared/EnumerationPresentation.h"
#include "ui/models/shared/StatusBoard.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace mv {

namespace {

const QString noLogText = QStringLiteral("No log file was kept for this run.");
// Upper bound in pixels for the preview box's height; longer logs scroll inside it.
constexpr int previewHeight = 170;

// The error's box: a well after a success, a faint danger fill otherwise.
class ErrorBox : public QWidget {
public:
    // The fill is fixed at construction: the well colour for a success, otherwise the danger
    // colour at 8% opacity.
    ErrorBox(const QString& error, RunResult result)
        : m_fill(result == RunResult::success ? Palette::well : Palette::danger.opacity(0.08))
    {
        auto* text = new TextLabel(
            error, kitFont(13), PaletteColor(ActivityPresentation::inspectorErrorColor(result)), this);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(9, 9, 9, 9);
        layout->addWidget(text);
    }
    PaletteColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The label lies on top of this rounded shape, and the 9-pixel layout margins keep its
        // text clear of the 7-pixel corners.
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 7), m_fill.resolve(this));
    }

private:
    PaletteColor m_fill;
};

} // namespace

ActivityInspector::ActivityInspector(StatusBoard& status, RunCommands& commands, QWidget* parent)
    : CardSurface(10, false, std::nullopt, parent)
    , m_status(status)
    , m_commands(commands)
    , m_layout(new QVBoxLayout(this))
{
    // The card's layout only ever holds m_content, so with no margins or spacing the content fills
    // the card.
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // An age change relabels only the age text and never triggers a full rebuild.
    connect(&status, &StatusBoard::agesChanged, this, &ActivityInspector::showAge);
    // m_record starts empty, so the placeholder is shown from the start and m_content is never
    // null afterwards.
    rebuild();
}

void ActivityInspector::setRecord(const std::optional<BackupRunRecord>& record)
{
    // Skips only when the record is equal and content already exists; a record with the same id
    // but changed fields still passes and is rebuilt.
    if (record == m_record && m_content)
        return;
    m_record = record;
    m_commands.aimAt(record);
    // The preview follows the selection, not the record's later changes.
    const std::optional<QUuid> id = record ? std::optional(record->id) : std::nullopt;
    // Only a change of run id restarts the read. If run A is reselected with an updated endedAt,
    // its tail is kept, and only the details are rebuilt at the end.
    if (id != m_loadedID) {
        m_loadedID = id;
        // Clearing first stops the previous run's tail from appearing under the new run while its
        // own tail is read.
        m_logTail.clear();
        // A run without a log path starts no read, so its preview shows noLogText at once instead
        // of staying blank.
        m_readingTail = record && record->logPath;
        if (m_readingTail) {
            // The lambda captures the id that was current when the read began, so it can tell
            // whether the selection moved on in the meantime.
            whenFinished(LogPreview::readTail(record->logPath), this, [this, id](QFuture<QString> read) {
                // A read for a run no longer selected is dropped.
                if (id != m_loadedID)
                    return;
                // An empty result still clears m_readingTail, so the preview then shows noLogText.
                m_logTail = read.result();
                m_readingTail = false;
                rebuild();
            });
        }
    }
    // Rebuilds at once even when a read is pending; the preview stays blank until the callback
    // rebuilds again.
    rebuild();
}

QString ActivityInspector::logPreviewText() const
{
    // Empty while the placeholder is shown, because rebuild nulls m_preview and placeholder never
    // sets it.
    return m_preview ? m_preview->toPlainText() : QString();
}

void ActivityInspector::fillMenu(QMenu& menu)
{
    // Reveal Log is offered only when the commands report a log; Run Again and Remove are always
    // added, with Remove set apart below a separator.
    if (m_commands.hasLog())
        menu.addAction(&m_commands.revealLog);
    menu.addAction(&m_commands.runAgain);
    menu.addSeparator();
    menu.addAction(&m_commands.remove);
}

void ActivityInspector::rebuild()
{
    // Deleting the old content deletes its child widgets, so every pointer into it is reset before
    // new widgets are made; otherwise showAge or the button accessors would reach deleted widgets.
    delete m_content;
    m_openLog = nullptr;
    m_more = nullptr;
    m_preview = nullptr;
    m_age = nullptr;
    if (!m_record) {
        m_content = placeholder();
    } else {
        m_content = new QWidget(this);
        auto* column = new QVBoxLayout(m_content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(header(*m_record));
        column->addWidget(new Hairline(Qt::Horizontal, HairlineWeight::full, 0, m_content));
        // The header and its hairline sit above the scroll area and stay fixed, while this body
        // scrolls.
        auto* body = new QWidget;
        auto* stack = new QVBoxLayout(body);
        stack->setContentsMargins(12, 12, 12, 12);
        stack->setSpacing(12);
        stack->addWidget(details(*m_record));
        // The error box appears only when errorSummary yields a value, and its colours follow the
        // run's result.
        if (const std::optional<QString> error = ActivityPresentation::errorSummary(*m_record))
            stack->addWidget(errorBox(*error, m_record->result));
        stack->addWidget(actions(*m_record));
        stack->addWidget(logPreview());
        stack->addStretch(1);
        // Stretch factor 1 gives the scroll area all the height the header does not use.
        column->addWidget(new ContentScrollArea(body), 1);
    }
    m_layout->addWidget(m_content);
    // Shown explicitly, since the card may already be visible when this new content is added.
    m_content->show();
}

QWidget* ActivityInspector::placeholder()
{
    auto* empty = new QWidget(this);
    auto* stack = new QVBoxLayout(empty);
    stack->setSpacing(9);
    // The stretches above and below centre the symbol and texts vertically.
    stack->addStretch(1);
    stack->addWidget(new SymbolImage(QStringLiteral("sidebar.right"), 26, SymbolWeight::light,
                         Palette::labelTertiary, empty),
        0, Qt::AlignHCenter);
    stack->addWidget(
        new TextLabel(QStringLiteral("Select a run"), kitFont(15, QFont::Medium), Palette::label, empty), 0,
        Qt::AlignHCenter);
    auto* message = new TextLabel(QStringLiteral("Details, actions and a log preview appear here."),
        kitFont(13), Palette::labelSecondary, empty);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignHCenter);
    // The fixed width makes the message wrap into short centred lines.
    message->setFixedWidth(180);
    stack->addWidget(message, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    return empty;
}

QWidget* ActivityInspector::header(const BackupRunRecord& record)
{
    auto* header = new QWidget;
    auto* stack = new QVBoxLayout(header);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->addWidget(new StatusChip(ActivityPresentation::chipLabel(record),
        PaletteColor(ActivityRowPresentation::resultColor(record.result)), std::nullopt, false, header));
    top->addStretch(1);
    // Created empty and filled by showAge just below; later ages come through the agesChanged
    // connection.
    m_age = new TextLabel({}, kitFont(12), Palette::labelTertiary, header);
    top->addWidget(m_age);
    showAge();
    stack->addLayout(top);
    stack->addWidget(new ElidedLabel(
        record.jobName, kitFont(16, QFont::DemiBold), Palette::label, Qt::ElideRight, header));
    auto* destination = new QHBoxLayout;
    destination->setSpacing(4);
    destination->addWidget(new TextLabel(
        ActivityRowPresentation::routeArrow(record), kitFont(13), Palette::labelTertiary, header));
    destination->addWidget(
        new ElidedLabel(record.destinationName, kitFont(13), Palette::labelSecondary, Qt::ElideRight, header),
        1);
    stack->addLayout(destination);
    stack->addWidget(new PathLabel(record.destinationPath, kitFont(12), Palette::labelSecondary, header));
    return header;
}

void ActivityInspector::showAge()
{
    // m_age is null while the placeholder is shown. The age runs from startedAt to the board's
    // moment rather than the clock, so all ages advance together.
    if (m_age && m_record)
        m_age->setText(Format::age(m_record->startedAt, m_status.moment()));
}

QWidget* ActivityInspector::details(const BackupRunRecord& record)
{
    auto* grid = new QWidget;
    auto* stack = new QVBoxLayout(grid);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);
    const auto meta = [&](const QString& label, const QString& value) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* name = new TextLabel(label, kitFont(12), Palette::labelTertiary, grid);
        // A fixed scaled width for every name aligns the values in one column.
        name->setFixedWidth(scaledLength(66));
        auto* text = new TextLabel(value, kitFont(13), Palette::label, grid);
        text->setWordWrap(true);
        // The tooltip repeats the value, which helps where it wraps.
        text->setToolTip(value);
        row->addWidget(name, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        stack->addLayout(row);
    };
    meta(QStringLiteral("Started"), Format::mediumDateTime(record.startedAt));
    // Ended and Duration appear only for finished runs; dereferencing durationText relies on it
    // yielding a value whenever endedAt is set.
    if (record.endedAt) {
        meta(QStringLiteral("Ended"), Format::mediumDateTime(*record.endedAt));
        meta(QStringLiteral("Duration"), *ActivityPresentation::durationText(record));
    }
    meta(QStringLiteral("Trigger"), ActivityPresentation::triggerLabel(record.trigger));
    meta(QStringLiteral("Mode"), modeLabel(record.mode));
    meta(QStringLiteral("Transferred"), ActivityPresentation::byteCountText(record.bytesTransferred));
    meta(QStringLiteral("Files"), ActivityPresentation::fileSummary(record));
    if (record.logTruncated)
        stack->addWidget(new TextLabel(
            QStringLiteral("The saved log was truncated at 2 MB."), kitFont(12), Palette::warning, grid));
    return grid;
}

QWidget* ActivityInspector::errorBox(const QString& error, RunResult result)
{
    return new ErrorBox(error, result);
}

QWidget* ActivityInspector::actions(const BackupRunRecord& record)
{
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Enabled only when the record has a log path; pressing it triggers the commands' showLog
    // action, which setRecord has already aimed at this run.
    m_openLog = new MVButton(
        QStringLiteral("Open Log"), QStringLiteral("doc.text.magnifyingglass"), MVButtonKind::secondary,
        record.logPath.has_value(), false, [this] { m_commands.showLog.trigger(); }, bar);
    row->addWidget(m_openLog);
    row->addWidget(new IconButton(
        QStringLiteral("arrow.clockwise"), QStringLiteral("Run this job again"), false, std::nullopt, 26,
        [this] { m_commands.runAgain.trigger(); }, bar));
    // The menu's entries come from fillMenu, so they match the ones fillMenu offers to other
    // callers.
    m_more = new MenuButton(
        QStringLiteral("ellipsis"), QStringLiteral("More"), 26, [this](QMenu& menu) { fillMenu(menu); }, bar);
    row->addWidget(m_more);
    row->addStretch(1);
    return bar;
}

QWidget* ActivityInspector::logPreview()
{
    auto* preview = new QWidget;
    auto* stack = new QVBoxLayout(preview);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);
    stack->addWidget(new TextLabel(QStringLiteral("LOG PREVIEW"), tracked(kitFont(11, QFont::DemiBold), 0.6),
        Palette::labelTertiary, preview));
    // An empty tail uses the dimmer tertiary colour, which covers both noLogText and the blank
    // text shown during a read.
    const bool empty = m_logTail.isEmpty();
    m_preview
        = new PlainTextBox(monospacedFont(11), empty ? Palette::labelTertiary : Palette::labelSecondary);
    // Nothing is said of the log while it is being read.
    m_preview->setPlainText(m_readingTail ? QString() : empty ? noLogText : m_logTail);
    m_preview->setAccessibleName(QStringLiteral("Log preview"));
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_preview->document()->setDocumentMargin(0);
    // As tall as its lines, up to the well's limit; the rest scrolls.
    const int lines = m_preview->document()->blockCount();
    // Each line adds the font's line spacing, plus 4 pixels. At a spacing of 14, 5 lines give 74
    // pixels and 20 lines give 284, capped at 170; a blank preview still has one block.
    m_preview->setFixedHeight(std::min(previewHeight, lines * m_preview->fontMetrics().lineSpacing() + 4));
    auto* well = new WellSurface(7, preview);
    auto* inWell = new QVBoxLayout(well);
    inWell->setContentsMargins(8, 8, 8, 8);
    inWell->addWidget(m_preview);
    stack->addWidget(well);
    return preview;
}

} // namespace mv
