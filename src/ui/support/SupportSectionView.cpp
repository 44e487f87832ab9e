/*
 * Builds the dashboard's Support page and runs its actions. The constructor wires the action bar's
 * four callbacks, the setup card's button and the diagnostics card's two shortcuts to methods
 * here, lays out the cards, the troubleshooting list and the privacy note, and sends each new
 * report to the diagnostics card when the report model signals a change. The first paint queues
 * the report's first refresh. Copy, save and the rsync check await the report model, check through
 * a QPointer that the page still exists after the wait, then tell the result in one shared alert.
 */
#include "ui/support/SupportSectionView.h"

#include "model/AppPaths.h"
#include "model/ConfigurationStore.h"
#include "model/FileSystemError.h"
#include "platform/Clock.h"
#include "platform/WhenFinished.h"
#include "platform/WorkerPool.h"
#include "ui/kit/CardSurface.h"
#include "ui/kit/Confirmation.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/SectionHeader.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/dashboard/DashboardModel.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/ViewContext.h"
#include "ui/models/support/HelpItem.h"
#include "ui/models/support/SupportTexts.h"
#include "ui/support/HelpDisclosure.h"
#include "ui/support/SetupGuideCard.h"
#include "ui/support/SupportActionBar.h"
#include "ui/support/SystemDiagnosticsCard.h"

#include <QDir>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

namespace mv {

SupportSectionView::SupportSectionView(
    ViewContext& context, DashboardModel& ui, Clock& clock, Prompts& prompts, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_ui(ui)
    , m_clock(clock)
    , m_prompts(prompts)
    , m_report(context, clock)
    , m_actionBar(new SupportActionBar({ [this] { copyReport(); }, [this] { saveReport(); },
                                           [this] { checkRsync(); }, [this] { revealLogs(); } },
          this))
    , m_setupCard(new SetupGuideCard(
          [this] {
              // Asked once the click is over: answering it may leave this section.
              QMetaObject::invokeMethod(
                  &m_context.requests,
                  [requests = &m_context.requests] {
                      // The call is queued on the requests object and captures only it, not this
                      // page, so it still runs if the page is gone by then.
                      requests->requestNavigation({ NavigationRequest::Target::newJob, std::nullopt });
                  },
                  Qt::QueuedConnection);
          },
          this))
    , m_systemCard(new SystemDiagnosticsCard([this] { showSection(DashboardSection::settings); },
          [this] { showSection(DashboardSection::activity); }, this))
{
    // Both cards have stretch 1, so they split the row into equal halves.
    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    cards->addWidget(m_setupCard, 1);
    cards->addWidget(m_systemCard, 1);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);
    page->addWidget(m_actionBar);
    page->addLayout(cards);
    page->addWidget(troubleshooting());
    page->addWidget(privacyNote());
    page->addStretch(1);

    // Every change of the report model redraws the diagnostics card through showReport.
    connect(&m_report, &SupportReportModel::reportChanged, this, &SupportSectionView::showReport);
}

void SupportSectionView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // The report is gathered once the page is on screen. Reading rsync's version starts a process, and
    // while the program forks every thread that touches memory waits: started with the page, it would hold
    // the page's first frame by tens of milliseconds.
    if (!m_gatheringAsked) {
        // The flag is set before queueing, so later repaints never queue another refresh; the
        // gathering is asked once for the page's lifetime.
        m_gatheringAsked = true;
        // Queued so the refresh starts after this paint has returned and the frame is out.
        QMetaObject::invokeMethod(
            this, [this] { m_report.refresh(); }, Qt::QueuedConnection);
    }
}

// One disclosure row per help item, with a hairline between rows and none after the last: three
// items give two hairlines. Each row starts open or closed from m_expanded, and the card is
// parented once it joins the section's layout.
QWidget* SupportSectionView::troubleshooting()
{
    const QList<HelpItem>& items = HelpItem::all();
    auto* card = new CardSurface(10, false, std::nullopt);
    auto* list = new QVBoxLayout(card);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The id is copied so each row's lambda keeps its own, independent of the items list.
        const QString id = items[i].id;
        auto* row = new HelpDisclosure(
            items[i], m_expanded.contains(id), [this, id] { toggle(id); }, card);
        // Kept so toggle can resync every row, not just the one clicked.
        m_helpRows << row;
        list->addWidget(row);
        if (i < items.size() - 1)
            list->addWidget(new Hairline(Qt::Horizontal, HairlineWeight::half, 14, card));
    }

    auto* section = new QWidget(this);
    m_troubleshootingHeader = new SectionHeader(
        QStringLiteral("Troubleshooting"), items.size(), std::nullopt, std::nullopt, nullptr, section);
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(m_troubleshootingHeader);
    stack->addWidget(card);
    return section;
}

