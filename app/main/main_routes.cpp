/*
 * Moves between full screens and builds the parts and placeholder pages they share. Navigation
 * starts from any widget inside the tree: the outermost navigator above it is looked up, then a
 * screen is pushed on it or replaces its routes. The screen factories mostly ask
 * zelvaneBuildScreen first and fall back to a ZelvanePendingScreen when it returns null. A
 * non-empty onHome marks a page as embedded in another screen, which drops its own header, bottom
 * buttons and drawer and sends its close button to that callback.
 */
#include "main/main_routes.h"

#include "main/app_header_widget.h"
#include "main/bottom_nav_widget.h"
#include "main/drawer_menu_widget.h"
#include "main/main_screen.h"
#include "main/material_icons.h"
#include "main/navigator_widget.h"
#include "main/screen_shell.h"
#include "main/settings_screen.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "localization/text_ids.h"
#include "widgets/zelvane_text_widget.h"
#include "widgets/box_look.h"
#include "widgets/text_color.h"
#include "widgets/widget_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QColor titleColor() { return zelvaneTitleColor(); }
} // namespace

// Climbs the whole parent chain and keeps the last navigator met, so with nested navigators the
// outer one wins. The search starts at the parent: a navigator passed in does not find itself. A
// null widget, or one not yet placed under a navigator, gives null.
ZelvaneNavigator *zelvaneRootNavigator(const QWidget *widget)
{
    ZelvaneNavigator *outermost = nullptr;
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<ZelvaneNavigator *>(w))
            outermost = navigator;
    return outermost;
}

// Takes over the screen in both cases: without a navigator it is deleted here, so callers must not
// use the pointer afterwards.
void zelvaneReplaceRoutes(const QWidget *context, QWidget *screen)
{
    if (ZelvaneNavigator *navigator = zelvaneRootNavigator(context))
        navigator->replaceAll(screen);
    else
        delete screen;
}

// Same ownership rule as zelvaneReplaceRoutes, but the routes already there stay below the new
// screen.
void zelvanePushFullScreen(const QWidget *context, QWidget *screen)
{
    if (ZelvaneNavigator *navigator = zelvaneRootNavigator(context))
        navigator->push(screen);
    else
        delete screen;
}

void goHome(const QWidget *context) { goMainPage(context, main_pages::home); }

void goMainPage(const QWidget *context, int page)
{
    // Checked before building, so that no MainScreen is constructed only to be deleted.
    if (!zelvaneRootNavigator(context))
        return;
    zelvaneReplaceRoutes(context, new MainScreen(page));
}

