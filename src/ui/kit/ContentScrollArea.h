#pragma once

#include <QScrollArea>

namespace mv {

// A frameless scroll area that scrolls `content` vertically, as wide as the area, with the surface behind
// showing through. It takes no focus of its own: Tab goes straight to the controls inside, and the area
// scrolls to show a control inside that takes the focus, however it came there (Tab from outside the area
// as well, which QScrollArea alone leaves scrolled away). A click, made where the person already looks,
// scrolls nothing.
class ContentScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit ContentScrollArea(QWidget* content, QWidget* parent = nullptr);
    // Lets go of the application's focus changes first: deleting the content moves the focus on.
    ~ContentScrollArea() override;

private:
    void showFocused(QWidget* focused);

    QMetaObject::Connection m_focusChanges;
};

} // namespace mv
