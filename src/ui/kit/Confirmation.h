#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QMessageBox;
class QWidget;

namespace mv {

// A question a person answers before something is done: its title, its text and the line under it, and
// the button that does it. A destructive one is never the default: Return and Escape both cancel.
struct Confirmation {
    QString title;
    QString text;
    QString informativeText;
    QString confirmText;
    bool destructive = true;
};

// Opens the question window-modal over `parent` with open(), never exec(); `confirmed` runs once the person
// chose the confirming button, and never otherwise. The box deletes itself when it closes; the pointer is
// for a caller that keeps one copy on screen.
QMessageBox* askConfirmation(
    QWidget* parent, const Confirmation& confirmation, std::function<void()> confirmed);

// Something a person reads, or a choice between two answers: the window's title, the line in bold, the text
// under it and the buttons. The accepting button is the default; Escape takes the declining one, or the
// accepting one when the alert only tells. Every member has a default, so a caller names only what it sets.
struct Alert {
    QString title = QStringLiteral("Marrowvale");
    QString text {};
    QString informativeText {};
    QString acceptText = QStringLiteral("OK");
    QString declineText {}; // empty: the alert only tells
};

// Opens the alert window-modal over `parent` with open(), never exec(). Without a parent it belongs to no
// window of ours, so it is raised above the others. The box deletes itself when it closes; a caller that
// keeps one copy on screen holds the pointer and follows its finished().
QMessageBox* showAlert(QWidget* parent, const Alert& alert);

// The same, awaited until the alert ends: true when its accepting button ended it, false when it was
// declined, closed another way or destroyed unanswered.
QCoro::Task<bool> awaitAlert(QWidget* parent, Alert alert);

} // namespace mv
