/*
 * Keeps one window's palette and frame in step with the desktop's colour preference. The
 * preference arrives from D-Bus, once from a read at construction and then from change signals;
 * both go through unwrapScheme() and setDark() into apply(). The window arrives separately through
 * follow(). Since either may come first, apply() runs after each and does nothing until both are
 * known.
 */
#include "desktop_theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

#ifdef ZELVANE_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#endif

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants.
std::optional<uint32_t> unwrapScheme(QVariant value)
{
    // Two nested variants around 1 take two passes to reach the plain number; the limit of three
    // keeps the loop bounded.
    for (int i = 0; i < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++i)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint32_t scheme = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return scheme;
}
} // namespace

std::optional<bool> darkFromColorScheme(uint32_t colorScheme)
{
    if (colorScheme == 1)
        return true;
    if (colorScheme == 2)
        return false;
    return std::nullopt;
}

DesktopTheme::DesktopTheme(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus m_dark stays empty, and apply() then leaves the window untouched.
    if (!bus.isConnected())
        return;
    // Subscribing before the read means a change made between the two is not lost. The slot is
    // looked up by this text at run time, so its name and parameters must match the declaration.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    // Asynchronous, so a slow portal does not hold up the window; after 2000 ms the call ends as
    // an error.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        // Deferred, because the watcher is still emitting this signal and its reply is read below.
        call->deleteLater();
        QDBusPendingReply<QVariant> reply = *call;
        if (reply.isError())
            return; // no portal, or no such setting: keep the default frame
        // An unreadable value keeps the preference already known, whereas 0 or an unknown number
        // clears it.
        if (const auto scheme = unwrapScheme(reply.value()))
            setDark(darkFromColorScheme(*scheme));
    });
}

void DesktopTheme::follow(QWidget *window)
{
    // Calling this again for the same window is useful: the frame can only be marked once the
    // native window exists.
    m_window = window;
    apply();
}

void DesktopTheme::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != kAppearance || key != kColorScheme)
        return;
    if (const auto scheme = unwrapScheme(value.variant()))
        setDark(darkFromColorScheme(*scheme));
}

void DesktopTheme::setDark(std::optional<bool> dark)
{
    m_dark = dark;
    apply();
}

void DesktopTheme::apply()
{
    if (!m_window || !m_dark)
        return;
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, *m_dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF3, 0xF3, 0xF3));
    palette.setColor(QPalette::WindowText, *m_dark ? Qt::white : Qt::black);
    m_window->setPalette(palette);
    applyFrameVariant(m_window, *m_dark);
}

void applyFrameVariant(QWidget *window, bool dark)
{
#ifdef ZELVANE_HAVE_XCB
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // There is no X11 interface on other platforms such as Wayland, and no window handle before
    // the native window is created.
    if (!x11 || !window || !window->windowHandle())
        return;
    xcb_connection_t *connection = x11->connection();
    auto atom = [connection](const char *name) -> xcb_atom_t {
        // Waits for the server's reply, which xcb allocates and the caller must free.
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        if (!reply)
            return XCB_ATOM_NONE;
        const xcb_atom_t value = reply->atom;
        free(reply);
        return value;
    };
    const xcb_atom_t variant = atom("_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    const char *value = dark ? "dark" : "light";
    // The format is 8 bits, so the length counts bytes without the terminator: 4 for "dark", 5 for
    // "light".
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), variant, utf8, 8,
                        uint32_t(strlen(value)), value);
    // xcb buffers requests; without a flush the change could wait until something else is sent.
    xcb_flush(connection);
#else
    (void)window;
    (void)dark;
#endif
}
