/*
 * The bar at the top of the main screen: menu and board on the left, an animated title,
 * notifications and settings on the right. Children are placed by hand in layoutChildren(), at
 * construction and at each resize, so the title can stay centred on the whole bar while there is
 * room. Board, notifications and settings run their callback if one is set, else navigate by
 * themselves. setBoardSignal() starts or stops a looping animation whose values go to the board
 * icon, which turns them into colour, size and glow.
 */
#include "main/app_header_widget.h"

#include "widgets/animated_title_widget.h"

#include "main/drawer_menu_widget.h"
#include "main/main_routes.h"
#include "main/material_icons.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "widgets/focus_ring.h"
#include "widgets/zelvane_panel.h"
#include "widgets/zelvane_text_widget.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>
#include <cmath>

namespace {
constexpr int kButtonWidth = 48;
// One way only, from rest to peak; the full cycle lasts twice as long.
constexpr int kBoardSignalMs = 900;
constexpr int kIconSize = 24;

// The buttons keep the colour they were built with, while the board icon calls this again at each
// paint without a signal.
QColor topMenuColor() { return zelvaneTopMenuColor(); }
QColor titleColor() { return zelvaneTitleColor(); }

// A header button: its glyph in the header's colour, a light veil under the
// pointer and while pressed, the white focus ring.
class HeaderIconButton : public ZelvaneIconButton {
public:
    HeaderIconButton(const std::optional<QString> &tooltip, const QColor &color, int radius, QWidget *parent)
        : ZelvaneIconButton(tooltip, parent), m_color(color), m_radius(radius)
    {
        // Makes Qt repaint when the pointer enters or leaves, which keeps the hover veil in step
        // with it.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Pressed wins over hovered, so only one veil is drawn: white at about 18 % or at about 8
        // %.
        if (isDown())
            zelvaneFillRounded(painter, rect(), m_radius, QColor(255, 255, 255, 46));
        else if (underMouse() && isEnabled())
            zelvaneFillRounded(painter, rect(), m_radius, QColor(255, 255, 255, 20));
        // The board button has no text and skips this; its glyph comes from the child icon.
        if (!text().isEmpty()) {
            painter.setFont(font());
            painter.setPen(m_color);
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextHideMnemonic, text());
        }
        if (hasFocus()) {
            if (m_radius > 0) {
                zelvaneDrawFocusRing(painter, QRectF(rect()), m_radius);
            } else {
                // With a radius of 0 the ring is four bars, each 2 thick, drawn inside the button.
                // QRect's bottom() and right() name the last pixel, hence the -1: at a width of
                // 48, right() is 47 and the bar covers 46 and 47. The side bars leave out 2 at
                // each end, so no corner is painted twice.
                const QColor ring = zelvaneFocusPen().color();
                const QRect r = rect();
                painter.fillRect(QRect(r.left(), r.top(), r.width(), 2), ring);
                painter.fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), ring);
                painter.fillRect(QRect(r.left(), r.top() + 2, 2, r.height() - 4), ring);
                painter.fillRect(QRect(r.right() - 1, r.top() + 2, 2, r.height() - 4), ring);
            }
        }
    }

private:
    QColor m_color;
    int m_radius;
};

// `parent` owns the button; the caller connects its click and sets its geometry. A radius of 0
// gives square veils and the square focus ring.
ZelvaneIconButton *iconButton(const QString &objectName, const std::optional<QString> &tooltip,
                              const QString &accessibleName, char16_t glyph, const QColor &color, int radius,
                              QWidget *parent)
{
    auto *button = new HeaderIconButton(tooltip, color, radius, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(accessibleName);
    button->setText(zelvaneIconText(glyph));
    button->setFont(zelvaneIconFont(kIconSize));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}
} // namespace

