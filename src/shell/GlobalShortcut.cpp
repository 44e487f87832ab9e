/*
 * Makes Ctrl+Alt+Super+B a desktop-wide key on X11 by grabbing the B key on the root window, and
 * turns its presses into the activated signal. install first releases any earlier grab and checks
 * the session. It then grabs the key under two modifier sets and only after that starts filtering
 * native events. remove undoes both the grab and the filter. The stored keycode doubles as the
 * installed flag: zero means nothing is held, and remove and the filter check it first.
 */
#include "shell/GlobalShortcut.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>

namespace mv {

namespace {

constexpr std::uint16_t wanted = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4; // Ctrl, Alt, Super
// NumLock is a modifier bit of its own, so a grab for wanted alone would miss presses made while
// NumLock is on. That is why both sets are grabbed and later ungrabbed.
constexpr std::uint16_t numLock = XCB_MOD_MASK_2;
// Modifiers that make it another combination when held besides.
constexpr std::uint16_t others = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK;

QNativeInterface::QX11Application* x11()
{
    return qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

} // namespace

GlobalShortcut::GlobalShortcut(QObject* parent)
    : QObject(parent)
{
}

GlobalShortcut::~GlobalShortcut()
{
    remove();
}

std::expected<void, QString> GlobalShortcut::install()
{
    // Starting from a clean state means a second install never leaves an earlier grab or filter
    // behind.
    remove();
    const QString keptForX11 = QStringLiteral(" It stays on for your X11 sessions.");
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return std::unexpected(
            QStringLiteral("Wayland sessions do not let a program take a key from every app.") + keptForX11);
    QNativeInterface::QX11Application* native = x11();
    if (!native || !native->connection() || !native->display())
        return std::unexpected(QStringLiteral("This session has no X11 display.") + keptForX11);
    xcb_connection_t* connection = native->connection();
    // A keycode of 0 means the current keyboard map has no key for the keysym.
    const xcb_keycode_t keycode = XKeysymToKeycode(native->display(), XK_b);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (keycode == 0 || !screen)
        return std::unexpected(QStringLiteral("The keyboard has no B key.") + keptForX11);
    bool grabbed = true;
    // Each grab is checked synchronously, so a combination another client already holds shows up
    // as an error here and not later.
    for (const std::uint16_t modifiers : std::array<std::uint16_t, 2> { wanted, wanted | numLock }) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            connection, 1, screen->root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            std::free(error);
            grabbed = false;
        }
    }
    // These are stored before the failure check so that remove, which returns early on a zero
    // keycode, also releases whichever of the two grabs did succeed.
    m_keycode = keycode;
    m_root = screen->root;
    if (!grabbed) {
        remove();
        return std::unexpected(QStringLiteral(
            "Another program holds Ctrl+Alt+Super+B. Quit it, then turn the switch off and on again."));
    }
    qGuiApp->installNativeEventFilter(this);
    return {};
}

void GlobalShortcut::remove()
{
    if (m_keycode == 0)
        return;
    if (QNativeInterface::QX11Application* native = x11()) {
        for (const std::uint16_t modifiers : std::array<std::uint16_t, 2> { wanted, wanted | numLock })
            xcb_ungrab_key(native->connection(), m_keycode, m_root, modifiers);
        xcb_flush(native->connection());
    }
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    m_keycode = 0;
}

bool GlobalShortcut::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || m_keycode == 0)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks events another client sent with SendEvent; masking it off
    // treats those like real key presses.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    // Shift or CapsLock held makes the masked state differ from wanted. NumLock is outside the
    // mask, so Ctrl|Alt|Super|NumLock masks to Ctrl|Alt|Super, which equals wanted and matches.
    if (key->detail != m_keycode || (key->state & (wanted | others)) != wanted)
        return false;
    Q_EMIT activated();
    // Returning true tells Qt the event is handled and stops it going further.
    return true;
}

} // namespace mv
