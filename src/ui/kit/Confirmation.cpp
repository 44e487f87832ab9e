#include "ui/kit/Confirmation.h"

#include "ui/kit/TypeScale.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPromise>
#include <QPushButton>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace mv {

namespace {

// The label that shows the box's text, known by what it shows: the box offers no accessor of its own, and
// its children's names are Qt's private ones.
QLabel* headingOf(const QMessageBox& box)
{
    if (box.text().isEmpty())
        return nullptr;
    const QList<QLabel*> labels = box.findChildren<QLabel*>();
    const auto heading = std::ranges::find(labels, box.text(), &QLabel::text);
    return heading == labels.end() ? nullptr : *heading;
}

} // namespace

QMessageBox* askConfirmation(
    QWidget* parent, const Confirmation& confirmation, std::function<void()> confirmed)
{
    auto* box = new QMessageBox(
        QMessageBox::Warning, confirmation.title, confirmation.text, QMessageBox::NoButton, parent);
    box->setInformativeText(confirmation.informativeText);
    QPushButton* confirm = box->addButton(confirmation.confirmText,
        confirmation.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    if (confirmation.destructive) {
        // Return must not delete: the default and the escape button are both Cancel.
        confirm->setAutoDefault(false);
        box->setDefaultButton(cancel);
    } else {
        box->setDefaultButton(confirm);
    }
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box ends before a button's own handlers run, so the answer is read when it has ended.
    QObject::connect(box, &QMessageBox::finished, box, [box, confirm, confirmed = std::move(confirmed)] {
        if (box->clickedButton() == confirm)
            confirmed();
    });
    box->open();
    return box;
}

QMessageBox* showAlert(QWidget* parent, const Alert& alert)
{
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(alert.title);
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    box->setFont(kitFont(13));
    box->setText(alert.text);
    box->setInformativeText(alert.informativeText);
    // The title stands out above the message, as a desktop alert's does, and a short one keeps a readable
    // width. A longer one keeps its own: a minimum below it would cut it, and one too long for a line is
    // wrapped by the box.
    if (QLabel* title = headingOf(*box)) {
        title->setFont(kitFont(13, QFont::DemiBold));
        constexpr int readableWidth = 280;
        if (title->sizeHint().width() < readableWidth)
            title->setMinimumWidth(readableWidth);
    }
    QPushButton* accept = box->addButton(alert.acceptText, QMessageBox::AcceptRole);
    box->setDefaultButton(accept);
    box->setEscapeButton(
        alert.declineText.isEmpty() ? accept : box->addButton(alert.declineText, QMessageBox::RejectRole));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    if (!parent) {
        box->raise();
        box->activateWindow();
    }
    return box;
}

QCoro::Task<bool> awaitAlert(QWidget* parent, Alert alert)
{
    QMessageBox* box = showAlert(parent, alert);
    const QPointer<QAbstractButton> accept = box->defaultButton();
    // The answer is taken in the box's own signals, not in a wake-up queued to the box: a box closed from
    // the event loop is deleted before such a wake-up is delivered, and the wake-up goes with it.
    auto answer = std::make_shared<QPromise<bool>>();
    QFuture<bool> answered = answer->future();
    answer->start();
    const auto give = [answer](bool accepted) {
        if (answer->future().isFinished())
            return;
        answer->addResult(accepted);
        answer->finish();
    };
    QObject::connect(box, &QMessageBox::finished, box,
        [box, accept, give] { give(accept && box->clickedButton() == accept); });
    QObject::connect(box, &QObject::destroyed, [give] { give(false); });
    co_return co_await answered;
}

} // namespace mv
