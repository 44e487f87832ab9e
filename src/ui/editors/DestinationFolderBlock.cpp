/*
 * Shows the folder chosen for a local or network destination, with a "Choose…" button and a
 * warning note below it. The block reads the model only in refresh, so its owner must call refresh
 * after the state changes. The button only runs the chooseFolder callback it was given.
 */
#include "ui/editors/DestinationFolderBlock.h"

#include "ui/editors/DestinationPathBox.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/editors/DestinationEditorModel.h"
#include "ui/models/editors/DestinationEditorTexts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mv {

DestinationFolderBlock::DestinationFolderBlock(
    DestinationEditorModel& model, std::function<void()> chooseFolder, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_label(new TextLabel(QString(), kitFont(12, QFont::Medium), Palette::labelSecondary, this))
    , m_pathBox(new DestinationPathBox(this))
    , m_choose(new MVButton(QStringLiteral("Choose\u2026"), std::nullopt, MVButtonKind::secondary, true,
          false, std::move(chooseFolder), this))
    , m_note(new TextLabel(QString(), kitFont(12), Palette::warning, this))
{
    // The object name lets the note be found with findChild.
    m_note->setObjectName(QStringLiteral("fileSystemNote"));
    m_note->setWordWrap(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(m_label);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_pathBox, 1);
    row->addWidget(m_choose);
    column->addLayout(row);
    column->addWidget(m_note);
    refresh();
}

void DestinationFolderBlock::refresh()
{
    m_label->setText(DestinationEditorTexts::folderLabel(m_model.state().kind));
    m_pathBox->setPath(m_model.state().path);
    // When the model has no note, the label is emptied and hidden, so no blank line takes up
    // space.
    m_note->setText(m_model.fileSystemNote().value_or(QString()));
    m_note->setVisible(m_model.fileSystemNote().has_value());
}

} // namespace mv
