/*
 * Owns the dashboard's top-level window, made lazily. prepare may build an empty frame early and
 * paint it once so its backing store exists, and the first openDashboard adopts that frame, or
 * makes one, and puts a DashboardView in it. Each opening sets the model's section and hides the
 * panel. It then either presents the window (opacity 0, show, raise, and after fadeInDelay set the
 * desired frame and fade in) or only raises it. An event filter holds the geometry at
 * m_desiredFrame until m_enforceUntil and otherwise records resizes as the new desired frame. The
 * frame is saved through QSettings on Close and on aboutToQuit.
 */
#include "ui/dashboard/DashboardWindow.h"

#include "platform/Clock.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/kit/MotionSettings.h"
#include "ui/models/dashboard/DashboardFrame.h"
#include "ui/models/dashboard/DashboardModel.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>
#include <QWidget>

namespace mv {

namespace {

// The same organisation and application name on every call, so each read and write here uses one
// settings store.
QSettings frameSettings()
{
    return QSettings(QStringLiteral("Marrowvale"), QStringLiteral("Marrowvale"));
}

std::optional<QRect> availableArea(const QScreen* screen)
{
    // With no screen there is no area, rather than an empty rectangle.
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

} // namespace

DashboardWindow::DashboardWindow(ViewContext& context, DashboardModel& ui, Clock& clock, Prompts& prompts,
    std::function<void()> hidePanel, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_ui(ui)
    , m_clock(clock)
    , m_prompts(prompts)
    , m_hidePanel(std::move(hidePanel))
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &DashboardWindow::saveDashboardFrame);
}

DashboardWindow::~DashboardWindow()
{
    delete m_window;
    delete m_prepared;
}

void DashboardWindow::prepare()
{
    // A second call does nothing once either a window or a prepared frame exists.
    if (m_window || m_prepared)
        return;
    m_prepared = makeFrame();
    m_prepared->winId(); // the native window, and with it the backing store
    QBackingStore* store = m_prepared->backingStore();
    // Without a backing store the frame is still kept in m_prepared, only not prefilled.
    if (!store)
        return;
    // In the widget's own coordinates: a 900×600 frame paints the rectangle (0, 0, 900, 600).
    const QRect area(QPoint(), m_prepared->size());
    store->resize(area.size());
    store->beginPaint(area);
    // The painter is a temporary, destroyed at the end of this statement, so its painting is
    // finished before endPaint.
    QPainter(store->paintDevice()).fillRect(area, m_prepared->palette().window());
    store->endPaint();
}

void DashboardWindow::openDashboard(DashboardSection section)
{
    // The section is set before the window is made, so a view built below starts on it.
    m_ui.setSection(section);
    if (m_hidePanel)
        m_hidePanel();
    if (!m_window)
        makeDashboardWindow();
    // During the fadeInDelay the window is shown at opacity 0, so an opening in those 420 ms
    // presents again rather than only raising.
    const bool needsPresenting = !m_window->isVisible() || m_window->windowOpacity() == 0;
    // On the present path nothing here clears the deadline: isEnforcing stops when the clock
    // passes it. On the raise path the alarm below also resets it after holdPeriod.
    m_enforceUntil = m_clock.now().addMSecs(holdPeriod.count());
    if (needsPresenting) {
        present();
        return;
    }
    bringToFront();
    m_holdEnd = m_clock.after(holdPeriod, [this] { m_enforceUntil.reset(); });
}

void DashboardWindow::present()
{
    m_presenting = true;
    // The target is read now. Without a desired frame it is the window's current geometry.
    const QRect target = m_desiredFrame.value_or(m_window->geometry());
    // A fade already running is stopped, so two animations never drive the opacity together.
    if (m_fade)
        m_fade->stop();
    m_window->setWindowOpacity(0);
    m_window->show();
    bringToFront();
    m_fadeIn = m_clock.after(fadeInDelay, [this, target] {
        // The flag tells the event filter that this setGeometry is the window's own. The filter
        // then neither puts the frame back nor records it.
        m_enforcingFrame = true;
        m_window->setGeometry(target);
        m_enforcingFrame = false;
        auto* fade = new QPropertyAnimation(m_window, "windowOpacity", m_window);
        // The fade lasts 80 ms with reduced motion and 160 ms otherwise.
        fade->setDuration(MotionSettings::instance().reduceMotion() ? 80 : 160);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // m_presenting clears only when the fade ends, so resizes during the delay and the fade
        // never become the desired frame.
        connect(fade, &QPropertyAnimation::finished, this, [this] { m_presenting = false; });
        m_fade = fade;
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void DashboardWindow::bringToFront()
{
    // The sheets open on the dashboard, innermost last: a window manager that raises the dashboard alone
    // would leave them behind it, the editor waiting for an answer out of sight.
    QList<QWidget*> sheets;
    // Walks from the active modal window through each parent's top-level window, prepending, so
    // the list runs outermost first and ends at the innermost sheet.
    QWidget* window = QApplication::activeModalWidget();
    while (window && window != m_window) {
        sheets.prepend(window);
        window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    }
    // With no modal window, or a chain that never reaches the dashboard, only the dashboard itself
    // is raised.
    if (window != m_window)
        sheets.clear();
    m_window->raise();
    for (QWidget* sheet : std::as_const(sheets))
        sheet->raise();
    (sheets.isEmpty() ? m_window.data() : sheets.last())->activateWindow();
}

QRect DashboardWindow::restoredFrame()
{
    const QVariant stored = frameSettings().value(QLatin1String(DashboardFrame::settingsKey));
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    // An absent key is passed as no value, distinct from a stored string.
    return DashboardFrame::restored(stored.isValid() ? std::optional(stored.toString()) : std::nullopt,
        screens, availableArea(QGuiApplication::primaryScreen()));
}

QWidget* DashboardWindow::makeFrame()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(QStringLiteral("Marrowvale"));
    window->setObjectName(QStringLiteral("dashboardWindow"));
    window->setMinimumSize(DashboardFrame::minimumSize);
    window->setGeometry(restoredFrame());
    return window;
}

void DashboardWindow::makeDashboardWindow()
{
    // A prepared frame is adopted once. m_prepared is cleared so the destructor deletes the window
    // only through m_window.
    QWidget* window = m_prepared ? m_prepared.data() : makeFrame();
    m_prepared = nullptr;
    m_view = new DashboardView(m_context, m_ui, m_clock, m_prompts, window);
    // The view fills the whole window with the window's colour: a second fill beneath it would only cost
    // the first frame time.
    window->setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // Again for a prepared window: the screens may have changed since.
    const QRect frame = restoredFrame();
    window->setGeometry(frame);
    m_desiredFrame = frame;
    m_window = window;
    applyProgramMenu();
    window->installEventFilter(this);
    Q_EMIT windowMade();
}

void DashboardWindow::saveDashboardFrame()
{
    if (!m_window)
        return;
    // If the window reports no screen, the primary screen's area limits the stored frame.
    const QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    const QRect frame = DashboardFrame::saved(m_window->geometry(), availableArea(screen));
    frameSettings().setValue(QLatin1String(DashboardFrame::settingsKey), DashboardFrame::format(frame));
}

void DashboardWindow::setProgramMenu(const QList<QAction*>& actions)
{
    // An unchanged list leaves the current menu bar alone instead of rebuilding it.
    if (actions == m_programMenu)
        return;
    m_programMenu = actions;
    if (m_window)
        applyProgramMenu();
}

QMenuBar* DashboardWindow::menuBar() const
{
    return m_menuBar;
}

void DashboardWindow::applyProgramMenu()
{
    // Made afresh each time: the layout lets go of a menu bar that is deleted.
    delete m_menuBar;
    // applyProgramMenu runs only once m_window exists, after makeDashboardWindow has given it this
    // layout.
    QLayout* layout = m_window->layout();
    if (!m_programMenu.isEmpty()) {
        auto* bar = new QMenuBar(m_window);
        bar->setObjectName(QStringLiteral("programMenuBar"));
        bar->addMenu(QStringLiteral("Marrowvale"))->addActions(m_programMenu);
        layout->setMenuBar(bar);
        m_menuBar = bar;
    }
    // A menu bar coming or going does not lay the window out again by itself.
    layout->invalidate();
}

bool DashboardWindow::isEnforcing() const
{
    // Once m_holdEnd resets the deadline, or before any opening, nothing is held.
    return m_enforceUntil && m_desiredFrame && m_clock.now() < *m_enforceUntil;
}

void DashboardWindow::putBack()
{
    m_enforcingFrame = true;
    m_window->setGeometry(*m_desiredFrame);
    m_enforcingFrame = false;
}

bool DashboardWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Events of any other object pass straight through. The window's own events are only watched,
    // never consumed.
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Move:
        // A move never changes the desired frame: the next fade-in opening comes back where it was.
        if (isEnforcing() && !m_enforcingFrame && m_window->pos() != m_desiredFrame->topLeft())
            putBack();
        break;
    case QEvent::Resize:
        if (isEnforcing()) {
            if (!m_enforcingFrame && m_window->geometry() != *m_desiredFrame)
                putBack();
        } else if (!m_presenting) {
            m_desiredFrame = m_window->geometry();
        }
        break;
    case QEvent::Close:
        saveDashboardFrame();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mv