// Builds the row of icon, title and close button. An empty onClose leaves the button in the row
// but hidden, so the title takes its room.
QWidget *functionPageHeader(char16_t icon, const QString &title, std::function<void()> onClose, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("functionPageHeader"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto *iconLabel = new QLabel(zelvaneIconText(icon), row);
    iconLabel->setObjectName(QStringLiteral("functionPageHeaderIcon"));
    iconLabel->setTextFormat(Qt::PlainText);
    iconLabel->setFont(zelvaneIconFont(30));
    // Going through rgb() drops any alpha, so the icon is painted opaque.
    zelvaneSetTextColor(iconLabel, QColor::fromRgb(titleColor().rgb()));
    layout->addWidget(iconLabel);

    auto *titleLabel = new ZelvaneText(title, {zelvaneTextId(title)}, row);
    titleLabel->setObjectName(QStringLiteral("functionPageHeaderTitle"));
    titleLabel->setMaxLines(1);
    titleLabel->setOverflow(ZelvaneText::Overflow::Ellipsis);
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(22);
    font.setWeight(QFont::Bold);
    titleLabel->setFont(font);
    zelvaneSetTextColor(titleLabel, QColor(Qt::white));
    // With an ignored width hint a long title is cut with an ellipsis instead of widening the row
    // and pushing the close button out.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(titleLabel, 1);

    auto *close = new ZelvaneIconButton(QStringLiteral("Retour"), row);
    close->setObjectName(QStringLiteral("functionPageHeaderClose"));
    close->setAccessibleName(QStringLiteral("Retour"));
    close->setText(zelvaneIconText(material_icons::close));
    close->setFont(zelvaneIconFont(24));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedSize(40, 40);
    zelvaneSetLook(close, "close");
    QObject::connect(close, &QAbstractButton::clicked, row, [onClose] {
        if (onClose)
            onClose();
    });
    layout->addWidget(close);
    close->setVisible(bool(onClose));
    return row;
}

// Builds the two bottom buttons. A callback given by the caller replaces the default action
// entirely; by default, back pops one route and home rebuilds the main screen.
QWidget *retourHomeButtons(QWidget *context, std::function<void()> onBack, std::function<void()> onHome)
{
    auto *row = new QWidget(context);
    row->setObjectName(QStringLiteral("retourHomeButtons"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 28, 0, 24);
    layout->setSpacing(12);
    const QColor fill = huePimpOnColor();
    const QColor text = hueReadableTextColor(fill);
    auto makeButton = [&](const QString &name, const QString &label, char16_t glyph) {
        auto *button = new QPushButton(row);
        button->setObjectName(name);
        button->setText(label);
        button->setAccessibleName(label);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(48);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The glyph is drawn as the button's icon from the icon font, at
        // three times its size so that it stays crisp up to 300 %.
        QPixmap pixmap(QSize(40, 40) * 3);
        // The 120 x 120 pixel image now measures 40 x 40 in painter units, which is why the
        // rectangle and font below use unscaled sizes.
        pixmap.setDevicePixelRatio(3);
        pixmap.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is handed to the icon.
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setFont(zelvaneIconFont(20));
            painter.setPen(text);
            painter.drawText(QRectF(0, 0, 40, 40), Qt::AlignCenter, zelvaneIconText(glyph));
        }
        button->setIcon(QIcon(pixmap));
        button->setIconSize(QSize(20, 20));
        zelvaneSetLook(button, "route");
        if (text != QColor(Qt::white))
            zelvaneSetTint(button, QStringLiteral("dark"));
        // The focus outline is the box's, over what is behind the button;
        // the sheet keeps its room (a transparent border) as it drew it.
        zelvaneSetBoxLook(button, {.fill = fill,
                                   .borderWidth = 2,
                                   .radius = 14,
                                   .focusBorder = QColor(255, 255, 255, 230),
                                   .fillInsideBorder = true});
        layout->addWidget(button, 1);
        return button;
    };
    QPushButton *back = makeButton(QStringLiteral("retourButton"), QStringLiteral("RETOUR"), material_icons::arrowBack);
    QPushButton *home = makeButton(QStringLiteral("homeButton"), QStringLiteral("HOME"), material_icons::home);
    QObject::connect(back, &QPushButton::clicked, row, [row, onBack] {
        if (onBack) {
            onBack();
            return;
        }
        // Looked up at click time, because the row may be built before its screen is placed under
        // a navigator. With nothing to pop, back leads home instead of doing nothing.
        ZelvaneNavigator *navigator = ZelvaneNavigator::of(row);
        if (navigator && navigator->canPop())
            navigator->pop();
        else
            goHome(row);
    });
    QObject::connect(home, &QPushButton::clicked, row, [row, onHome] {
        if (onHome)
            onHome();
        else
            goHome(row);
    });
    return row;
}

ZelvanePendingScreen::ZelvanePendingScreen(char16_t icon, const QString &title, bool embedded,
                                           std::function<void()> onHome, QWidget *parent)
    : QWidget(parent), m_title(title), m_embedded(embedded), m_onHome(std::move(onHome))
{
    setObjectName(QStringLiteral("pendingScreen"));
    setAccessibleName(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!embedded) {
        auto *header = new AppHeader(this);
        header->onTitleTap = [this] { goHome(this); };
        column->addWidget(header);
    }
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 18, 20, 0);
    std::function<void()> onClose;
    // Tests the member, since the onHome parameter has already been moved from. An embedded page
    // without a callback gets no close button.
    if (!embedded || m_onHome)
        onClose = [this] { closeScreen(); };
    body->addWidget(functionPageHeader(icon, title, onClose, this));
    body->addStretch(1);
    if (!embedded)
        body->addWidget(retourHomeButtons(this));
    column->addLayout(body, 1);
    // Created after the header and body, so it stacks above them as a later sibling. It receives a
    // function that makes the drawer, not a drawer.
    if (!embedded)
        new ZelvaneDrawerOverlay([] { return new GlobalDrawer; }, this);
}

