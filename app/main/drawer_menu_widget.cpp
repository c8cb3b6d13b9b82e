/*
 * Shows a side menu over a host widget: a dimming layer covers the host and carries a scrolling
 * panel of menu cards. The panel is built at the first openDrawer(), then kept and only shown or
 * hidden; before each showing it emits aboutToOpen so that its content can be brought up to date.
 * A card made by addEntry() closes the overlay around it and then runs its action. Two menus are
 * built this way: one bound to a main screen, and one that navigates from its own place in the
 * widget tree.
 */
#include "main/drawer_menu_widget.h"

#include "main/account_identity_widget.h"
#include "main/app_title.h"
#include "main/connection_card_widget.h"
#include "main/main_routes.h"
#include "main/main_screen.h"
#include "main/material_icons.h"
#include "main/navigator_widget.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "sync/account_sync.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "widgets/focus_ring.h"
#include "widgets/text_color.h"

#include <QEnterEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kDrawerWidth = 304;
constexpr int kEndMargin = 56; // the part of the page left visible on a small frame
} // namespace

// The builder is only stored here, so a drawer that is not opened costs no menu widgets. The host
// is both parent and watched object and must not be null.
ZelvaneDrawerOverlay::ZelvaneDrawerOverlay(std::function<QWidget *()> build, QWidget *host)
    : QWidget(host), m_build(std::move(build))
{
    setObjectName(QStringLiteral("drawerOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    // The drawer scrolls when its entries do not fit the frame's height.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("drawerScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    host->installEventFilter(this);
    // Hidden explicitly, or the overlay would appear together with its host.
    hide();
    place();
}

// Climbs from the widget itself towards the window and looks only at direct children on each
// level, so the overlay of the innermost host wins over one further out. Null when none is found
// or the widget is null.
ZelvaneDrawerOverlay *ZelvaneDrawerOverlay::nearest(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *overlay = w->findChild<ZelvaneDrawerOverlay *>(QString(), Qt::FindDirectChildrenOnly))
            return overlay;
    return nullptr;
}

// The search starts at the parent, so an overlay passed in does not find itself. Unlike with
// nearest(), the widget has to be inside the overlay.
ZelvaneDrawerOverlay *ZelvaneDrawerOverlay::holding(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *overlay = qobject_cast<ZelvaneDrawerOverlay *>(w))
            return overlay;
    return nullptr;
}

void ZelvaneDrawerOverlay::place()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    // Leaves 56 px of the host visible until the full 304 px fit: a host 340 wide gets a drawer of
    // 284, one of 360 or more gets 304. Below 56 the width is held at 0 instead of going negative.
    const int width = std::max(0, std::min(kDrawerWidth, this->width() - kEndMargin));
    if (auto *scroll = findChild<QScrollArea *>(QStringLiteral("drawerScroll")))
        scroll->setGeometry(0, 0, width, height());
}

void ZelvaneDrawerOverlay::openDrawer()
{
    // Runs once: the builder is dropped after use, which also frees what it captured, and the
    // scroll area takes ownership of the widget. Without a builder an empty widget is used.
    if (!m_drawer) {
        m_drawer = m_build ? m_build() : new QWidget;
        m_build = {};
        if (auto *scroll = findChild<QScrollArea *>(QStringLiteral("drawerScroll")))
            scroll->setWidget(m_drawer);
    }
    // Sent before show(), so the content is already up to date when it appears.
    if (auto *panel = qobject_cast<ZelvaneDrawerPanel *>(m_drawer))
        Q_EMIT panel->aboutToOpen();
    place();
    // Shown before the focus is set below, as a hidden widget cannot take it at once. With no card
    // the overlay itself takes the focus, so Escape still works.
    show();
    raise();
    // The first entry takes the keyboard focus.
    if (QWidget *first = m_drawer->findChild<HueDrawerMenuCard *>())
        first->setFocus(Qt::PopupFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
}

void ZelvaneDrawerOverlay::closeDrawer() { hide(); }

// The resize is not consumed, so the host still handles it itself.
bool ZelvaneDrawerOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void ZelvaneDrawerOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 138));
}

// A card accepts its own left press, so choosing an entry does not end here.
void ZelvaneDrawerOverlay::mousePressEvent(QMouseEvent *) { closeDrawer(); }

// A focused card leaves Escape unhandled, so the key climbs through the parents to this overlay.
void ZelvaneDrawerOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeDrawer();
        return;
    }
    QWidget::keyPressEvent(event);
}

HueDrawerMenuCard::HueDrawerMenuCard(char16_t icon, const QString &label, std::function<void()> action,
                                     QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_label(label), m_textIds{zelvaneTextId(label)},
      m_action(std::move(action))
{
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

QSize HueDrawerMenuCard::sizeHint() const { return QSize(240, 52); }

void HueDrawerMenuCard::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hoverAccent = zelvaneRandomHoverAccent();
    update();
}

void HueDrawerMenuCard::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hoverAccent.reset();
    update();
}

void HueDrawerMenuCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The inset is half of the 1.5 px hover pen, so the stroke stays inside the widget. It applies
    // without a pen as well, so the filled shape does not shift when the hover starts.
    const QRectF card = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setBrush(QColor::fromRgba(0xFF212121));
    if (m_hoverAccent)
        painter.setPen(QPen(*m_hoverAccent, 1.5));
    else
        painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(card, 12, 12);
    if (hasFocus())
        zelvaneDrawFocusRing(painter, QRectF(rect()), 12);
    const QColor text = isDown() ? QColor(255, 255, 255, 200) : QColor(Qt::white);
    painter.setPen(text);
    painter.setFont(zelvaneIconFont(22));
    painter.drawText(QRectF(14, 0, 24, height()), Qt::AlignCenter, zelvaneIconText(m_icon));
    painter.setFont(zelvaneIconFont(20));
    painter.setPen(QColor(255, 255, 255, 150));
    painter.drawText(QRectF(width() - 34, 0, 20, height()), Qt::AlignCenter,
                     zelvaneIconText(material_icons::chevronRight));
    QFont label(kZelvaneFontFamily);
    label.setPixelSize(15);
    label.setWeight(QFont::Bold);
    painter.setFont(label);
    painter.setPen(text);
    // The label gets the card's width less 92. In a 304 px drawer with no scroll bar showing, the
    // panel's margins of 20 leave a card 264 wide: the label runs from 52 to 224 and the chevron's
    // box from 230 to 250.
    const QRectF labelRect(52, 0, width() - 52 - 40, height());
    const QString shown = QFontMetricsF(label).elidedText(zelvaneTranslatedText(m_label, m_textIds), Qt::ElideRight, labelRect.width());
    painter.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
}

ZelvaneDrawerPanel::ZelvaneDrawerPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("drawerPanel"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(8);
}

HueDrawerMenuCard *ZelvaneDrawerPanel::addEntry(const QString &objectName, char16_t icon, const QString &label,
                                                std::function<void()> action)
{
    // The card gets no action of its own, because that one would run before the drawer closes.
    auto *card = new HueDrawerMenuCard(icon, label, {}, this);
    card->setObjectName(objectName);
    // The drawer closes first; the action may replace the whole screen.
    connect(card, &QAbstractButton::clicked, this, [card, action] {
        // Looked up at the click, since drawerMenu() adds its entries before the panel has a
        // parent. Outside an overlay the action still runs.
        if (ZelvaneDrawerOverlay *overlay = ZelvaneDrawerOverlay::holding(card))
            overlay->closeDrawer();
        if (action)
            action();
    });
    m_column->addWidget(card);
    return card;
}

void ZelvaneDrawerPanel::addVersionLine(int pixelSize)
{
    auto *version = new QLabel(kZelvaneAppTitle, this);
    version->setObjectName(QStringLiteral("drawerVersion"));
    version->setTextFormat(Qt::PlainText);
    version->setAlignment(Qt::AlignHCenter);
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    version->setFont(font);
    zelvaneSetTextColor(version, QColor(255, 255, 255, 97));
    m_column->addWidget(version);
}

void ZelvaneDrawerPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

