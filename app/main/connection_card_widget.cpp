/*
 * Lays out the card's icons and text lines once in the constructor, then keeps them in step with
 * the connection status. Change signals lead to refresh(), which builds a new
 * ConnectionCardContent, compares it with the one kept in m_shown and rewrites the labels only on
 * a difference. The labels draw themselves; paintEvent() draws the rounded background, the border
 * in m_statusColor and the focus ring. The regular title is fitted again after each content change
 * and each resize. A click starts the mode chooser as a coroutine.
 */
#include "main/connection_card_widget.h"

#include "base/async.h"
#include "link/hue_http.h"
#include "main/app_theme.h"
#include "main/connection_mode_dialog.h"
#include "main/material_icons.h"
#include "main_state/connection_choice.h"
#include "main_state/main_screen_state.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// Material Icons code points.
constexpr char16_t kCellTower = 0xEBBA;
constexpr char16_t kSwapHoriz = 0xE8D4;
constexpr char16_t kRouter = 0xE328;

constexpr int kRegularTitlePx = 18;
constexpr int kCompactTitlePx = 16;
constexpr int kSmallestTitlePx = 8;
// Empty strip under a board card. The constructor adds it to the layout's bottom margin and
// paintEvent() takes it off the painted rectangle, so both must use the same value to keep texts
// and background aligned.
constexpr int kBoardBottomMargin = 16;

QFont textFont(int pixelSize, QFont::Weight weight)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Decides whether refresh() may leave the card alone, so it has to cover each field the card
// displays: a field left out could change without the labels following.
bool sameContent(const ConnectionCardContent &a, const ConnectionCardContent &b)
{
    return a.mode == b.mode && a.title == b.title && a.firstLine == b.firstLine && a.routeLine == b.routeLine
           && a.color.argb == b.color.argb && a.activeHubLine == b.activeHubLine
           && a.bridgeUnreachable == b.bridgeUnreachable;
}

QLabel *iconLabel(char16_t glyph, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(QString(QChar(glyph)), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(zelvaneIconFont(pixelSize));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(pixelSize + 4, pixelSize + 4);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}
} // namespace

