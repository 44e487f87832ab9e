#pragma once

#include <QScrollArea>

namespace mv {

// A frameless scroll area that scrolls `content` vertically, as wide as the area, with the surface behind
// showing through. It takes no focus of its own: Tab goes straight to the controls inside, and the area
// scrolls to show the one that has the focus.
class ContentScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit ContentScrollArea(QWidget* content, QWidget* parent = nullptr);
};

} // namespace mv
