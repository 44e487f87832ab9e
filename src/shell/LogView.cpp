/*
 * A dialog showing the log of one backup run, with buttons to copy it, export it and, when the
 * record names a log file, reveal that file. The constructor builds the header, an optional
 * truncation notice and the text box from the run record. The text itself is read through
 * RunLogText::readMasked on each showing and placed in the box when that read answers. Copy and
 * export use the text as last read into m_text, not the file on disk.
 */
#include "shell/LogView.h"

#include "model/Format.h"
#include "platform/WhenFinished.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PlainTextBox.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/kit/WellSurface.h"
#include "ui/models/shared/ExportFile.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/RunLogText.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <optional>

namespace mv {

namespace {

QString placeholder()
{
    return QStringLiteral("No log was kept for this run.");
}

} // namespace

LogView::LogView(BackupRunRecord record, ProgramRequests& requests, Prompts& prompts, QWidget* parent)
    : QDialog(parent)
    , m_record(std::move(record))
    , m_requests(requests)
    , m_prompts(prompts)
{
    setWindowTitle(m_record.jobName);
    setMinimumSize(620, 460);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);
    layout->addWidget(makeHeader());
    // No fuller copy is kept anywhere; the log itself says where its gap begins.
    if (m_record.logTruncated) {
        layout->addWidget(new TextLabel(
            QStringLiteral("The log reached its limit of 2 MB, so some of its later lines were left out."),
            kitFont(13), Palette::warning, this));
    }

    m_box = new PlainTextBox(monospacedFont(13), Palette::labelSecondary, this);
    m_box->setObjectName(QStringLiteral("logText"));
    m_box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // long lines wrap
    m_box->document()->setDocumentMargin(10);
    // With a log to read the box stays empty until the text arrives.
    if (!m_record.logPath)
        m_box->setPlainText(placeholder());
    auto* well = new WellSurface(8, this);
    auto* fill = new QVBoxLayout(well);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_box);
    layout->addWidget(well, 1);
    // Resizing after the layout is built opens the window at this size rather than at the layout's
    // size hint.
    resize(620, 460);
}

QString LogView::exportName(const QString& jobName)
{
    // Only spaces are replaced: a job named "Photos Home" gives Marrowvale-Photos-Home.log, and
    // other characters stay as they are.
    return QStringLiteral("Marrowvale-") + QString(jobName).replace(QLatin1Char(' '), QLatin1Char('-'))
        + QStringLiteral(".log");
}

void LogView::copyLog()
{
    m_prompts.copyText(m_text);
}

void LogView::exportLog()
{
    const SavePanelRequest request { exportName(m_record.jobName), QStringLiteral("Plain text (*.log *.txt)"),
        QStringLiteral("log"), QString() };
    // The path can arrive after the dialog is gone, so the callback holds a QPointer and stops
    // once it is null.
    m_prompts.askSavePath(this, request, [view = QPointer(this)](const QString& path) {
        if (!view)
            return;
        // Written on a worker; a failure is told even once this window is closed.
        whenFinished(ExportFile::write(path, view->m_text.toUtf8()), &view->m_requests,
            [requests = &view->m_requests](QFuture<std::expected<void, QString>> written) {
                // The callback captures the requests object, not the view, so it can still set the
                // banner after the dialog is destroyed. The text was converted to UTF-8 before the
                // write began.
                if (const std::expected<void, QString> result = written.result(); !result)
                    requests->setBanner(QStringLiteral("The log could not be exported: ") + result.error());
            });
    });
}

void LogView::reveal()
{
    if (m_record.logPath)
        m_prompts.reveal(*m_record.logPath);
}

void LogView::showEvent(QShowEvent* event)
{
    // Loading on every show picks up lines written to the log since the dialog was last open.
    load();
    QDialog::showEvent(event);
}

QWidget* LogView::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new ElidedLabel(
        m_record.jobName, kitFont(16, QFont::DemiBold), Palette::label, Qt::ElideRight, header));
    titles->addWidget(new ElidedLabel(
        m_record.destinationName + QStringLiteral(" \u00b7 ") + Format::mediumDateTime(m_record.startedAt),
        kitFont(13), Palette::labelSecondary, Qt::ElideRight, header));
    row->addLayout(titles, 1);
    row->addWidget(new MVButton(
        QStringLiteral("Copy Log"), QStringLiteral("doc.on.doc"), MVButtonKind::secondary, true, false,
        [this] { copyLog(); }, header));
    row->addWidget(new MVButton(
        QStringLiteral("Export\u2026"), QStringLiteral("square.and.arrow.up"), MVButtonKind::secondary, true,
        false, [this] { exportLog(); }, header));
    // The button appears only with a log file, matching reveal, which does nothing without one.
    if (m_record.logPath) {
        row->addWidget(new MVButton(
            QStringLiteral("Reveal"), QStringLiteral("folder"), MVButtonKind::secondary, true, false,
            [this] { reveal(); }, header));
    }
    return header;
}

void LogView::load()
{
    if (!m_record.logPath)
        return;
    // The incremented counter is captured by the callback and compared with m_reads when the read
    // answers.
    const quint64 read = ++m_reads;
    whenFinished(
        RunLogText::readMasked(*m_record.logPath), this, [this, read](QFuture<std::optional<QString>> done) {
            // An earlier showing's read that answers late never replaces a newer one.
            if (read != m_reads)
                return;
            // A failed read (an empty optional) and an empty log both leave m_text empty and show
            // the placeholder, so Copy then copies an empty string.
            m_text = done.result().value_or(QString());
            m_box->setPlainText(m_text.isEmpty() ? placeholder() : m_text);
        });
}

} // namespace mv