// Returns a panel with no parent; the caller has to place it, as openDrawer() does with a
// builder's result.
ZelvaneDrawerPanel *drawerMenu(MainScreen &screen)
{
    auto *panel = new ZelvaneDrawerPanel;
    panel->setObjectName(QStringLiteral("drawerMenu"));
    QVBoxLayout *column = panel->column();
    column->addSpacing(40);
    ConnectionCardOptions compact;
    compact.compact = true;
    column->addWidget(new ConnectionCardWidget(screen.state(), compact, panel));
    column->addSpacing(6);
    QPointer<MainScreen> self(&screen);
    // The screen may be gone by the time a card is clicked, so the handlers check the guarded
    // pointer first.
    auto page = [self](int p) {
        return [self, p] {
            if (self)
                self->navigation().openPageFromDrawer(p);
        };
    };
    // The width is asked at the click, so the choice follows a resized window. The screen to push
    // is passed as a function and made only on a narrow frame, anew for each click.
    auto wideOr = [self](int p, std::function<QWidget *()> pushed) {
        return [self, p, pushed] {
            if (!self)
                return;
            if (self->isWide())
                self->openDesktopPage(p);
            else
                zelvanePushFullScreen(self, pushed());
        };
    };
    panel->addEntry(QStringLiteral("drawerHome"), material_icons::home, QStringLiteral("Home"), [self] {
        if (self)
            self->navigation().goHomeFromDrawer();
    });
    panel->addEntry(QStringLiteral("drawerBoard"), material_icons::cellTower, QStringLiteral("BOARD"),
                    page(main_pages::board));
    panel->addEntry(QStringLiteral("drawerLights"), material_icons::lightbulb, QStringLiteral("Lights"),
                    page(main_pages::lightsAndGroups));
    panel->addEntry(QStringLiteral("drawerAmbiances"), material_icons::palette, QStringLiteral("Ambiances"),
                    page(main_pages::ambiances));
    panel->addEntry(QStringLiteral("drawerDisco"), material_icons::equalizer, QStringLiteral("ZELVANE DISCO"),
                    page(main_pages::disco));
    panel->addEntry(QStringLiteral("drawerAuto"), material_icons::schedule, QStringLiteral("Auto"),
                    page(main_pages::automation));
    panel->addEntry(QStringLiteral("drawerDimmer"), material_icons::tune, QStringLiteral("Dimmer"),
                    page(main_pages::dimmers));
    panel->addEntry(QStringLiteral("drawerBridgeMenu"), material_icons::router, QStringLiteral("BRIDGE MENU"),
                    wideOr(main_pages::bridgeMenu, [] { return zelvaneBridgeScreen({}); }));
    panel->addEntry(QStringLiteral("drawerLocalSharing"), material_icons::deviceHub, QStringLiteral("Contrôle local"),
                    wideOr(main_pages::localSharing, [] { return zelvaneLocalSyncScreen({}); }));
    panel->addEntry(QStringLiteral("drawerAccountSync"), material_icons::cloudSync, QStringLiteral("Synchronisation"),
                    wideOr(main_pages::accountSync, [] { return zelvaneSyncScreen({}); }));
    column->addSpacing(22);
    panel->addVersionLine(12);
    // The account's first name, read again each time the drawer opens.
    auto *name = new QLabel(panel);
    name->setObjectName(QStringLiteral("drawerAccountName"));
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignHCenter);
    name->setWordWrap(true);
    name->setContentsMargins(0, 5, 0, 0);
    zelvaneSetTextColor(name, QColor(255, 255, 255, 179));
    column->addWidget(name);
    // Without a first name the label is hidden and takes no space in the column. The font size is
    // worked out again from the screen's present width, or from 0 if the screen is gone.
    auto refreshName = [self, name] {
        const std::optional<QString> firstName = zelvaneAccountFirstName();
        name->setVisible(firstName.has_value());
        name->setText(firstName.value_or(QString()));
        QFont font(kZelvaneFontFamily);
        font.setPixelSize(zelvaneAccountNamePixelSize(self ? self->width() : 0));
        font.setWeight(QFont::DemiBold);
        name->setFont(font);
    };
    refreshName();
    // The label is the connection's context, so the handler is dropped with it and cannot touch a
    // deleted label.
    QObject::connect(panel, &ZelvaneDrawerPanel::aboutToOpen, name, refreshName);
    column->addStretch(1);
    return panel;
}

// Needs no main screen, as its actions pass the drawer itself as the starting point. It has
// neither the connection card nor the disco entry of drawerMenu().
GlobalDrawer::GlobalDrawer(QWidget *parent) : ZelvaneDrawerPanel(parent)
{
    setObjectName(QStringLiteral("globalDrawer"));
    // Written with this->, because the new local variable hides the method of the same name.
    QVBoxLayout *column = this->column();
    column->addSpacing(40);
    auto page = [this](int p) { return [this, p] { goMainPage(this, p); }; };
    addEntry(QStringLiteral("drawerHome"), material_icons::home, QStringLiteral("Home"), page(main_pages::home));
    addEntry(QStringLiteral("drawerBoard"), material_icons::cellTower, QStringLiteral("BOARD"), page(main_pages::board));
    addEntry(QStringLiteral("drawerLights"), material_icons::lightbulb, QStringLiteral("Lights"),
             page(main_pages::lightsAndGroups));
    addEntry(QStringLiteral("drawerAmbiances"), material_icons::palette, QStringLiteral("Ambiances"),
             page(main_pages::ambiances));
    addEntry(QStringLiteral("drawerAuto"), material_icons::schedule, QStringLiteral("Auto"),
             page(main_pages::automation));
    addEntry(QStringLiteral("drawerDimmer"), material_icons::tune, QStringLiteral("Dimmer"),
             page(main_pages::dimmers));
    // Replaces the routes, while the two entries below push their screen.
    addEntry(QStringLiteral("drawerBridgeMenu"), material_icons::router, QStringLiteral("BRIDGE MENU"),
             [this] { zelvaneReplaceRoutes(this, zelvaneBridgeScreen({})); });
    addEntry(QStringLiteral("drawerLocalSharing"), material_icons::deviceHub, QStringLiteral("Contrôle local"),
             [this] { zelvanePushFullScreen(this, zelvaneLocalSyncScreen({})); });
    addEntry(QStringLiteral("drawerAccountSync"), material_icons::cloudSync, QStringLiteral("Synchronisation"),
             [this] { zelvanePushFullScreen(this, zelvaneSyncScreen({})); });
    column->addWidget(new ZelvaneAccountIdentity([this] { zelvanePushFullScreen(this, zelvaneSyncScreen({})); },
                                                 true, true, this));
    column->addSpacing(22);
    addVersionLine(12);
    column->addStretch(1);
}
