/*
 * Shows one destination of one job as a row: a kind badge, a name with kind, mode and status
 * chips, the path, a line of facts, an error line up to two lines high, and an actions menu.
 * setDestination stores the job and destination and redraws their fixed texts, then calls
 * showStatus. showStatus reads the status board for this pair, colours the badge and chip, calls
 * showFacts, and sets the error line and accessible name. Status board signals call showStatus
 * only for a matching job and destination, and showFacts on any age change. The menu button's
 * callback fills the menu from the shared commands and m_place, whose action depends on the
 * destination's kind.
 */
#include "ui/dashboard/DestinationDetailRow.h"

#include "model/EffectiveValues.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/MenuButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PathLabel.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/StatusChip.h"
#include "ui/kit/SymbolBadge.h"
#include "ui/kit/TagChip.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/dashboard/ConnectionTest.h"
#include "ui/models/dashboard/DashboardTexts.h"
#include "ui/models/dashboard/DestinationDetailPresentation.h"
#include "ui/models/shared/DestinationRowPresentation.h"
#include "ui/models/shared/EnumerationPresentation.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/StatusBoard.h"
#include "ui/models/shared/ViewContext.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace mv {

namespace {

// ssh destinations get a connection test; every other kind opens in the file manager. The text and
// the object name below follow the same split.
QString placeText(DestinationKind kind)
{
    return kind == DestinationKind::ssh ? QStringLiteral("Test Connection")
                                        : QStringLiteral("Show in File Manager");
}

QString placeName(DestinationKind kind)
{
    return kind == DestinationKind::ssh ? QStringLiteral("testConnection")
                                        : QStringLiteral("showDestinationFolder");
}

} // namespace

DestinationDetailRow::DestinationDetailRow(ViewContext& context, Prompts& prompts, const BackupJob& job,
    const BackupDestination& destination, std::function<void(const BackupJob&)> openEditor, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_prompts(prompts)
    , m_job(job)
    , m_destination(destination)
    , m_commands(context, { job.id, destination.id }, std::move(openEditor))
    , m_tile(new SymbolBadge(SymbolBadge::Shape::roundedSquare, 32, 16, SymbolWeight::regular, this))
    , m_name(new ElidedLabel({}, kitFont(15, QFont::DemiBold), Palette::label, Qt::ElideRight, this))
    , m_kind(new TagChip({}, std::nullopt, Palette::labelSecondary, this))
    , m_mode(new TagChip({}, std::nullopt, Palette::labelSecondary, this))
    , m_status(new StatusChip({}, Palette::idle, std::nullopt, false, this))
    , m_path(new PathLabel({}, kitFont(13), Palette::labelSecondary, this))
    , m_facts(new QHBoxLayout)
    , m_error(new TextLabel({}, kitFont(12), Palette::danger, this))
{
    // The kind is read when the action fires, not when it is connected, so a later setDestination
    // with another kind changes what it does.
    connect(&m_place, &QAction::triggered, this, [this] {
        if (m_destination.kind == DestinationKind::ssh)
            testConnection();
        else
            showInFileManager();
    });

    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(7);
    titleLine->addWidget(m_name);
    titleLine->addWidget(m_kind);
    titleLine->addWidget(m_mode);
    titleLine->addWidget(m_status);
    titleLine->addStretch(1);

    m_facts->setSpacing(8);
    m_error->setWordWrap(true);
    // The height is capped at two lines: with 15 px line spacing a wrapped message gets at most 30
    // px.
    m_error->setMaximumHeight(m_error->fontMetrics().lineSpacing() * 2);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addLayout(titleLine);
    texts->addWidget(m_path);
    texts->addLayout(m_facts);
    texts->addWidget(m_error);

    m_menu = new MenuButton(
        QStringLiteral("ellipsis.circle"), QStringLiteral("Actions"), 24,
        [this](QMenu& menu) { fillMenu(menu); }, this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(m_tile, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addSpacing(4);
    row->addWidget(m_menu, 0, Qt::AlignTop);

    connect(&context.status, &StatusBoard::destinationStatusChanged, this,
        [this](const QUuid& jobID, const QUuid& destinationID) {
            // The board reports changes for every pair, and only this row's job and destination
            // redraw.
            if (jobID == m_job.id && destinationID == m_destination.id)
                showStatus();
        });
    // Age changes touch only the facts, which depend on the board's moment.
    connect(&context.status, &StatusBoard::agesChanged, this, &DestinationDetailRow::showFacts);
    // Fills every text from the values just stored, so the row is complete before it is first
    // shown.
    setDestination(job, destination);
}

void DestinationDetailRow::setDestination(const BackupJob& job, const BackupDestination& destination)
{
    m_job = job;
    m_destination = destination;
    m_place.setText(placeText(destination.kind));
    m_place.setObjectName(placeName(destination.kind));
    m_name->setText(destination.name);
    m_kind->setText(kindTitle(destination.kind));
    m_mode->setText(modeLabel(effectiveMode(job, destination)));
    m_path->setPath(destination.displayPath());
    showStatus();
}

// The facts and the error line read the status and the time, so they are told with it.
void DestinationDetailRow::showStatus()
{
    const DestinationDisplayStatus status = m_context.status.destinationStatus(m_job.id, m_destination.id);
    // The badge takes its symbol from the kind and its colour from the status.
    m_tile->setSymbol(DestinationRowPresentation::kindSymbol(m_destination.kind), status.color(), false);
    m_status->setStatus(status.text(), status.color(), std::nullopt, status.pulsing());

    showFacts();

    const std::optional<QString> error = DestinationDetailPresentation::errorLine(m_destination, status.kind);
    m_error->setText(error.value_or(QString()));
    // With no error the label is hidden, so it takes no space in the layout.
    m_error->setVisible(error.has_value());
    setAccessibleName(DestinationRowPresentation::accessibleName(m_destination, status));
}

void DestinationDetailRow::showFacts()
{
    const QStringList facts
        = DestinationDetailPresentation::factsLine(m_job, m_destination, m_context.status.moment());
    // An unchanged list skips the rebuild, except on the first call when the layout is still
    // empty. Afterwards the stretch keeps the count above zero even for an empty list.
    if (facts == m_factsShown && m_facts->count() > 0)
        return;
    m_factsShown = facts;
    // Removes the labels and the trailing stretch. Each item's widget is deleted (none for the
    // stretch), then the item itself.
    while (QLayoutItem* item = m_facts->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& fact : facts)
        m_facts->addWidget(new TextLabel(fact, kitFont(12), Palette::labelTertiary, this));
    // The stretch after the labels keeps them packed to the left.
    m_facts->addStretch(1);
}

void DestinationDetailRow::fillMenu(QMenu& menu)
{
    menu.addAction(&m_commands.run);
    menu.addAction(&m_commands.edit);
    menu.addAction(&m_place);
    menu.addAction(&m_commands.showHistory);
}

void DestinationDetailRow::testConnection()
{
    // The requests object is passed as a guarded pointer, which reads as null if that object is
    // deleted meanwhile.
    QCoro::Task<> started
        = ConnectionTest::toBanner(QPointer<ProgramRequests>(&m_context.requests), m_destination);
}

void DestinationDetailRow::showInFileManager()
{
    // The folder itself, opened, not selected in its parent.
    m_prompts.openUrl(QUrl::fromLocalFile(m_destination.path));
}

} // namespace mv
