/*
 * Builds the panel card for one backup job and keeps it current. It has a header (folder tile,
 * name, status chip, source path), a list of destination rows, and a footer with the last-run age
 * and a run button. Configuration, status and run signals about this job all feed one coalesced
 * refresh, which rereads the job by its ID and redraws every part; age ticks redraw only the
 * footer text. Destination rows are reused by destination ID across refreshes. Clicks and the
 * context menu go through the job's shared commands.
 */
#include "shell/JobCard.h"

#include "model/ConfigurationStore.h"
#include "shell/DestinationStatusRow.h"
#include "shell/FolderTile.h"
#include "ui/kit/AccentTextButton.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/MenuPopup.h"
#include "ui/kit/PathLabel.h"
#include "ui/kit/StatusChip.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/panel/JobCardPresentation.h"
#include "ui/models/shared/ActiveRunsModel.h"
#include "ui/models/shared/StatusBoard.h"
#include "ui/models/shared/ViewContext.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

namespace mv {

namespace P = JobCardPresentation;

// Requests made to m_refresh are folded together, so a burst of signals leads to a single call of
// refresh.
JobCard::JobCard(ViewContext& context, const QUuid& jobID, QWidget* parent)
    : CardSurface(10, false, std::nullopt, parent)
    , m_context(context)
    , m_jobID(jobID)
    , m_commands(context, { jobID, std::nullopt })
    , m_refresh(this, [this] { refresh(); })
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    m_destinations = new QWidget(this);
    auto* destinations = new QVBoxLayout(m_destinations);
    destinations->setContentsMargins(12, 0, 12, 9);
    destinations->setSpacing(4);
    // The reveal button is added first and stays last in the list, since showDestinations inserts
    // every row just above it. Once pressed, the card shows all destinations for the rest of its
    // life.
    m_more = new AccentTextButton({}, 18, [this] {
        m_showAllDestinations = true;
        refresh();
    });
    destinations->addWidget(m_more, 0, Qt::AlignLeft);
    layout->addWidget(m_destinations);
    layout->addWidget(new Hairline(Qt::Horizontal, HairlineWeight::half, 0, this));
    layout->addWidget(buildFooter());

    setAttribute(Qt::WA_Hover);
    const auto request = [this] { m_refresh.request(); };
    // The parameter is auto because both status signals connect to this lambda. Only signals about
    // this card's job request a refresh.
    const auto requestForThisJob = [this](const auto& jobID) {
        if (jobID == m_jobID)
            m_refresh.request();
    };
    const auto requestForARunOfThisJob = [this](const RunKey& key) {
        if (key.jobID == m_jobID)
            m_refresh.request();
    };
    connect(&m_context.configuration, &ConfigurationStore::changed, this, request);
    connect(&m_context.status, &StatusBoard::jobStatusChanged, this, requestForThisJob);
    connect(&m_context.status, &StatusBoard::destinationStatusChanged, this, requestForThisJob);
    // Age ticks go straight to showAge rather than through refresh, since only the last-run text
    // depends on the clock.
    connect(&m_context.status, &StatusBoard::agesChanged, this, &JobCard::showAge);
    // Whether one of the job's runs is under way; its figures show elsewhere.
    connect(&m_context.runs, &ActiveRunsModel::runAdded, this, requestForARunOfThisJob);
    connect(&m_context.runs, &ActiveRunsModel::runStateChanged, this, requestForARunOfThisJob);
    connect(&m_context.runs, &ActiveRunsModel::runRemoved, this, requestForARunOfThisJob);
    // A direct first refresh fills the card before it is shown instead of waiting for a signal.
    refresh();
}

QWidget* JobCard::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 10, 12, 8);
    row->setSpacing(9);
    // refresh replaces this symbol and tint with the job's own.
    m_tile = new FolderTile(QStringLiteral("folder.fill"), Palette::accent, header);
    row->addWidget(m_tile, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    m_name = new ElidedLabel({}, kitFont(15, QFont::DemiBold), Palette::label, Qt::ElideRight, header);
    m_chip = new StatusChip({}, Palette::idle, std::nullopt, false, header);
    title->addWidget(m_name, 0, Qt::AlignVCenter);
    title->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    title->addWidget(m_chip, 0, Qt::AlignVCenter);
    texts->addLayout(title);
    m_path = new PathLabel({}, kitFont(13), Palette::labelSecondary, header);
    texts->addWidget(m_path);
    // Stretch 1 gives the text column all the width the tile does not use.
    row->addLayout(texts, 1);
    return header;
}

