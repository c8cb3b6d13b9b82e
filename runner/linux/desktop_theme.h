#pragma once
// Follows the desktop's light or dark preference where the desktop exposes
// one (the freedesktop settings portal's "color-scheme"), and tells a window
// which frame colours to use. Without a portal nothing changes.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>

class QDBusVariant;

// 1 asks for dark, 2 for light; 0 (no preference) and unknown values give
// no answer.
std::optional<bool> darkFromColorScheme(uint32_t colorScheme);

class DesktopTheme : public QObject {
    Q_OBJECT
public:
    explicit DesktopTheme(QObject *parent = nullptr);

    // Applies the preference to `window` now (when known) and on every change.
    void follow(QWidget *window);
    std::optional<bool> dark() const { return m_dark; }

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void apply();
    void setDark(std::optional<bool> dark);

    QPointer<QWidget> m_window;
    std::optional<bool> m_dark;
};

// Marks an X11 window's frame as dark or light for window managers that read
// the GTK theme variant; nothing elsewhere.
void applyFrameVariant(QWidget *window, bool dark);
