/*
 * Builds a scrolling column of page entries and paints each one from the shared shell state. A
 * button keeps no page or hover flag of its own: it compares its page and label with state.shell,
 * and its enter and leave events write the hovered label and accent back there. A change reaches
 * the outlines when the pane's refresh() passes it to the buttons, which fade from the colour on
 * screen to the new one. Clicks go to the screen's openDesktopPage(). The buttons hold a plain
 * reference to the state, so the state has to outlive the pane.
 */
#include "main/desktop_navigation_widget.h"

#include "main/account_identity_widget.h"
#include "main/app_title.h"
#include "main/connection_card_widget.h"
#include "main/main_screen.h"
#include "main/material_icons.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "widgets/zelvane_text_widget.h"
#include "widgets/text_color.h"
#include "widgets/widget_look.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int kOutlineMs = 190;

QColor titleColor() { return zelvaneTitleColor(); }

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// The label does three jobs: it is the text shown, the source of the translation id and the key of
// the hover state. Two entries with the same label would light up together, so labels have to
// differ across both tables.
struct Entry {
    char16_t icon;
    const char *label;
    int page;
};
const Entry kMainEntries[] = {
    {material_icons::home, "HOME", main_pages::home},
    {material_icons::cellTower, "BOARD", main_pages::board},
    {material_icons::lightbulb, "LIGHTS / GROUPES", main_pages::lightsAndGroups},
    {material_icons::palette, "AMBIANCES", main_pages::ambiances},
    {material_icons::equalizer, "ZELVANE DISCO", main_pages::disco},
    {material_icons::schedule, "AUTO", main_pages::automation},
    {material_icons::tune, "DIMMER", main_pages::dimmers},
};
const Entry kBridgeEntries[] = {
    {material_icons::router, "BRIDGE MENU", main_pages::bridgeMenu},
    {material_icons::deviceHub, "CONTRÔLE LOCAL", main_pages::localSharing},
    {material_icons::cloudSync, "SYNCHRONISATION", main_pages::accountSync},
};

// At the fixed height of 24 the bar starts at y 11.5 and is one pixel thick, which centres it with
// space on both sides.
class PaneDivider : public QWidget {
public:
    explicit PaneDivider(QWidget *parent) : QWidget(parent) { setFixedHeight(24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, height() / 2.0 - 0.5, width(), 1), QColor(255, 255, 255, 31));
    }
};
} // namespace

DesktopNavigationButton::DesktopNavigationButton(MainScreenState &state, char16_t icon, const QString &label, int page,
                                                 QWidget *parent)
    : QAbstractButton(parent), m_state(state), m_icon(icon), m_label(label), m_textIds{zelvaneTextId(label)},
      m_page(page)
{
    setObjectName(QStringLiteral("desktopNavigationButton%1").arg(page));
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Shown and target colours start out equal, so the first refresh() does not fade in from an
    // invalid colour.
    m_shownOutline = m_targetOutline = outlineColor();
    m_outlineAnimation = new QVariantAnimation(this);
    m_outlineAnimation->setDuration(kOutlineMs);
    connect(m_outlineAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shownOutline = value.value<QColor>();
        update();
    });
}

bool DesktopNavigationButton::selected() const { return m_state.shell.page == m_page; }

bool DesktopNavigationButton::hovered() const { return m_state.shell.hoveredNavigationLabel == m_label; }

// Hover is tested before selection, so the selected entry also shows its accent while the pointer
// is on it. A hovered label with no stored colour falls through to the selected or the resting
// outline.
QColor DesktopNavigationButton::outlineColor() const
{
    if (hovered() && m_state.shell.navigationHoverColors.contains(m_label))
        return m_state.shell.navigationHoverColors.value(m_label);
    if (selected())
        return withAlpha(titleColor(), 0.72);
    return QColor(255, 255, 255, 31);
}

double DesktopNavigationButton::outlineWidth() const
{
    if (hovered() && m_state.shell.navigationHoverColors.contains(m_label))
        return 1.5;
    return 1.0;
}

void DesktopNavigationButton::refresh()
{
    const QColor target = outlineColor();
    // A hidden button jumps straight to the new colour, so no outdated fade plays when the pane is
    // next shown.
    if (target != m_targetOutline && !isVisible()) {
        m_outlineAnimation->stop();
        m_shownOutline = m_targetOutline = target;
    } else if (target != m_targetOutline) {
        // The fade starts from the colour on screen, not from the old target: if the pointer
        // leaves 95 ms into the 190 ms hover fade, the way back starts at the half-mixed colour.
        // An unchanged target enters neither branch, so repeated refreshes do not restart a
        // running fade.
        m_targetOutline = target;
        m_outlineAnimation->stop();
        m_outlineAnimation->setStartValue(m_shownOutline);
        m_outlineAnimation->setEndValue(target);
        m_outlineAnimation->start();
    }
    setAccessibleDescription(selected() ? QStringLiteral("selected") : QString());
    update();
}

QSize DesktopNavigationButton::sizeHint() const { return QSize(200, 48); }
QSize DesktopNavigationButton::minimumSizeHint() const { return QSize(120, 48); }

void DesktopNavigationButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    const QColor accent = zelvaneRandomHoverAccent();
    // Accent and label are set in one update, because outlineColor() needs both to show the hover.
    // The new accent replaces the one stored for this label earlier.
    m_state.shell.update([&] {
        m_state.shell.navigationHoverColors.insert(m_label, accent);
        m_state.shell.hoveredNavigationLabel = m_label;
    });
}

void DesktopNavigationButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    // If another entry has already put its label here, this late leave must not clear it. The
    // accent stays in the map, but counts only while the label is hovered.
    if (m_state.shell.hoveredNavigationLabel == m_label)
        m_state.shell.update([&] { m_state.shell.hoveredNavigationLabel.reset(); });
}

void DesktopNavigationButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double penWidth = hasFocus() ? 2.0 : outlineWidth();
    const QColor outline = hasFocus() ? QColor(Qt::white) : m_shownOutline;
    // Half the pen width, since a stroke lies centred on its path; without the inset its outer
    // half would be cut off at the widget's edge.
    const double inset = penWidth / 2;
    painter.setPen(QPen(outline, penWidth));
    painter.setBrush(isDown() ? QColor(255, 255, 255, 20) : QColor(Qt::transparent));
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12, 12);

    const bool isSelected = selected();
    const QColor iconColor = isSelected ? titleColor() : QColor(255, 255, 255, 179);
    // Read from the state directly, so the text brightens at once while the outline is still
    // fading.
    const QColor labelColor = isSelected || hovered() ? QColor(Qt::white) : QColor(255, 255, 255, 179);
    painter.setPen(iconColor);
    painter.setFont(zelvaneIconFont(22));
    painter.drawText(QRectF(10, 0, 24, height()), Qt::AlignCenter, zelvaneIconText(m_icon));
    painter.setFont(zelvaneIconFont(20));
    painter.drawText(QRectF(width() - 28, 0, 20, height()), Qt::AlignCenter,
                     zelvaneIconText(material_icons::chevronRight));
    QFont label(kZelvaneFontFamily);
    label.setPixelSize(13);
    label.setWeight(QFont::ExtraBold);
    painter.setFont(label);
    painter.setPen(labelColor);
    // The label takes what the icon and chevron leave. At a width of 200 it runs from 44 to 170
    // and the chevron's box from 172 to 192; longer text ends in an ellipsis.
    const QRectF labelRect(44, 0, width() - 44 - 30, height());
    painter.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(label).elidedText(zelvaneTranslatedText(m_label, m_textIds), Qt::ElideRight,
                                                     labelRect.width()));
}

DesktopNavigationPane::DesktopNavigationPane(MainScreen &screen, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("desktopNavigationPane"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = zelvaneLookScrollArea("thinPaneScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    // The thin scroll bar sits in the right margin when the entries overflow.
    column->setContentsMargins(18, 20, 12, 18);
    column->setSpacing(0);

    auto *heading = new ZelvaneText(QStringLiteral("TÉLÉCOMMANDE WINDOWS"), {zelvaneTextId(u"TÉLÉCOMMANDE WINDOWS")},
                                    content);
    heading->setObjectName(QStringLiteral("desktopNavigationHeading"));
    QFont headingFont(kZelvaneFontFamily);
    headingFont.setPixelSize(11);
    headingFont.setWeight(QFont::Black);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    heading->setFont(headingFont);
    zelvaneSetTextColor(heading, QColor(255, 255, 255, 138));
    column->addWidget(heading);
    column->addSpacing(10);

    MainScreenState &state = screen.state();
    ConnectionCardOptions compact;
    compact.compact = true;
    column->addWidget(new ConnectionCardWidget(state, compact, content));
    column->addSpacing(8);
    // Guarded pointer, so that a click arriving after the screen is destroyed does nothing.
    QPointer<MainScreen> self(&screen);
    auto addButton = [&](const Entry &entry) {
        auto *button = new DesktopNavigationButton(state, entry.icon, QString::fromUtf8(entry.label), entry.page, content);
        const int page = entry.page;
        connect(button, &QAbstractButton::clicked, this, [self, page] {
            if (self)
                self->openDesktopPage(page);
        });
        column->addWidget(button);
        column->addSpacing(6);
        m_buttons << button;
    };
    // Table order is display order. The last button's 6 px and the divider's 24 leave 30 px
    // between the two groups of buttons.
    for (const Entry &entry : kMainEntries)
        addButton(entry);
    column->addWidget(new PaneDivider(content));
    for (const Entry &entry : kBridgeEntries)
        addButton(entry);

    column->addSpacing(18);
    auto *version = new QLabel(kZelvaneAppTitle, content);
    version->setObjectName(QStringLiteral("desktopNavigationVersion"));
    version->setTextFormat(Qt::PlainText);
    version->setAlignment(Qt::AlignHCenter);
    QFont versionFont(kZelvaneFontFamily);
    versionFont.setPixelSize(12);
    version->setFont(versionFont);
    zelvaneSetTextColor(version, QColor(255, 255, 255, 97));
    column->addWidget(version);
    m_identity = new ZelvaneAccountIdentity(
        [self] {
            if (self)
                self->openDesktopPage(main_pages::accountSync);
        },
        true, true, content);
    column->addWidget(m_identity);
    column->addStretch(1);
}

// A linear search over both groups; null for a page that has no entry here, so callers have to
// check.
DesktopNavigationButton *DesktopNavigationPane::button(int page) const
{
    for (DesktopNavigationButton *button : m_buttons)
        if (button->page() == page)
            return button;
    return nullptr;
}

void DesktopNavigationPane::refresh()
{
    for (DesktopNavigationButton *button : std::as_const(m_buttons))
        button->refresh();
}

void DesktopNavigationPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(0xFF09090D));
}
