#include "main/app_theme.h"
#include "main/startup_assets.h"

#include "widgets/widget_look.h"

#include <QFontDatabase>
#include <utility>

namespace {
QString q(const char *text) { return QString::fromUtf8(text); }

// The looks that widgets name (widgets/widget_look.h) and the few widgets
// with a look of their own, selected by object name. Each rule is at least
// as specific as the theme's button, focus and scroll bar rules above, so
// that it wins as a widget's own sheet did.
QString zelvaneLookRules()
{
    QString rules;
    // Bridge pages: the action buttons, outlined in their tint on a faint
    // fill of it. The focus and disabled rules come after the tints.
    rules += q("QPushButton[zelvaneLook=\"bridgeAction\"] { border-radius: 16px; min-height: 48px;"
               " padding: 0 16px; font-weight: 700; }");
    for (const ZelvaneLookTint &tint : zelvaneLookTints()) {
        const QColor color = QColor::fromRgb(tint.color);
        QColor fill = color;
        fill.setAlphaF(0.10f);
        rules += q("QPushButton[zelvaneLook=\"bridgeAction\"][zelvaneTint=\"%1\"] { color: %2;"
                   " background-color: %3; border: 1px solid %2; }")
                     .arg(QString::fromLatin1(tint.name), color.name(), fill.name(QColor::HexArgb));
    }
    rules += q("QPushButton[zelvaneLook=\"bridgeAction\"]:focus { border: 2px solid rgba(255,255,255,230); }"
               "QPushButton[zelvaneLook=\"bridgeAction\"]:disabled { color: rgba(255,255,255,90);"
               " border-color: rgba(255,255,255,60); }");
    // The round close buttons of the page headers.
    rules += q("QToolButton[zelvaneLook=\"close\"] { color: white; border: none; border-radius: 20px; }"
               "QToolButton[zelvaneLook=\"close\"]:hover { background: rgba(255,255,255,28); }"
               "QToolButton[zelvaneLook=\"close\"]:focus { border: 2px solid rgba(255,255,255,230); }");
    // RETOUR / HOME: the fill (the ON colour, any colour) and the focus
    // outline are painted behind the button; the text is white or dark, as
    // reads on the fill.
    rules += q("QPushButton[zelvaneLook=\"route\"] { background-color: transparent; color: white;"
               " border-radius: 14px; font-weight: 800; padding: 10px 12px; }"
               "QPushButton[zelvaneLook=\"route\"][zelvaneTint=\"dark\"] { color: #151515; }"
               "QPushButton[zelvaneLook=\"route\"]:focus { border: 2px solid transparent; }");
    // Scroll areas: transparent, or on the panes' colour with thinner bars
    // (the bars themselves stay transparent).
    rules += q("QScrollArea[zelvaneLook=\"clearScroll\"], QScrollArea[zelvaneLook=\"clearScroll\"] > QWidget > QWidget,"
               " QScrollArea[zelvaneLook=\"thinClearScroll\"],"
               " QScrollArea[zelvaneLook=\"thinClearScroll\"] > QWidget > QWidget { background: transparent; }"
               "QScrollArea[zelvaneLook=\"thinPaneScroll\"], QScrollArea[zelvaneLook=\"thinPaneScroll\"] > QWidget > QWidget"
               " { background: #09090D; }"
               "QScrollArea[zelvaneLook=\"thinClearScroll\"] QScrollBar:vertical,"
               " QScrollArea[zelvaneLook=\"thinPaneScroll\"] QScrollBar:vertical"
               " { background: transparent; width: 6px; margin: 0px; }"
               "QScrollArea[zelvaneLook=\"thinClearScroll\"] QScrollBar::handle:vertical,"
               " QScrollArea[zelvaneLook=\"thinPaneScroll\"] QScrollBar::handle:vertical"
               " { background: rgba(255,255,255,60); border-radius: 3px; min-height: 32px; }"
               "QScrollArea#drawerScroll { background: black; }"
               "QScrollArea#bridgeDiagnosticScroll, QWidget#bridgeDiagnosticContent { background: transparent; }");
    // Inputs and the search's progress bar on the bridge pages.
    rules += q("QLineEdit#bridgeAddressField, QLineEdit#bridgeManualAddress { color: white;"
               " background: rgba(255,255,255,14); border: 1px solid rgba(255,255,255,80); border-radius: 10px;"
               " padding: 10px; }"
               "QLineEdit#bridgeAddressField:focus { border-color: #00e5ff; }"
               "QPlainTextEdit#bridge-discovery-manual { color: white; background: rgba(255,255,255,14);"
               " border: 1px solid rgba(255,255,255,80); border-radius: 10px; padding: 6px; }"
               "QPlainTextEdit#bridge-discovery-manual:focus { border-color: #00e5ff; }"
               "QProgressBar#bridgeDiscoveryProgress { background: rgba(255,255,255,30); border: none; }"
               "QProgressBar#bridgeDiscoveryProgress::chunk { background: #00e5ff; }");
    // Buttons with a look of their own.
    rules += q("QPushButton#bridgeAssistanceToggle { color: white; text-align: left; background: rgba(255,255,255,10);"
               " border: 1px solid rgba(255,255,255,50); border-radius: 14px; padding: 10px 14px; }"
               "QPushButton#bridgeAssistanceToggle:focus { border: 2px solid rgba(255,255,255,230); }"
               "QPushButton#forgetBridgeConfirm { background: #ff5252; color: white; }"
               "QToolButton#bridgeDiagnosticPanelHeader { font-weight: 700; color: white; background: transparent;"
               " border: none; padding: 4px 2px; }"
               "QToolButton#bridgeDiagnosticPanelHeader:focus { border: 2px solid rgba(255,255,255,230); }"
               "QPushButton#accountIdentityConnect { background: transparent; color: #00F5F5; font-size: 11px;"
               " padding: 4px 8px; border-radius: 8px; }"
               "QPushButton#accountIdentityConnect:hover { background: rgba(0,245,245,30); }"
               "QPushButton#accountIdentityConnect:focus { border: 2px solid rgba(255,255,255,230); }"
               "QPushButton#renameDesktopHomeSave { background: #7C4DFF; color: white; border-radius: 8px;"
               " padding: 8px 16px; font-weight: bold; }");
    return rules;
}
} // namespace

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
    theme.styleSheet += zelvaneLookRules();
    return theme;
}

namespace {
// The app's font files (their bytes) on their way into the font database.
struct AppFonts {
    bool taken = false;
    QList<QByteArray> waiting; // not yet registered
    bool loaded = true;
    bool done = false;
};

AppFonts &appFonts()
{
    static AppFonts fonts;
    return fonts;
}
} // namespace

bool zelvaneInstallNextAppFont()
{
    // The font database belongs to the process, so fonts are added once.
    AppFonts &fonts = appFonts();
    if (!std::exchange(fonts.taken, true)) {
        fonts.waiting = zelvaneTakeAppFontFiles();
        if (fonts.waiting.isEmpty())
            fonts.loaded = false;
    }
    if (!fonts.waiting.isEmpty() && QFontDatabase::addApplicationFontFromData(fonts.waiting.takeFirst()) < 0)
        fonts.loaded = false;
    if (fonts.waiting.isEmpty() && !std::exchange(fonts.done, true))
        QFont::insertSubstitution(kZelvaneFontFamily, QStringLiteral("Roboto"));
    return !fonts.waiting.isEmpty();
}

bool zelvaneInstallAppFonts()
{
    while (zelvaneInstallNextAppFont()) {
    }
    return appFonts().loaded;
}