QWidget* SupportSectionView::privacyNote()
{
    auto* note = new QWidget(this);
    auto* text
        = new TextLabel(QStringLiteral("The support report stays on this computer until you copy or save it. "
                                       "It contains versions and paths, never passwords or keyring items. "
                                       "Review it before sharing."),
            kitFont(12), Palette::labelTertiary, note);
    text->setWordWrap(true);
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(8);
    row->addWidget(new SymbolImage(QStringLiteral("lock.shield"), 13, SymbolWeight::regular,
                       Palette::labelTertiary, note),
        0, Qt::AlignTop);
    row->addWidget(text, 1, Qt::AlignTop);
    return note;
}

void SupportSectionView::toggle(const QString& id)
{
    // remove returns false when the id was not open, and then it is inserted: clicking "a" twice
    // opens then closes it. Several topics can be open at once.
    if (!m_expanded.remove(id))
        m_expanded.insert(id);
    // Every row is set from the set, so the rows always match m_expanded.
    for (HelpDisclosure* row : std::as_const(m_helpRows))
        row->setExpanded(m_expanded.contains(row->item().id));
}

void SupportSectionView::showReport()
{
    // Expects the model to hold a report when it signals a change; the clock is read at this
    // moment so the last backup is told relative to when it is shown.
    m_systemCard->showReport(*m_report.report(), m_clock.now());
}

void SupportSectionView::showSection(DashboardSection section)
{
    // Queued on the dashboard model and capturing only it, so the section switch runs after this
    // click handler has returned.
    QMetaObject::invokeMethod(
        &m_ui, [ui = &m_ui, section] { ui->setSection(section); }, Qt::QueuedConnection);
}

void SupportSectionView::confirm(const QString& text)
{
    // Set before the alert is shown, so confirmation() reports the sentence while it is on screen.
    m_confirmation = text;
    // One alert is reused: while it still exists its text is replaced and it is opened again, and
    // a second finished connection is never made.
    if (m_alert) {
        m_alert->setText(text);
        m_alert->open();
        return;
    }
    m_alert = showAlert(window(), { .text = text });
    // Closing the alert clears the sentence, which is how confirmation() goes back to empty.
    connect(m_alert, &QMessageBox::finished, this, [this] { m_confirmation.reset(); });
}

void SupportSectionView::copyReport()
{
    // Starts the coroutine and returns from the click; the copy happens once the report is read.
    QCoro::Task<> started = copyCurrentReport();
}

QCoro::Task<> SupportSectionView::copyCurrentReport()
{
    // Taken before the wait: the page may be destroyed while the report is read, and this must not
    // be used then.
    QPointer<SupportSectionView> self(this);
    auto reading = m_report.current();
    const SupportReport report = co_await reading;
    if (!self)
        co_return;
    m_prompts.copyText(report.text());
    confirm(QStringLiteral("The support report was copied to the clipboard."));
}

void SupportSectionView::saveReport()
{
    // The path callback holds only a QPointer, since the save panel may answer after the page is
    // gone; the file name is built from the current time.
    QPointer<SupportSectionView> self(this);
    const SavePanelRequest request { supportReportFileName(m_clock.now()),
        QStringLiteral("Plain text (*.txt)"), QStringLiteral("txt"),
        QStringLiteral("Save a read-only support report. It contains versions, paths and recent errors.") };
    m_prompts.askSavePath(window(), request, [self](const QString& path) {
        if (self)
            QCoro::Task<> started = self->writeReport(path);
    });
}

// The path is taken by value because a coroutine that suspends would otherwise hold a reference to
// the caller's string after it is gone.
QCoro::Task<> SupportSectionView::writeReport(QString path)
{
    QPointer<SupportSectionView> self(this);
    auto saving = m_report.save(path);
    const std::expected<void, QString> saved = co_await saving;
    if (!self)
        co_return;
    // Success names the path written; failure shows the error text the report model gave.
    confirm(saved ? QStringLiteral("Report saved to ") + path + QStringLiteral(".")
                  : QStringLiteral("The report could not be saved: ") + saved.error());
}

void SupportSectionView::checkRsync()
{
    QCoro::Task<> started = checkRsyncNow();
}

QCoro::Task<> SupportSectionView::checkRsyncNow()
{
    QPointer<SupportSectionView> self(this);
    auto gathering = m_report.gather();
    // The message is built and shown only if the page survived the gathering.
    const SupportReport report = co_await gathering;
    if (self)
        confirm(rsyncCheckMessage(report));
}

// Makes the support folder on a worker, then asks the file manager to show its Logs folder; the
// folder string is copied into both lambdas.
void SupportSectionView::revealLogs()
{
    const QString folder = m_context.configuration.supportFolder();
    // Made on a worker: the support folder may be on a disk slow to answer, which never holds the window.
    QFuture<void> making = WorkerPool::run([folder] {
        try {
            AppPaths::ensureDirectories(folder);
        } catch (const FileSystemError&) {
            // The file manager is asked all the same; it says itself that the folder is missing.
        }
    });
    whenFinished(making, this, [this, folder](const QFuture<void>&) {
        // cleanPath drops a trailing slash, so a folder "a/b/" becomes "a/b/Logs" with no doubled
        // separator.
        m_prompts.reveal(QDir::cleanPath(folder) + QStringLiteral("/Logs"));
    });
}

} // namespace mv