ConnectionCardWidget::ConnectionCardWidget(MainScreenState &state, ConnectionCardOptions options, QWidget *parent)
    : QAbstractButton(parent), m_state(&state), m_options(options)
{
    setObjectName(QStringLiteral("connectionModeCard"));
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent() reads underMouse(); this attribute makes Qt repaint the card when the pointer
    // enters or leaves.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    const bool compact = options.compact;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(compact ? 10 : 16, compact ? 10 : 14, compact ? 8 : 14,
                            (compact ? 10 : 14) + (options.board ? kBoardBottomMargin : 0));
    row->setSpacing(compact ? 6 : 14);

    m_tower = iconLabel(kCellTower, compact ? 22 : 28, this);
    m_tower->setObjectName(QStringLiteral("connectionCardTowerIcon"));
    row->addWidget(m_tower, 0, compact ? Qt::AlignVCenter : Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(compact ? 1 : 3);
    m_title = new ZelvaneText(QString(), {}, this);
    m_title->setObjectName(QStringLiteral("connectionCardTitle"));
    m_title->setFont(textFont(compact ? kCompactTitlePx : kRegularTitlePx, QFont::ExtraBold));
    // Lets the layout make the label narrower than its text. Otherwise a long title would push the
    // card wider and leave fitTitle() nothing to fit.
    m_title->setMinimumWidth(1);
    if (compact) {
        // The narrow panes keep the 16 px title: it wraps instead of shrinking.
        m_title->setWordWrap(true);
        m_title->setMaxLines(2);
        m_title->setOverflow(ZelvaneText::Overflow::Ellipsis);
    }
    texts->addWidget(m_title);

    m_firstLine = new ZelvaneText(QString(), {}, this);
    m_firstLine->setObjectName(QStringLiteral("connectionCardFirstLine"));
    m_firstLine->setFont(textFont(14, QFont::Normal));
    // The first line wraps; compact, the route line too, and only the last
    // line shown may end with "…".
    m_firstLine->setWordWrap(true);
    m_firstLine->setMaxLines(2);
    m_firstLine->setOverflow(ZelvaneText::Overflow::Ellipsis);
    m_firstLine->setMinimumWidth(1);
    texts->addWidget(m_firstLine);

    m_route = new ZelvaneText(QString(), {}, this);
    m_route->setObjectName(QStringLiteral("connectionCardRoute"));
    m_route->setFont(textFont(13, QFont::Normal));
    m_route->setWordWrap(compact);
    m_route->setMaxLines(compact ? 2 : 1);
    m_route->setOverflow(ZelvaneText::Overflow::Ellipsis);
    m_route->setMinimumWidth(1);
    zelvaneSetTextColor(m_route, QColor(0xFF, 0xFF, 0xFF, 0xB3));
    texts->addWidget(m_route);

    // The compact form leaves m_hubRow and m_hub null, so code that uses them has to test m_hubRow
    // first.
    if (!compact) {
        m_hubRow = new QWidget(this);
        m_hubRow->setObjectName(QStringLiteral("connectionCardHubRow"));
        auto *hubLine = new QHBoxLayout(m_hubRow);
        hubLine->setContentsMargins(0, 3, 0, 0);
        hubLine->setSpacing(6);
        const QColor green = QColor::fromRgba(kConnectionHubGreen.argb);
        QLabel *router = iconLabel(kRouter, 16, m_hubRow);
        router->setObjectName(QStringLiteral("connectionCardRouterIcon"));
        zelvaneSetTextColor(router, green);
        hubLine->addWidget(router);
        m_hub = new ZelvaneText(QString(), {}, m_hubRow);
        m_hub->setObjectName(QStringLiteral("connectionCardHub"));
        m_hub->setFont(textFont(12, QFont::Bold));
        m_hub->setMaxLines(1);
        m_hub->setOverflow(ZelvaneText::Overflow::Ellipsis);
        m_hub->setMinimumWidth(1);
        zelvaneSetTextColor(m_hub, green);
        hubLine->addWidget(m_hub, 1);
        texts->addWidget(m_hubRow);
    }
    row->addLayout(texts, 1);

    m_swap = iconLabel(kSwapHoriz, compact ? 20 : 24, this);
    m_swap->setObjectName(QStringLiteral("connectionCardSwapIcon"));
    zelvaneSetTextColor(m_swap, QColor(0xFF, 0xFF, 0xFF, 0xB3));
    row->addWidget(m_swap, 0, Qt::AlignVCenter);

    // A press on a text has to count as a press on the card. On the hub row below, the attribute
    // covers its children too.
    for (QLabel *label : {static_cast<QLabel *>(m_title), static_cast<QLabel *>(m_firstLine),
                          static_cast<QLabel *>(m_route)})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_hubRow)
        m_hubRow->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The content depends on the shared connection status, the main screen state and its
    // connection part. One event may fire several of these signals; refresh() drops the repeats.
    // Qt removes the connections when the card is destroyed.
    connect(&zelvaneConnectionStatusNotifier(), &ZelvaneNotifierBase::changed, this, &ConnectionCardWidget::refresh);
    connect(&state, &MainScreenState::changed, this, &ConnectionCardWidget::refresh);
    connect(&state.connection, &MainScreenPart::changed, this, &ConnectionCardWidget::refresh);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The choice takes longer than this handler, so it runs as a spawned task. It holds
        // guarded pointers, since the state or the card may be destroyed while the dialog is open.
        zelvaneSpawn(chooseConnectionMode(m_state, this), "mode de connexion");
    });
    // Comes last because it writes to the labels built above; it also gives the tower icon its
    // first colour.
    refresh();
}