AppHeaderBoardIcon::AppHeaderBoardIcon(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appHeaderBoardIcon"));
    // The icon covers the whole board button, so pointer events must pass through to it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AppHeaderBoardIcon::setSignalValue(bool signalOn, double value)
{
    m_signalOn = signalOn;
    // `value` runs from 0 to 1. Without a signal it is forced to 0, so no part of a pulse remains.
    m_value = signalOn ? value : 0.0;
    update();
}

QColor AppHeaderBoardIcon::iconColor() const
{
    if (!m_signalOn)
        return topMenuColor();
    // Runs through 220 degrees of hue from 320: a value of 0 gives 320, 0.5 gives 430 - 360 = 70,
    // and 1 gives 540 - 360 = 180. The remainder stays below 360, which keeps the division below
    // within fromHsvF's range of 0 to 1.
    const double hue = std::fmod(220.0 * m_value + 320.0, 360.0);
    return QColor::fromHsvF(hue / 360.0, 0.9, 1.0);
}

// Pulses from 0.92 to 1.10, and is exactly 1 at rest.
double AppHeaderBoardIcon::scale() const { return m_signalOn ? 0.92 + 0.18 * m_value : 1.0; }

void AppHeaderBoardIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor color = iconColor();
    const QPointF centre = QRectF(rect()).center();
    // Moving the origin to the centre before scaling makes the icon grow around its middle. What
    // follows uses coordinates around 0, with the icon from -12 to 12.
    painter.translate(centre);
    painter.scale(scale(), scale());
    const QRectF iconRect(-kIconSize / 2.0, -kIconSize / 2.0, kIconSize, kIconSize);
    painter.setFont(zelvaneIconFont(kIconSize));
    painter.setPen(color);
    painter.drawText(iconRect, Qt::AlignCenter, zelvaneIconText(material_icons::cellTower));
    if (!m_signalOn)
        return;
    // The dot sits on the icon's top right corner, 2 further out, glowing.
    const QPointF dot(iconRect.right() + 2 - 3.5, iconRect.top() - 2 + 3.5);
    // The dot's centre is at (10.5, -10.5). Its glow reaches 8.5 from there at a value of 0 and
    // 13.5 at 1, before the pulse's own scaling.
    const double blur = 5.0 * m_value + 5.0;
    QRadialGradient glow(dot, 3.5 + blur);
    QColor inner = color;
    inner.setAlphaF(0.55);
    QColor outer = color;
    outer.setAlphaF(0.0);
    // Inside the first stop the inner colour is constant, then it fades. The outer stop is the
    // same colour at alpha 0, so the fade does not shift in hue.
    glow.setColorAt(0.3, inner);
    glow.setColorAt(1.0, outer);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(dot, 3.5 + blur, 3.5 + blur);
    // The solid dot goes over the glow, so its edge stays sharp.
    painter.setBrush(color);
    painter.drawEllipse(dot, 3.5, 3.5);
}

AppHeader::AppHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appHeader"));
    // Promises Qt that each paint covers the whole bar, so Qt does not clear it first. The full
    // black fill in paintEvent keeps that promise; a partial fill would leave old pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_menuButton = iconButton(QStringLiteral("appHeaderMenuButton"), QStringLiteral("Menu"), QStringLiteral("Menu"),
                              material_icons::menu, topMenuColor(), 0, this);
    connect(m_menuButton, &QAbstractButton::clicked, this, &AppHeader::openDrawer);

    m_boardButton = iconButton(QStringLiteral("appHeaderBoardButton"), QStringLiteral("BOARD"),
                               QStringLiteral("BOARD"), material_icons::cellTower, topMenuColor(), 0, this);
    m_boardButton->setText(QString()); // drawn by the icon below, which pulses
    m_boardIcon = new AppHeaderBoardIcon(m_boardButton);
    connect(m_boardButton, &QAbstractButton::clicked, this, &AppHeader::board);

    // The callback is looked up at each tap, so it can be set or changed after construction.
    m_title = new AnimatedHeaderTitle([this] {
        if (onTitleTap)
            onTitleTap();
    }, this);
    m_title->setObjectName(QStringLiteral("appHeaderTitle"));
    m_title->setAccessibleName(QStringLiteral("ZELVANE"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFontPixelSize(22);

    m_notificationsButton = iconButton(QStringLiteral("appHeaderNotificationsButton"), QStringLiteral("NOTIFICATIONS"),
                                       QStringLiteral("NOTIFICATIONS"), material_icons::notificationsNone,
                                       topMenuColor(), 0, this);
    connect(m_notificationsButton, &QAbstractButton::clicked, this, &AppHeader::notifications);

    m_settingsButton = iconButton(QStringLiteral("appHeaderSettingsButton"), QStringLiteral("SETTINGS"),
                                  QStringLiteral("SETTINGS"), material_icons::settings, titleColor(), 20,
                                  this);
    connect(m_settingsButton, &QAbstractButton::clicked, this, &AppHeader::settings);

    // Keyboard focus follows the bar from left to right.
    setTabOrder(m_menuButton, m_boardButton);
    setTabOrder(m_boardButton, m_notificationsButton);
    setTabOrder(m_notificationsButton, m_settingsButton);

    // Forward then backward without end while the board signals.
    m_boardSignalController = new QVariantAnimation(this);
    m_boardSignalController->setObjectName(QStringLiteral("boardSignalController"));
    // 0 to 1 in the first 900 ms, back to 0 at 1800. Start and end are equal, so the endless loop
    // has no jump.
    m_boardSignalController->setDuration(2 * kBoardSignalMs);
    m_boardSignalController->setStartValue(0.0);
    m_boardSignalController->setKeyValueAt(0.5, 1.0);
    m_boardSignalController->setEndValue(0.0);
    m_boardSignalController->setLoopCount(-1);
    // Passes the current flag along with the value, so a value arriving after the signal went off
    // draws the icon at rest.
    connect(m_boardSignalController, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_boardIcon->setSignalValue(m_boardSignal, value.toDouble()); });
    // Needs all the buttons, the icon and the title, so it comes after they are made.
    layoutChildren();
}

