/*
 * Edits the name and the source folder of a JobEditorModel's draft. The name field writes through
 * setName. Every changed signal of the model calls refresh, which copies the draft back into the
 * field and shows either the drop zone or the source card, depending on whether a source path is
 * set. Choosing a source opens a folder panel through Prompts, and the chosen path goes to the
 * model's setSource.
 */
#include "ui/editors/NameAndSourceSection.h"

#include "ui/editors/SourceCard.h"
#include "ui/editors/SourceDropZone.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/SectionHeader.h"
#include "ui/kit/TextField.h"
#include "ui/models/editors/JobEditorModel.h"
#include "ui/models/editors/JobEditorPresentation.h"

#include <QPointer>
#include <QVBoxLayout>

namespace mv {

NameAndSourceSection::NameAndSourceSection(JobEditorModel& model, Prompts& prompts, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_prompts(prompts)
    , m_name(new TextField(QStringLiteral("Backup name"), model.draft().name, QStringLiteral("tag"), this))
    , m_dropZone(new SourceDropZone([this] { chooseSource(); }, this))
    , m_card(new SourceCard(
          [this] { m_prompts.reveal(m_model.draft().source.path); }, [this] { chooseSource(); }, this))
{
    m_name->setMaximumWidth(320);
    m_name->setLabel(QStringLiteral("Name"));
    auto* fields = new QVBoxLayout;
    fields->setSpacing(10);
    fields->addWidget(m_name);
    fields->addWidget(m_dropZone);
    fields->addWidget(m_card);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new SectionHeader(
        QStringLiteral("Name and source"), std::nullopt, std::nullopt, std::nullopt, {}, this));
    column->addLayout(fields);

    connect(m_name, &TextField::textChanged, &m_model, &JobEditorModel::setName);
    connect(&m_model, &JobEditorModel::changed, this, &NameAndSourceSection::refresh);
    refresh();
}

void NameAndSourceSection::chooseSource()
{
    OpenPanelRequest request;
    request.choose = OpenPanelRequest::Choose::folder;
    request.title = QStringLiteral("Choose the folder Marrowvale should back up.");
    request.prompt = QStringLiteral("Choose Source");
    // The panel answers later; the QPointer becomes null if the model is deleted meanwhile, and
    // the callback then does nothing.
    QPointer<JobEditorModel> model(&m_model);
    m_prompts.askOpenPath(window(), request, [model](const QString& path) {
        if (model)
            model->setSource(path);
    });
}

void NameAndSourceSection::setDropTarget(bool targeted)
{
    m_dropZone->setDropTarget(targeted);
}

void NameAndSourceSection::refresh()
{
    const BackupJob& draft = m_model.draft();
    // Typing calls setName, which signals changed and comes back here. Setting the text only when
    // it differs ends that round trip instead of feeding textChanged again.
    if (m_name->text() != draft.name)
        m_name->setText(draft.name);
    // An empty path means no source is chosen yet: the drop zone shows, and the card is hidden.
    const bool hasSource = !draft.source.path.isEmpty();
    m_dropZone->setVisible(!hasSource);
    m_card->setVisible(hasSource);
    if (hasSource)
        m_card->showSource(draft.source,
            sourceSizeLine(m_model.sizeLoading(), m_model.sourceSize(), m_model.sourceOnExternalVolume()));
}

} // namespace mv