// The callback comes first, then a pop, then home. The pop needs this page to be the navigator's
// current one; otherwise, as when it sits inside another page, popping would close the wrong
// route.
void ZelvanePendingScreen::closeScreen()
{
    if (m_onHome) {
        m_onHome();
        return;
    }
    ZelvaneNavigator *navigator = ZelvaneNavigator::of(this);
    if (navigator && navigator->canPop() && navigator->currentPage() == this)
        navigator->pop();
    else
        goHome(this);
}

void ZelvanePendingScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

QWidget *zelvaneNotificationsScreen(std::function<void()> onHome)
{
    // onHome is copied into the request, so it is still intact for the fallback page below.
    if (QWidget *screen = zelvaneBuildScreen(ZelvaneScreenId::notifications, {.onHome = onHome}))
        return screen;
    // Read before the move: inside the call, the argument order is unspecified and the callback
    // could already be empty.
    const bool embedded = bool(onHome);
    return new ZelvanePendingScreen(material_icons::notificationsNone, QStringLiteral("NOTIFICATIONS"), embedded,
                                    std::move(onHome));
}

// Has no fallback, as SettingsScreen is constructed directly. The embedded flag is again taken
// before onHome is moved.
QWidget *zelvaneSettingsScreen(std::function<void()> onHome, std::function<void(int)> onOpenPage)
{
    const bool embedded = bool(onHome);
    return new SettingsScreen(embedded, std::move(onHome), std::move(onOpenPage));
}

QWidget *zelvaneHubProScreen()
{
    // Uses the same screen id as zelvaneBridgeScreen, told apart by openHubPro. Without onHome,
    // the fallback is a full page that closes through its navigator.
    if (QWidget *screen = zelvaneBuildScreen(ZelvaneScreenId::bridgeMenu, {.openHubPro = true}))
        return screen;
    return new ZelvanePendingScreen(material_icons::router, QStringLiteral("HUB PRO"), false, {});
}

QWidget *zelvaneBridgeScreen(std::function<void()> onHome)
{
    if (QWidget *screen = zelvaneBuildScreen(ZelvaneScreenId::bridgeMenu, {.onHome = onHome}))
        return screen;
    const bool embedded = bool(onHome);
    return new ZelvanePendingScreen(material_icons::router, QStringLiteral("BRIDGE MENU"), embedded, std::move(onHome));
}

QWidget *zelvaneLocalSyncScreen(std::function<void()> onHome)
{
    if (QWidget *screen = zelvaneBuildScreen(ZelvaneScreenId::localSyncPage, {.onHome = onHome}))
        return screen;
    const bool embedded = bool(onHome);
    return new ZelvanePendingScreen(material_icons::deviceHub, QStringLiteral("CONTRÔLE LOCAL"), embedded,
                                    std::move(onHome));
}

QWidget *zelvaneSyncScreen(std::function<void()> onHome)
{
    if (QWidget *screen = zelvaneBuildScreen(ZelvaneScreenId::accountSyncPage, {.onHome = onHome}))
        return screen;
    const bool embedded = bool(onHome);
    return new ZelvanePendingScreen(material_icons::cloudSync, QStringLiteral("SYNCHRONISATION"), embedded,
                                    std::move(onHome));
}

// Finds the label by the object name set in functionPageHeader, so the two strings must stay
// equal. The text ids came from the earlier title and are cleared before the new text is set.
void ZelvanePendingScreen::setTitle(const QString &title)
{
    m_title = title;
    setAccessibleName(title);
    if (auto *label = findChild<ZelvaneText *>(QStringLiteral("functionPageHeaderTitle"))) {
        label->setTextIds({});
        label->setSourceText(title);
    }
}