void ConnectionCardWidget::refresh()
{
    // A state that has been destroyed reads as null here and counts as no unreachable bridge.
    const ConnectionCardContent card = connectionCardContent(m_state && m_state->connection.bridgeUnreachable);
    // The card is read again after every bridge answer; it changes only
    // when what it shows changed.
    if (m_shown && sameContent(*m_shown, card))
        return;
    m_shown = card;
    // The card draws only its border in the status colour; the texts that
    // changed redraw themselves.
    const QColor statusColor = QColor::fromRgba(card.color.argb);
    // Compared before m_statusColor is overwritten, or a new colour would go unnoticed and the
    // border would not be repainted.
    const bool borderChanged = statusColor != m_statusColor;
    m_statusColor = statusColor;
    m_title->setSourceText(card.title);
    m_firstLine->setSourceText(card.firstLine);
    m_route->setSourceText(card.routeLine);
    zelvaneSetTextColor(m_title, m_statusColor);
    zelvaneSetTextColor(m_tower, m_statusColor);
    // An unreachable bridge is said in the warning colour.
    const QColor warning = QColor::fromRgba(kConnectionOrange.argb);
    zelvaneSetTextColor(m_route, card.bridgeUnreachable ? warning : QColor(0xFF, 0xFF, 0xFF, 0xB3));
    if (m_hubRow) {
        m_hubRow->setVisible(card.activeHubLine.has_value());
        m_hub->setSourceText(card.activeHubLine.value_or(QString()));
        const QColor hubColor = card.bridgeUnreachable ? warning : QColor::fromRgba(kConnectionHubGreen.argb);
        zelvaneSetTextColor(m_hub, hubColor);
        // The router icon has no member of its own: it is found by the object name set in the
        // constructor, so the two names must match.
        if (auto *router = m_hubRow->findChild<QLabel *>(QStringLiteral("connectionCardRouterIcon")))
            zelvaneSetTextColor(router, hubColor);
    }
    setAccessibleName(card.title);
    setAccessibleDescription(card.firstLine + QLatin1Char('\n') + card.routeLine);
    // The route line may be cut: the tooltip shows it whole.
    setToolTip(zelvanePlainToolTip(card.firstLine + QLatin1Char('\n') + card.routeLine
                                   + (card.activeHubLine && m_hubRow ? QLatin1Char('\n') + *card.activeHubLine
                                                                     : QString())));
    // Runs after the new texts are set, since it measures the title's current text. The height
    // needed may have changed too, so the parent layout is told next.
    fitTitle();
    updateGeometry();
    if (borderChanged)
        update();
}

void ConnectionCardWidget::fitTitle()
{
    // The regular title stays on one line: its size goes down until it fits.
    if (m_options.compact)
        return;
    const int available = m_title->width();
    // Starts from the full size each time, not from the current font, so that the title grows back
    // when the card widens. With 180 px available and a text 200 px wide at 18 px, the width falls
    // to about 189 at 17 and about 178 at 16, where the loop stops.
    int pixelSize = m_options.compact ? kCompactTitlePx : kRegularTitlePx;
    QFont font = textFont(pixelSize, QFont::ExtraBold);
    // With no width yet, the full size is kept. A title still too wide at 8 px stays at 8 px.
    while (available > 0 && pixelSize > kSmallestTitlePx
           && QFontMetrics(font).horizontalAdvance(m_title->text()) > available) {
        --pixelSize;
        font.setPixelSize(pixelSize);
    }
    if (m_title->font().pixelSize() != pixelSize)
        m_title->setFont(font);
}

QSize ConnectionCardWidget::sizeHint() const
{
    return layout()->sizeHint().expandedTo(QSize(260, 0));
}

QSize ConnectionCardWidget::minimumSizeHint() const
{
    // The width does not depend on the texts, which can wrap, shrink or be cut; the height comes
    // from the layout.
    return QSize(160, layout()->minimumSize().height());
}

void ConnectionCardWidget::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // Qt passes a resize to the layout before this handler, so the title already has its new width
    // when it is measured.
    fitTitle();
}

void ConnectionCardWidget::keyPressEvent(QKeyEvent *event)
{
    // QAbstractButton handles Space by itself. Going through click() gives Enter and Return the
    // same clicked() signal as the mouse.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ConnectionCardWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1 px inset keeps the border inside the widget: 1.2 px wide and centred on this edge, it
    // covers 0.4 to 1.6 px.
    QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (m_options.board)
        card.adjust(0, 0, 0, -kBoardBottomMargin);
    const qreal radius = m_options.compact ? 12 : 16;

    QColor background = m_options.board ? QColor::fromRgba(kConnectionBoardBackground.argb) : QColor(0x1E, 0x1E, 0x1E);
    if (isDown())
        background = background.lighter(140);
    else if (underMouse())
        background = background.lighter(120);
    QColor border = m_statusColor;
    border.setAlphaF(0.65);
    painter.setBrush(background);
    painter.setPen(QPen(border, 1.2));
    painter.drawRoundedRect(card, radius, radius);

    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        // White, so that it shows beside a border of either status colour.
        painter.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 0xE6), 2.0));
        painter.drawRoundedRect(card.adjusted(-0.5, -0.5, 0.5, 0.5), radius + 1, radius + 1);
    }
}
