/*
 * Assembles the restore page from an empty-state card, a backup picker, a progress card, a browser
 * and two note cards stacked in one layout. The cards are added once, and refresh() only switches
 * which are visible. The section owns a RestoreSectionModel whose signals drive the refreshes, the
 * browser's entries and selection, the conflict sheet and the error alert. Configuration changes
 * and restore progress changes also trigger refreshes. At most one sheet and one alert are open at
 * a time; each is tracked by a QPointer and replaced when the model's prompt or message changes.
 */
#include "ui/restore/RestoreSection.h"

#include "model/ConfigurationStore.h"
#include "ui/kit/CardSurface.h"
#include "ui/kit/Confirmation.h"
#include "ui/kit/EmptyStateView.h"
#include "ui/models/restore/RestoreProgressModel.h"
#include "ui/models/restore/RestoreTexts.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/ViewContext.h"
#include "ui/restore/BackupBrowserCard.h"
#include "ui/restore/BackupPickerCard.h"
#include "ui/restore/ConflictSheet.h"
#include "ui/restore/GoogleDriveLink.h"
#include "ui/restore/RestoreNoteCard.h"
#include "ui/restore/RestoreProgressCard.h"

#include <QMessageBox>
#include <QVBoxLayout>

namespace mv {

RestoreSection::RestoreSection(ViewContext& context, Prompts& prompts, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_model(context)
{
    // The empty state's button asks for navigation to the new-job page.
    m_empty = cardSurface(
        new EmptyStateView(QStringLiteral("arrow.uturn.backward.circle"),
            QStringLiteral("No backups to restore from"),
            QStringLiteral("Create a backup job first. Restore becomes available as soon as a "
                           "destination has content."),
            QStringLiteral("Add Backup"),
            [&context] {
                context.requests.requestNavigation({ NavigationRequest::Target::newJob, std::nullopt });
            }),
        10);
    m_picker = new BackupPickerCard(m_model, prompts, this);
    m_progress = new RestoreProgressCard(context.restores, this);
    m_browser = new BackupBrowserCard(m_model, prompts, this);
    m_driveNote = RestoreNoteCard::googleDrive([&prompts] { openGoogleDrive(prompts); }, this);
    m_sshNote = RestoreNoteCard::ssh(this);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);
    // The casts give the initializer list one element type.
    for (QWidget* card : { m_empty, static_cast<QWidget*>(m_picker), static_cast<QWidget*>(m_progress),
             static_cast<QWidget*>(m_browser), static_cast<QWidget*>(m_driveNote),
             static_cast<QWidget*>(m_sshNote) })
        page->addWidget(card);
    // The final stretch keeps the cards at the top of the page.
    page->addStretch(1);

    connect(&m_model, &RestoreSectionModel::changed, this, [this] { refresh(); });
    connect(&m_model, &RestoreSectionModel::entriesChanged, m_browser, &BackupBrowserCard::refreshEntries);
    connect(
        &m_model, &RestoreSectionModel::selectionChanged, m_browser, &BackupBrowserCard::refreshSelection);
    connect(&m_model, &RestoreSectionModel::scanningChanged, this, [this] { m_browser->refresh(); });
    connect(&m_model, &RestoreSectionModel::conflictPromptChanged, this, [this] { showConflictPrompt(); });
    connect(&m_model, &RestoreSectionModel::errorMessageChanged, this, [this] { showErrorMessage(); });
    // Edits to jobs elsewhere show at once.
    connect(&context.configuration, &ConfigurationStore::changed, this, [this] { refresh(); });
    // At once rather than coalesced, so the card's buttons always match the restore's phase.
    connect(&context.restores, &RestoreProgressModel::changed, this, [this] { refreshProgress(); });
    refresh();
}

void RestoreSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The model is told each time the section is shown, after the base class has handled the
    // event.
    m_model.appear();
}

void RestoreSection::refresh()
{
    // With no jobs only the empty state is shown; refreshProgress hides the progress card in that
    // case too.
    const bool anyJob = !m_context.configuration.config().jobs.isEmpty();
    const std::optional<BackupDestination> destination = m_model.destination();
    const bool drive = destination && destination->kind == DestinationKind::googleDrive;
    const bool ssh = destination && destination->kind == DestinationKind::ssh;
    m_empty->setVisible(!anyJob);
    m_picker->setVisible(anyJob);
    // Browsing is not offered for Google Drive or SSH destinations; a note card takes the
    // browser's place.
    m_browser->setVisible(anyJob && !drive && !ssh);
    m_driveNote->setVisible(anyJob && drive);
    m_sshNote->setVisible(anyJob && ssh);
    if (anyJob) {
        m_picker->refresh();
        m_browser->refresh();
    }
    refreshProgress();
    // lineChanged is emitted only when the line actually differs, so an unchanged line sends no
    // signal.
    if (std::optional<QString> line = RestoreTexts::sectionLine(destination, m_model.isVersioned());
        line != m_line) {
        m_line = std::move(line);
        Q_EMIT lineChanged(m_line);
    }
}

void RestoreSection::refreshProgress()
{
    const std::optional<RestoreProgressState>& restore = m_context.restores.restore();
    // The card is hidden when there is no restore, and also when no jobs remain.
    m_progress->setVisible(restore && !m_context.configuration.config().jobs.isEmpty());
    if (restore)
        m_progress->present(*restore);
}

void RestoreSection::showConflictPrompt()
{
    if (m_sheet) {
        // Closing a dialog calls reject, which makes the old sheet answer cancel; disconnecting
        // first keeps that cancel from reaching the model.
        m_sheet->disconnect(this);
        m_sheet->close();
    }
    const std::optional<ConflictPrompt>& prompt = m_model.conflictPrompt();
    if (!prompt)
        return;
    auto* sheet = new ConflictSheet(*prompt, window());
    // The sheet deletes itself once closed, and m_sheet then turns null.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &ConflictSheet::answered, this,
        [this](ConflictAnswer answer) { m_model.answerConflict(answer); });
    m_sheet = sheet;
    // open() shows the sheet window-modal and returns at once; the answer arrives later through
    // answered.
    sheet->open();
}

void RestoreSection::showErrorMessage()
{
    if (m_alert) {
        // Disconnecting first keeps the old alert's finished signal from dismissing the new
        // message.
        m_alert->disconnect(this);
        m_alert->close();
    }
    const std::optional<QString>& message = m_model.errorMessage();
    if (!message)
        return;
    const QString title = QStringLiteral("Restore cannot start");
    m_alert = showAlert(window(), { .title = title, .text = title, .informativeText = *message });
    // However the alert ends, the message is gone.
    connect(m_alert, &QMessageBox::finished, this, [this] { m_model.dismissError(); });
}

} // namespace mv
