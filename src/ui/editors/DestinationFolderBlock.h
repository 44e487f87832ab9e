#pragma once

#include <QWidget>

#include <functional>

namespace mv {

class DestinationEditorModel;
class DestinationPathBox;
class MVButton;
class TextLabel;

// Where a local or network destination's copies go: the chosen folder and "Choose…", and below them what
// the folder's file system cannot keep, once that is known.
class DestinationFolderBlock : public QWidget {
    Q_OBJECT
public:
    DestinationFolderBlock(
        DestinationEditorModel& model, std::function<void()> chooseFolder, QWidget* parent = nullptr);

    DestinationPathBox* pathBox() const { return m_pathBox; }
    MVButton* chooseButton() const { return m_choose; }
    TextLabel* fileSystemNote() const { return m_note; }
    void refresh();

private:
    DestinationEditorModel& m_model;
    TextLabel* m_label;
    DestinationPathBox* m_pathBox;
    MVButton* m_choose;
    TextLabel* m_note;
};

} // namespace mv