void AppHeader::setBoardSignal(bool on)
{
    // Repeating the same state must not restart a pulse that is running.
    if (on == m_boardSignal)
        return;
    // Set before the animation is touched, because the valueChanged handler reads it.
    m_boardSignal = on;
    if (on) {
        m_boardSignalController->start();
    } else {
        m_boardSignalController->stop();
        // stop() leaves the animation where it was; going back to 0 drops the value from
        // mid-pulse.
        m_boardSignalController->setCurrentTime(0);
    }
    m_boardIcon->setSignalValue(on, boardSignalValue());
}

double AppHeader::boardSignalValue() const
{
    if (!m_boardSignal)
        return 0.0;
    return m_boardSignalController->currentValue().toDouble();
}

bool AppHeader::narrow() const { return width() < kNarrowBelow; }
// Two buttons of 48 make 96; the wide form adds 8 of free space.
int AppHeader::leadingWidth() const { return narrow() ? 96 : 104; }
int AppHeader::titleSpacing() const { return narrow() ? 4 : 12; }
int AppHeader::settingsInset() const { return narrow() ? 9 : 12; }

QSize AppHeader::sizeHint() const { return QSize(360, kHeight); }
// Allows any width, so layoutChildren() must cope with a bar too narrow for its children.
QSize AppHeader::minimumSizeHint() const { return QSize(0, kHeight); }

void AppHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void AppHeader::layoutChildren()
{
    const int leading = leadingWidth();
    m_menuButton->setGeometry(0, 0, kButtonWidth, kHeight);
    m_boardButton->setGeometry(kButtonWidth, 0, kButtonWidth, kHeight);
    m_boardIcon->setGeometry(m_boardButton->rect());
    // 24 + 2 * 9 = 42 in the narrow form, 24 + 2 * 12 = 48 in the wide one. The right side is then
    // placed from the right edge inwards.
    const int settingsWidth = kIconSize + 2 * settingsInset();
    const int settingsLeft = width() - settingsWidth;
    m_settingsButton->setGeometry(settingsLeft, (kHeight - 40) / 2, settingsWidth, 40);
    const int notificationsLeft = settingsLeft - kButtonWidth;
    m_notificationsButton->setGeometry(notificationsLeft, 0, kButtonWidth, kHeight);
    // Centred in the bar while it fits between the two sides.
    const int spacing = titleSpacing();
    const int minLeft = leading + spacing;
    const int maxRight = notificationsLeft - spacing;
    const int wanted = m_title->sizeHint().width();
    const int available = std::max(0, maxRight - minLeft);
    // In the wide form at a width of 800, settings start at 752 and notifications at 704, so the
    // title may use 116 to 692. One that wants 200 gets it, at 300.
    const int titleWidth = std::min(wanted, available);
    int left = (width() - titleWidth) / 2;
    // Room to the left and right differs, so a centred title can run into the left side. In the
    // narrow form at a width of 360 the limits are 100 and 266: a title of 166 would start at 97
    // and is moved to 100. The inner max keeps the upper bound from falling below the lower one,
    // which std::clamp does not allow, when there is no room at all.
    left = std::clamp(left, minLeft, std::max(minLeft, maxRight - titleWidth));
    m_title->setGeometry(left, 0, titleWidth, kHeight);
}

void AppHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

bool AppHeader::eventFilter(QObject *watched, QEvent *event)
{
    return QWidget::eventFilter(watched, event);
}

void AppHeader::openDrawer()
{
    // Without a drawer around the header the click does nothing.
    if (ZelvaneDrawerOverlay *drawer = ZelvaneDrawerOverlay::nearest(this))
        drawer->openDrawer();
}

void AppHeader::board()
{
    // A callback replaces the default move entirely. The default here changes the main page,
    // whereas notifications() and settings() push a full screen.
    if (onBoard)
        onBoard();
    else
        goMainPage(this, main_pages::board);
}

void AppHeader::notifications()
{
    if (onNotifications)
        onNotifications();
    else
        zelvanePushFullScreen(this, zelvaneNotificationsScreen({}));
}

void AppHeader::settings()
{
    // Same rule as board(): the screen is created only if no callback is set.
    if (onSettings)
        onSettings();
    else
        zelvanePushFullScreen(this, zelvaneSettingsScreen({}, {}));
}