QWidget* JobCard::buildFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(8);
    m_lastRun = new TextLabel({}, kitFont(12), Palette::labelTertiary, footer);
    // The button starts with the not-busy title and symbol, and refresh switches them while a run
    // of this job is under way. A click goes through the same run command the context menu uses.
    m_runButton = new MVButton(
        P::runTitle(false), P::runSymbol(false), MVButtonKind::secondary, true, false,
        [this] { m_commands.run.trigger(); }, footer);
    row->addWidget(m_lastRun, 0, Qt::AlignVCenter);
    row->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(m_runButton, 0, Qt::AlignVCenter);
    return footer;
}

void JobCard::refresh()
{
    m_job = m_context.configuration.job(m_jobID);
    // Once the job is gone from the configuration, the card keeps what it last showed. m_job is
    // then empty, so showAge stops updating too.
    if (!m_job)
        return;
    const BackupJob& job = *m_job;
    const DestinationDisplayStatus status = m_context.status.jobStatus(job.id);
    // Busy comes from the active runs model, not the status board, so the button follows runs as
    // they start and finish.
    const bool busy = P::isBusy(job, m_context.runs.rows());

    m_tile->setLook(P::folderSymbol(job), P::folderTint(status.kind));
    m_name->setText(job.name);
    m_chip->setStatus(status.text(), status.color(), std::nullopt, status.pulsing());
    m_path->setPath(job.source.path);
    showDestinations(job);
    showAge();

    m_runButton->setTitle(P::runTitle(busy));
    m_runButton->setSymbol(P::runSymbol(busy));
    m_runButton->setBusy(busy);
    m_runButton->setEnabled(job.isEnabled);
    m_runButton->setToolTip(P::runHelp(job));
    setAccessibleName(P::accessibleName(job, status));
}

void JobCard::showAge()
{
    if (m_job)
        m_lastRun->setText(P::lastRunText(*m_job, m_context.status.moment()));
}

void JobCard::showDestinations(const BackupJob& job)
{
    auto* layout = static_cast<QVBoxLayout*>(m_destinations->layout());
    // Only the destinations the presentation shows by default, unless the user has revealed them
    // all.
    const QList<BackupDestination> visible = P::visibleDestinations(job, m_showAllDestinations);
    QHash<QUuid, DestinationStatusRow*> kept;
    for (const BackupDestination& destination : visible) {
        // take removes the row from m_rows. Whatever is still in m_rows after the loop belongs to
        // destinations no longer shown and is deleted below.
        DestinationStatusRow* row = m_rows.take(destination.id);
        if (row)
            row->refresh(job, destination);
        else
            row = new DestinationStatusRow(m_context.status, job, destination, m_destinations);
        kept.insert(destination.id, row);
        // Rows stand in configuration order, above the button that reveals the rest.
        layout->removeWidget(row);
        layout->insertWidget(layout->indexOf(m_more), row);
    }
    qDeleteAll(m_rows);
    m_rows = kept;

    const std::optional<QString> more = P::moreDestinationsText(job, m_showAllDestinations);
    m_more->setText(more.value_or(QString()));
    m_more->setAccessibleName(more.value_or(QString()));
    m_more->setVisible(more.has_value());
    // Without destinations the list keeps no bottom padding of its own.
    m_destinations->setVisible(!visible.isEmpty());
}

QList<DestinationStatusRow*> JobCard::destinationRows() const
{
    QList<DestinationStatusRow*> rows;
    const auto* layout = m_destinations->layout();
    // Walking the layout rather than m_rows gives the rows in display order; the cast skips the
    // reveal button.
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* row = qobject_cast<DestinationStatusRow*>(layout->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

void JobCard::fillContextMenu(QMenu& menu)
{
    menu.addAction(&m_commands.openInDashboard);
    menu.addAction(&m_commands.run);
    menu.addSeparator();
    menu.addAction(&m_commands.duplicate);
    menu.addAction(&m_commands.toggle);
    menu.addSeparator();
    menu.addAction(&m_commands.remove);
}

void JobCard::enterEvent(QEnterEvent* event)
{
    setHighlighted(true);
    CardSurface::enterEvent(event);
}

void JobCard::leaveEvent(QEvent* event)
{
    setHighlighted(false);
    CardSurface::leaveEvent(event);
}

void JobCard::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms a click. Accepting the press makes the release come to this card as
    // well.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void JobCard::mouseReleaseEvent(QMouseEvent* event)
{
    // It counts as a click only if the release is also the left button and lands inside the card,
    // so pressing and dragging out cancels it.
    const bool click
        = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        m_commands.openInDashboard.trigger();
    event->accept();
}

void JobCard::contextMenuEvent(QContextMenuEvent* event)
{
    // The right-click menu is filled by the same public method, so both give the same menu.
    popUpMenu(*this, event->globalPos(), [this](QMenu& menu) { fillContextMenu(menu); });
    event->accept();
}

} // namespace mv
