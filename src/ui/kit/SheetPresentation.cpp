/*
 * Opens a window-modal sheet straight away, or defers the opening until the owner window is first
 * exposed. In the deferred case a filter object, parented to the sheet, watches the owner window's
 * events. It opens the sheet on the next event-loop turn, then removes and deletes itself. Raising
 * and activating the sheet always happen one more turn later.
 */
#include "ui/kit/SheetPresentation.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace mv {

namespace {

void openInFront(QDialog& sheet)
{
    sheet.open();
    // Deferred with a zero timer, so the raise and activation come after whatever the caller does
    // once open() returns. Tying the timer to the sheet drops the call if the sheet is destroyed
    // first.
    QTimer::singleShot(0, &sheet, [&sheet] {
        sheet.raise();
        sheet.activateWindow();
    });
}

// Opens the sheet at the first exposure of its window, and goes.
class OpenWhenExposed final : public QObject {
public:
    OpenWhenExposed(QDialog& sheet, QWindow& host)
        : QObject(&sheet)
        , m_sheet(sheet)
        , m_host(&host)
    {
        host.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Expose events that leave the window unexposed are ignored, and the filter keeps waiting.
        if (watched == m_host && event->type() == QEvent::Expose && m_host->isExposed()) {
            m_host->removeEventFilter(this);
            // After the window's own handling of its exposure.
            QTimer::singleShot(0, &m_sheet, [sheet = &m_sheet] { openInFront(*sheet); });
            // The filter goes after its one use. Because the sheet is its parent, it is also freed
            // with the sheet if the host never shows.
            deleteLater();
        }
        // The event is always passed on, so the host still handles its own exposure.
        return QObject::eventFilter(watched, event);
    }

private:
    QDialog& m_sheet;
    QPointer<QWindow> m_host;
};

} // namespace

void presentSheet(QDialog& sheet)
{
    const QWidget* owner = sheet.parentWidget() ? sheet.parentWidget()->window() : nullptr;
    // With no parent, or an owner that is hidden, there is no window to wait for, and the sheet
    // opens at once.
    QWindow* host = owner && owner->isVisible() ? owner->windowHandle() : nullptr;
    if (host && !host->isExposed())
        new OpenWhenExposed(sheet, *host);
    else
        openInFront(sheet);
}

} // namespace mv
