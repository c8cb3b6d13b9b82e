#include "main/app_theme.h"

#include <QDir>
#include <QFontDatabase>
#include <mutex>

ZelvaneTheme zelvaneAppTheme()
{
    ZelvaneTheme theme;
    QPalette &p = theme.palette;
    const QColor background(0x12, 0x12, 0x12);
    const QColor surface(0x1E, 0x1E, 0x1E);
    const QColor text(Qt::white);
    const QColor muted(0xFF, 0xFF, 0xFF, 0x99);
    const QColor accent = QColor::fromRgba(kZelvaneButtonColor);
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x61, 0x61, 0x61));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::Disabled, QPalette::Text, muted);
    p.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, muted);

    theme.font = QFont(kZelvaneFontFamily);
    theme.font.setPixelSize(14);

    theme.styleSheet = QStringLiteral(
        "QPushButton { background-color: #00F5F5; color: #000000; border: none; border-radius: 18px;"
        " padding: 8px 20px; }"
        "QPushButton:disabled { background-color: #33FFFFFF; color: #61FFFFFF; }"
        "QPushButton[flat=\"true\"], QPushButton[zelvaneButton=\"text\"] { background-color: transparent;"
        " color: #00F5F5; }"
        "QPushButton[zelvaneButton=\"outlined\"] { background-color: transparent; color: #00F5F5;"
        " border: 1px solid #8A8A8A; }"
        // The keyboard focus: the same white ring as the painted controls.
        "QPushButton:focus, QToolButton:focus { border: 2px solid rgba(255, 255, 255, 230); }"
        // Thin scroll bars on the dark background.
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 70); border-radius: 4px; min-height: 32px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
    return theme;
}

bool zelvaneInstallAppFonts()
{
    static std::once_flag once;
    static bool loaded = false;
    // The font database belongs to the process, so fonts are added once.
    std::call_once(once, [] {
        loaded = true;
        const QDir fonts(QStringLiteral(":/zelvane/fonts"));
        const QStringList files = fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files);
        if (files.isEmpty())
            loaded = false;
        for (const QString &file : files)
            if (QFontDatabase::addApplicationFont(fonts.filePath(file)) < 0)
                loaded = false;
        QFont::insertSubstitution(kZelvaneFontFamily, QStringLiteral("Roboto"));
    });
    return loaded;
}
