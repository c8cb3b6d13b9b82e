/*
 * Builds the full pages of the bridge flows and the cards, rows and buttons they are made of.
 * `HueBridgePageScaffold` is the common frame: it puts a title row over a body, and on the root
 * navigator adds the app header, bottom bar and drawer at its first show. `pushActionPage` wraps a
 * dialog's content and buttons in such a frame, while `hueShowBridgeDiscoveryPage` frames a
 * `HueBridgeDiscoveryPage`, whose look is redrawn from its search object at each change. A caller
 * learns that a page has ended from its destruction, through `PageGone`, so a result must be
 * stored before the page is closed.
 */
#include "bridge_menu/bridge_page_widget.h"

#include "bridge_menu/bridge_discovery_search.h"
#include "main/screen_shell.h"
#include "widgets/focus_ring.h"
#include "widgets/zelvane_text_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_panel.h"
#include "widgets/widget_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QString u(const char *text) { return QString::fromUtf8(text); }

// Cyan marks a running search and the way forward, green a result, orange an empty search, pink an
// error or the closing button. A colour handed to `hueBridgeSetActionTint` also needs a named tint
// in the look, or that button turns white.
const QColor kCyan = QColor::fromRgb(0x00E5FF);
const QColor kGreen = QColor::fromRgb(0x69F0AE);
const QColor kOrange = QColor::fromRgb(0xFFAB40);
const QColor kPink = QColor::fromRgb(0xFF4081);

QLabel *iconLabel(char16_t glyph, int size, QColor color, QWidget *parent)
{
    auto *label = new QLabel(zelvaneIconText(glyph), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(zelvaneIconFont(size));
    zelvaneSetTextColor(label, color);
    return label;
}

// The large progress ring of a search: a cyan arc turning once a second,
// repainted at most 30 times a second and only while shown.
class SearchRing : public QWidget {
public:
    explicit SearchRing(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(64, 64);
        setAccessibleName(QString::fromUtf8("RECHERCHE EN COURS…"));
        m_timer.setInterval(33);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // 30 ticks of 12 degrees make one turn, and 30 × 33 ms is 990 ms, hence about a
            // second. The modulo keeps the angle in 0..348.
            m_angle = (m_angle + 12) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { m_timer.start(); }
    // Hiding the box around the ring also hides the ring, so `refresh` stops the timer just by
    // leaving the searching phase. The angle is kept and the arc goes on from there at the next
    // show.
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is 5 wide and reaches 2.5 pixels to each side of the line, so an inset of 4
        // keeps the stroke and its round ends inside the widget.
        const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
        painter.setPen(QPen(QColor(255, 255, 255, 30), 5));
        painter.drawEllipse(box);
        QPen arc(kCyan, 5);
        arc.setCapStyle(Qt::RoundCap);
        painter.setPen(arc);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The minus sign makes a growing angle turn clockwise: at 90 the arc starts at -1440, six
        // o'clock, and spans 100 degrees.
        painter.drawArc(box, -m_angle * 16, 100 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// The pages' own texts: bold is the bold weight here, not the black one.
QLabel *textLabel(const QString &text, int pixelSize, bool bold, QWidget *parent, QColor color = Qt::white)
{
    // Asks for the normal weight even when `bold` is set, as `hueBridgeText` would answer with the
    // black weight; the bold one is put on afterwards.
    QLabel *label = hueBridgeText(text, pixelSize, false, parent);
    if (bold) {
        QFont font = label->font();
        font.setWeight(QFont::Bold);
        label->setFont(font);
    }
    zelvaneSetTextColor(label, color);
    return label;
}
} // namespace

QLabel *hueBridgeGlyph(char16_t icon, int size, QWidget *parent)
{
    auto *label = new QLabel(zelvaneIconText(icon), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(zelvaneIconFont(size));
    return label;
}

// The text is shown as plain text because it can come from outside, such as a bridge's display
// name: with Qt's automatic detection a name like "<b>x</b>" would be rendered as markup. Long
// values wrap instead of widening the page.
QLabel *hueBridgeText(const QString &value, int size, bool bold, QWidget *parent)
{
    auto *label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(size);
    font.setWeight(bold ? QFont::Black : QFont::Normal);
    label->setFont(font);
    return label;
}

// Lays out icon, two stacked texts and chevron, and returns the row with pointers to its labels so
// the caller can colour or change them later. The row has no parent: it belongs to the caller
// until it is put in a layout or card, as `hueBridgeOutlinedCard` does.
HueBridgeCardRow hueBridgeCardRow(char16_t icon, const QString &title, const QString &line, bool chevron)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QLabel *iconLabel = hueBridgeGlyph(icon, 28, row);
    layout->addWidget(iconLabel, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *titleLabel = hueBridgeText(title, 15, true, row);
    QLabel *lineLabel = hueBridgeText(line, 13, false, row);
    texts->addWidget(titleLabel);
    texts->addWidget(lineLabel);
    layout->addLayout(texts, 1);
    QLabel *chevronLabel = hueBridgeGlyph(material_icons::chevronRight, 26, row);
    // The chevron is built even when it is not wanted, so the returned pointer is valid and a
    // caller can show it later. It already has the row as parent, so making it visible opens no
    // window of its own.
    chevronLabel->setVisible(chevron);
    layout->addWidget(chevronLabel, 0, Qt::AlignVCenter);
    // Mouse events pass through the two texts to the row behind them, which leaves the press to
    // the card that holds it.
    for (QLabel *label : {titleLabel, lineLabel})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return {row, iconLabel, titleLabel, lineLabel, chevronLabel};
}

// Turns a row into a clickable card with `color` for border, fill and icon, and white of falling
// strength for the rest. The accessible name and tool tip are copied from the labels once: whoever
// changes those texts later has to set both again.
HueBridgeChoiceCard *hueBridgeOutlinedCard(const QString &name, QColor color, const HueBridgeCardRow &row,
                                           QWidget *parent)
{
    auto *card = new HueBridgeChoiceCard(color, row.widget, parent);
    card->setObjectName(name);
    card->setClickable(true);
    // Without this a screen reader has nothing to announce, since the card is a button whose own
    // text is empty and whose words are in child labels.
    card->setAccessibleName(row.title->text());
    card->setToolTip(row.line->text());
    zelvaneSetTextColor(row.icon, color);
    zelvaneSetTextColor(row.title, Qt::white);
    zelvaneSetTextColor(row.line, QColor(255, 255, 255, 190));
    zelvaneSetTextColor(row.chevron, QColor(255, 255, 255, 150));
    return card;
}

// ---- Frame ------------------------------------------------------------------

HueBridgePageScaffold::HueBridgePageScaffold(const QString &title, QWidget *body, QList<QWidget *> actions,
                                             std::function<void()> onHome, const QString &closeKey, QWidget *parent)
    : QWidget(parent), m_onHome(std::move(onHome))
{
    setObjectName(QStringLiteral("hueBridgePage"));
    setAccessibleName(title);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(20, 18, 20, 0);
    inner->setSpacing(12);
    auto *titleRow = new QWidget(this);
    titleRow->setObjectName(QStringLiteral("hueBridgePageTitleRow"));
    titleRow->setMaximumWidth(900);
    auto *row = new QHBoxLayout(titleRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QLabel *titleLabel = textLabel(title, 24, true, titleRow);
    titleLabel->setObjectName(QStringLiteral("hueBridgePageTitle"));
    row->addWidget(titleLabel, 1);
    for (QWidget *action : actions)
        row->addWidget(action);
    auto *close = new ZelvaneIconButton(u("Fermer"), titleRow);
    close->setObjectName(closeKey);
    close->setAccessibleName(u("Fermer"));
    close->setText(zelvaneIconText(material_icons::close));
    close->setFont(zelvaneIconFont(24));
    close->setAutoRaise(true);
    close->setFixedSize(40, 40);
    close->setCursor(Qt::PointingHandCursor);
    zelvaneSetLook(close, "close");
    connect(close, &QAbstractButton::clicked, this, &HueBridgePageScaffold::closePage);
    row->addWidget(close);
    titleRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The title's own width is ignored, so a long one wraps in the space left by the buttons
    // instead of pushing them out or forcing the page wider.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *centredTitle = new QHBoxLayout;
    centredTitle->addStretch(1);
    // Stretches of 1, 1000 and 1 give the row nearly the whole width until it meets its maximum of
    // 900; what is left is then shared by both sides. With 1300 pixels available the row takes 900
    // and each side 200, with 800 the sides get about one pixel each.
    centredTitle->addWidget(titleRow, 1000);
    centredTitle->addStretch(1);
    inner->addLayout(centredTitle);
    if (body)
        inner->addWidget(body, 1);
    m_column->addLayout(inner, 1);
}

// Decides at the first show whether the page is on the root navigator and needs the app's frame.
// `m_framed` is set before anything is added, so a page shown again, for instance after one above
// it has closed, does not get a second header.
void HueBridgePageScaffold::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_framed)
        return;
    m_framed = true;
    ZelvaneNavigator *navigator = ZelvaneNavigator::of(this);
    m_onRoot = navigator && navigator == zelvaneRootNavigator(this);
    if (!m_onRoot)
        return;
    // Index 0 puts the header above the title and body laid out by the constructor, while the
    // bottom bar is appended after them.
    m_column->insertWidget(0, zelvaneScreenHeader(this, [this] { runHome(); }));
    m_column->addWidget(zelvaneScreenBottomBar(this));
    zelvaneAddScreenDrawer(this);
}

// Pops only when this page is the one on top. A second click, or a close asked for while another
// page lies over this one, would otherwise take away the wrong page. Without a navigator nothing
// happens.
void HueBridgePageScaffold::closePage()
{
    ZelvaneNavigator *navigator = ZelvaneNavigator::of(this);
    if (!navigator)
        return;
    if (navigator->currentPage() == this)
        navigator->pop();
}

// Without a home action, `goHome` does the leaving. With one, the pages are popped down to the
// navigator's base first and the action runs after that; it also runs when there is no navigator.
void HueBridgePageScaffold::runHome()
{
    if (!m_onHome) {
        goHome(this);
        return;
    }
    // The copy is needed because popping can destroy this page, and `m_onHome` with it, before the
    // action is called. No member may be touched after `popToBase`.
    std::function<void()> onHome = m_onHome;
    if (ZelvaneNavigator *navigator = ZelvaneNavigator::of(this))
        navigator->popToBase();
    onHome();
}

void HueBridgePageScaffold::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

// ---- Tinted card and button style ------------------------------------------------

HueBridgeChoiceCard::HueBridgeChoiceCard(QColor color, QWidget *child, QWidget *parent)
    : QAbstractButton(parent), m_color(color)
{
    setObjectName(QStringLiteral("hueBridgeChoiceCard"));
    auto *layout = new QVBoxLayout(this);
    // The second 12 of the bottom margin is the gap under the card: `paintEvent` leaves it
    // unpainted, so stacked cards stand apart without layout spacing. The two numbers have to
    // change together.
    layout->setContentsMargins(14, 12, 14, 12 + 12);
    if (child)
        layout->addWidget(child);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Switches focus, cursor and the "clickable" property. The button stays enabled either way, so the
// texts are not greyed out and a mouse click still emits `clicked`. `keyPressEvent` takes the
// focus policy set here as its test for a clickable card.
void HueBridgeChoiceCard::setClickable(bool clickable)
{
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setEnabled(true);
    setProperty("clickable", clickable);
}

void HueBridgeChoiceCard::setColor(QColor color)
{
    m_color = color;
    update();
}

// The size comes from the layout: the child plus the margins, the gap under the card included.
QSize HueBridgeChoiceCard::sizeHint() const { return layout()->sizeHint(); }
QSize HueBridgeChoiceCard::minimumSizeHint() const { return layout()->minimumSize(); }

void HueBridgeChoiceCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel on each side puts the thin border on pixel centres, and 12 more at the bottom
    // leave the gap. A card 100 high is outlined from 0.5 to 87.5, and its child ends at 76.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -12.5);
    QPainterPath path;
    path.addRoundedRect(area, 16, 16);
    QColor fill = m_color;
    // The same colour serves for fill and border; only the fill's strength changes, from 8 % to 18
    // % while the card is held down.
    fill.setAlphaF(isDown() ? 0.18f : 0.08f);
    painter.fillPath(path, fill);
    QColor border = m_color;
    border.setAlphaF(0.85f);
    painter.setPen(QPen(border, 1.2));
    painter.drawPath(path);
    if (hasFocus())
        zelvaneDrawFocusRing(painter, area, 16);
}

// A held key runs the card once, since its repeats go to the base class. The return right after
// `click()` matters: the click can run an action that closes the page the card is on, so nothing
// of the card is used after it.
void HueBridgeChoiceCard::keyPressEvent(QKeyEvent *event)
{
    // Enter runs a clickable card as Space does.
    if (focusPolicy() != Qt::NoFocus && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// The button's style is chosen by a tint name, not by a colour, so `color` has to be one the look
// knows. An unknown one is logged and drawn white. The icon is not touched: it is painted in a
// fixed colour and must be set again by the caller.
void hueBridgeSetActionTint(QPushButton *button, QColor color)
{
    QString tint = zelvaneLookTintName(color);
    if (tint.isEmpty()) {
        qWarning("bridge action button: no tint for %s, drawn in white", qPrintable(color.name()));
        tint = QStringLiteral("white");
    }
    zelvaneSetTint(button, tint);
}

// An `icon` of 0 means no icon. The discovery page's main button starts like that, with no text
// either, and gets both from `refresh`.
QPushButton *hueBridgeActionButton(const QString &text, char16_t icon, QColor color, const QString &objectName,
                                   QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    if (icon)
        button->setIcon(zelvaneMaterialIcon(icon, color));
    button->setIconSize(QSize(20, 20));
    zelvaneSetLook(button, "bridgeAction");
    hueBridgeSetActionTint(button, color);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// The nearest navigator around `context` comes first, so a menu embedded in a screen opens its
// pages inside itself; the root one is the fallback. Null when neither exists, which callers must
// check.
ZelvaneNavigator *hueBridgeNavigatorOf(const QWidget *context)
{
    ZelvaneNavigator *navigator = ZelvaneNavigator::of(context);
    return navigator ? navigator : zelvaneRootNavigator(context);
}

// ---- Action pages -------------------------------------------------------------------

namespace bridge_page_detail {

// Relays the page's `destroyed` as a signal of this object, which outlives the page and can
// therefore be awaited. The page may be closed in whatever way; its destruction is the one event
// they share.
PageGone::PageGone(QObject *page)
{
    connect(page, &QObject::destroyed, this, &PageGone::gone);
}

// Takes over the content and the buttons in every case: they end up in the page, or are deleted
// here when there is no navigator to show it. The caller must not use them after a null return.
HueBridgePageScaffold *pushActionPage(QWidget *context, HueBridgeDialogContent content, std::function<void()> onHome)
{
    ZelvaneNavigator *navigator = hueBridgeNavigatorOf(context);
    if (!navigator) {
        delete content.content;
        qDeleteAll(content.buttons);
        return nullptr;
    }
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("hueBridgeActionBody"));
    column->setMaximumWidth(900);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);
    if (content.content)
        layout->addWidget(content.content);
    if (!content.buttons.isEmpty()) {
        layout->addSpacing(20);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        for (QWidget *button : content.buttons) {
            button->setParent(column);
            row->addWidget(button);
        }
        row->addStretch(1);
        layout->addLayout(row);
    }
    layout->addStretch(1);

    auto *outer = new QWidget;
    auto *outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    // Centred like the title row and with the same maximum of 900, so title and content keep the
    // same left edge on a wide screen.
    centred->addWidget(column, 1000);
    centred->addStretch(1);
    outerLayout->addLayout(centred, 1);

    QScrollArea *scroll = zelvaneLookScrollArea("clearScroll");
    scroll->setObjectName(QStringLiteral("hueBridgeActionScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width; only the height scrolls.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(outer);

    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // The scroll area takes the spare height and the return and home buttons are added below it,
    // outside the scrolled part, so they stay in view however long the content is.
    bodyLayout->addWidget(scroll, 1);

    const QString title = content.title.isEmpty() ? u("BRIDGE HUE") : content.title;
    auto *page = new HueBridgePageScaffold(title, body, {}, onHome, QStringLiteral("close-bridge-list"));
    page->setObjectName(QStringLiteral("hueBridgeActionPage"));
    // The two callbacks hold a guarded pointer: one that runs after the page is deleted does
    // nothing.
    QPointer<HueBridgePageScaffold> self(page);
    bodyLayout->addWidget(retourHomeButtons(
        body, [self] { if (self) self->closePage(); }, [self] { if (self) self->runHome(); }));
    navigator->push(page);
    return page;
}

} // namespace bridge_page_detail

// ---- Discovery page -----------------------------------------------------------------

HueBridgeDiscoveryPage::HueBridgeDiscoveryPage(Search search, Finish finish, QWidget *parent)
    : QWidget(parent), m_search(std::make_unique<HueBridgeDiscoverySearch>(std::move(search))),
      m_finish(std::move(finish))
{
    setObjectName(QStringLiteral("hueBridgeDiscoveryPage"));
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // Searching.
    m_searchingBox = new QWidget(column);
    {
        auto *box = new QVBoxLayout(m_searchingBox);
        box->setSpacing(10);
        auto *ring = new SearchRing(m_searchingBox);
        ring->setObjectName(QStringLiteral("bridgeDiscoveryRing"));
        box->addWidget(ring, 0, Qt::AlignHCenter);
        QLabel *heading = textLabel(u("RECHERCHE EN COURS…"), 18, true, m_searchingBox);
        heading->setObjectName(QStringLiteral("bridge-discovery-searching"));
        heading->setAlignment(Qt::AlignHCenter);
        box->addWidget(heading);
        QLabel *line = textLabel(u("Zelvane interroge les sources de découverte disponibles et vérifie les adresses "
                                   "locales connues."),
                                 14, false, m_searchingBox, QColor(255, 255, 255, 200));
        line->setAlignment(Qt::AlignHCenter);
        box->addWidget(line);
        auto *bar = new QProgressBar(m_searchingBox);
        // An empty range makes the bar a busy indicator, since the search gives no measure of its
        // progress here.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        bar->setObjectName(QStringLiteral("bridgeDiscoveryProgress"));
        box->addWidget(bar);
    }
    // Found.
    m_foundBox = new QWidget(column);
    {
        auto *box = new QVBoxLayout(m_foundBox);
        box->setSpacing(10);
        box->addWidget(iconLabel(bridge_icons::checkCircle, 48, kGreen, m_foundBox), 0, Qt::AlignHCenter);
        m_foundHeading = textLabel(QString(), 18, true, m_foundBox);
        m_foundHeading->setObjectName(QStringLiteral("bridge-discovery-found"));
        m_foundHeading->setAlignment(Qt::AlignHCenter);
        box->addWidget(m_foundHeading);
        m_resultList = new QVBoxLayout;
        m_resultList->setSpacing(8);
        box->addLayout(m_resultList);
    }
    // Nothing found.
    m_emptyBox = new QWidget(column);
    {
        auto *box = new QVBoxLayout(m_emptyBox);
        box->setSpacing(10);
        box->addWidget(iconLabel(bridge_icons::searchOff, 48, kOrange, m_emptyBox), 0, Qt::AlignHCenter);
        m_emptyHeading = textLabel(QString(), 18, true, m_emptyBox);
        m_emptyHeading->setObjectName(QStringLiteral("bridge-discovery-empty"));
        m_emptyHeading->setAlignment(Qt::AlignHCenter);
        box->addWidget(m_emptyHeading);
        m_emptyDetail = textLabel(QString(), 14, false, m_emptyBox, QColor(255, 255, 255, 200));
        m_emptyDetail->setObjectName(QStringLiteral("bridgeDiscoveryEmptyDetail"));
        m_emptyDetail->setAlignment(Qt::AlignHCenter);
        box->addWidget(m_emptyDetail);
    }
    // Buttons.
    m_buttons = new QWidget(column);
    {
        auto *row = new QHBoxLayout(m_buttons);
        row->setContentsMargins(0, 6, 0, 0);
        row->setSpacing(12);
        QPushButton *again = hueBridgeActionButton(u("RECOMMENCER"), bridge_icons::refresh, Qt::white,
                                                   QStringLiteral("bridgeDiscoveryRetry"), m_buttons);
        // No second search can be started from here while one runs, because `refresh` hides the
        // buttons during the searching phase.
        connect(again, &QPushButton::clicked, this, [this] { m_search->runSearch(); });
        row->addWidget(again);
        m_main = hueBridgeActionButton(QString(), 0, kCyan, QStringLiteral("bridgeDiscoveryMain"), m_buttons);
        // Tests the results at the moment of the click, with the same condition that `refresh`
        // uses for the label: "CONTINUER" hands over the list, "FERMER" hands over nothing.
        connect(m_main, &QPushButton::clicked, this, [this] {
            if (!m_search->results().isEmpty())
                m_finish(m_search->results());
            else
                m_finish(std::nullopt);
        });
        row->addWidget(m_main);
    }
    // Manual input.
    m_manualBox = new QWidget(column);
    {
        auto *box = new QVBoxLayout(m_manualBox);
        box->setContentsMargins(0, 8, 0, 0);
        box->setSpacing(8);
        auto *divider = new QFrame(m_manualBox);
        divider->setFrameShape(QFrame::HLine);
        zelvaneSetTextColor(divider, QColor(255, 255, 255, 40));
        box->addWidget(divider);
        box->addWidget(textLabel(u("ESSAYER UNE ADRESSE LOCALE"), 15, true, m_manualBox));
        QLabel *manualLabel = textLabel(u("IP du Bridge ou liste Hue"), 13, false, m_manualBox, QColor(255, 255, 255, 200));
        manualLabel->setObjectName(QStringLiteral("bridgeDiscoveryManualLabel"));
        box->addWidget(manualLabel);
        m_manual = new QPlainTextEdit(m_manualBox);
        manualLabel->setBuddy(m_manual);
        m_manual->setObjectName(QStringLiteral("bridge-discovery-manual"));
        m_manual->setAccessibleName(u("IP du Bridge ou liste Hue"));
        m_manual->setToolTip(u("IP du Bridge ou liste Hue"));
        m_manual->setPlaceholderText(u("192.168.1.20"));
        // A text editor normally takes Tab as a character, which would hold the keyboard focus in
        // this field; with this, Tab moves on to the check button.
        m_manual->setTabChangesFocus(true);
        m_manual->setFixedHeight(72);
        box->addWidget(m_manual);
        m_manualError = textLabel(QString(), 13, false, m_manualBox, kPink);
        m_manualError->setObjectName(QStringLiteral("bridgeDiscoveryManualError"));
        m_manualError->hide();
        box->addWidget(m_manualError);
        QPushButton *check = hueBridgeActionButton(u("VÉRIFIER CETTE ADRESSE"), material_icons::router, kCyan,
                                                   QStringLiteral("bridgeDiscoveryManualCheck"), m_manualBox);
        connect(check, &QPushButton::clicked, this, &HueBridgeDiscoveryPage::useManualAddress);
        box->addWidget(check);
    }
    for (QWidget *w : {m_searchingBox, m_foundBox, m_emptyBox, m_buttons, m_manualBox})
        layout->addWidget(w);

    // Here the card is only a coloured frame around the column: it is never made clickable, so it
    // takes no focus, and its colour tells the phase.
    m_card = new HueBridgeChoiceCard(kCyan, column, this);
    m_card->setObjectName(QStringLiteral("bridgeDiscoveryCard"));
    m_card->setMaximumWidth(620);

    auto *centred = new QWidget;
    auto *centredLayout = new QVBoxLayout(centred);
    centredLayout->setContentsMargins(0, 8, 0, 8);
    auto *cardRow = new QHBoxLayout;
    cardRow->addStretch(1);
    cardRow->addWidget(m_card, 1000);
    cardRow->addStretch(1);
    centredLayout->addLayout(cardRow);
    centredLayout->addStretch(1);
    QScrollArea *scroll = zelvaneLookScrollArea("clearScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(centred);
    auto *own = new QVBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);
    own->addWidget(scroll);

    connect(m_search.get(), &HueBridgeDiscoverySearch::changed, this, &HueBridgeDiscoveryPage::refresh);
    // Gives the page its first state, as the boxes are all visible and the main button has no text
    // until then. It must come after the widgets are built, since `refresh` uses them without a
    // check.
    refresh();
}

// Defined here, where `HueBridgeDiscoverySearch` is a complete type, as the `unique_ptr` needs it
// to delete the search.
HueBridgeDiscoveryPage::~HueBridgeDiscoveryPage() = default;

// Starts the search at the first show only; returning to the page keeps what was found. The start
// is queued with this page as its context, so it is dropped if the page is destroyed before it
// runs.
void HueBridgeDiscoveryPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // The search starts once the first frame is drawn.
    QMetaObject::invokeMethod(this, [this] { m_search->runSearch(); }, Qt::QueuedConnection);
}

// Redraws everything from the search object and keeps no state of its own, so it can be called at
// any time and more than once for the same phase.
void HueBridgeDiscoveryPage::refresh()
{
    using Phase = HueBridgeDiscoverySearch::Phase;
    const Phase phase = m_search->phase();
    m_searchingBox->setVisible(phase == Phase::searching);
    m_foundBox->setVisible(phase == Phase::found);
    m_emptyBox->setVisible(phase == Phase::nothingFound);
    m_buttons->setVisible(phase != Phase::searching);
    m_manualBox->setVisible(phase == Phase::nothingFound);
    m_card->setColor(phase == Phase::searching ? kCyan : phase == Phase::found ? kGreen : kOrange);

    // The result rows are rebuilt each time, so a repeated search leaves no old ones behind.
    // Deleting a layout item does not delete its widget, hence the two deletes. The rows hold
    // labels only, so none can be deleted from within its own click.
    while (QLayoutItem *item = m_resultList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (phase == Phase::found) {
        m_foundHeading->setText(m_search->heading());
        int index = 0;
        for (const HueDiscoveredBridge &bridge : m_search->results()) {
            auto *row = new ZelvanePanel(QColor(255, 255, 255, 12), 12, m_foundBox);
            row->setObjectName(QStringLiteral("bridgeDiscoveryResult%1").arg(index++));
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(10, 8, 10, 8);
            rowLayout->addWidget(iconLabel(material_icons::router, 26, kGreen, row), 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(textLabel(bridge.displayName(), 15, true, row));
            texts->addWidget(textLabel(HueBridgeDiscoverySearch::resultLine(bridge), 13, false, row,
                                       QColor(255, 255, 255, 190)));
            rowLayout->addLayout(texts, 1);
            m_resultList->addWidget(row);
        }
    } else if (phase == Phase::nothingFound) {
        m_emptyHeading->setText(m_search->heading());
        m_emptyDetail->setText(m_search->emptyDetail());
    }
    // Follows the results and not the phase, so that the label agrees with what the main button's
    // click will do.
    const bool found = !m_search->results().isEmpty();
    m_main->setText(found ? u("CONTINUER") : u("FERMER"));
    m_main->setAccessibleName(m_main->text());
    const QColor mainColor = found ? kCyan : kPink;
    // Restyled only when its colour changes, not on every refresh of the search.
    if (m_main->property("hueBridgeActionColor").value<QColor>() != mainColor) {
        // The shown colour is remembered as a property of the button. It is unset at first and
        // reads as an invalid colour, which differs from both choices, so the first refresh always
        // sets the icon and the tint.
        m_main->setProperty("hueBridgeActionColor", mainColor);
        m_main->setIcon(zelvaneMaterialIcon(found ? bridge_icons::arrowForward : material_icons::close, mainColor));
        hueBridgeSetActionTint(m_main, mainColor);
    }
    const std::optional<QString> &error = m_search->manualError();
    m_manualError->setText(error.value_or(QString()));
    m_manualError->setVisible(error.has_value());
}

void HueBridgeDiscoveryPage::useManualAddress()
{
    // A usable address ends the page with its bridges. The finish callback can close and destroy
    // the page, so nothing follows it. Otherwise the refresh brings up the error kept by the
    // search, and the typed text stays for correction.
    if (std::optional<QList<HueDiscoveredBridge>> list = m_search->useManualAddress(m_manual->toPlainText()))
        m_finish(*list);
    else
        refresh();
}

// Shows the page and completes when it is destroyed, with the chosen bridges or nothing. Nothing
// is also the answer without a context or navigator, and when the page is left by its close
// button, a home action or the end of its navigator.
QCoro::Task<std::optional<QList<HueDiscoveredBridge>>> hueShowBridgeDiscoveryPage(QPointer<QWidget> context,
                                                                                  HueBridgeDiscoveryPage::Search search)
{
    ZelvaneNavigator *navigator = context ? hueBridgeNavigatorOf(context) : nullptr;
    if (!navigator)
        co_return std::nullopt;
    auto result = std::make_shared<std::optional<QList<HueDiscoveredBridge>>>();
    // The content needs its finish callback before the frame around it exists, so the callback
    // gets a shared slot that is filled after the frame is built. The slot and the result are
    // shared because the callback and this coroutine both use them.
    auto frame = std::make_shared<QPointer<HueBridgePageScaffold>>();
    auto *content = new HueBridgeDiscoveryPage(std::move(search), [result, frame](auto list) {
        // An outcome that arrives once the page is gone is dropped.
        if (!*frame)
            return;
        *result = std::move(list);
        (*frame)->closePage();
    });
    auto *page = new HueBridgePageScaffold(u("DÉTECTION DES BRIDGES HUE"), content, {}, {},
                                           QStringLiteral("close-bridge-page"));
    *frame = page;
    navigator->push(page);
    // Nothing suspends between the push and this line, so the page cannot be closed by the user
    // before it is watched. The watcher lives in the coroutine and not in the page, as it must
    // still exist when the page's destruction is reported.
    auto watch = std::make_unique<bridge_page_detail::PageGone>(page);
    co_await qCoro(watch.get(), &bridge_page_detail::PageGone::gone);
    co_return *result;
}
