#include "main/board_page.h"

#include "base/async.h"
#include "base/clock.h"
#include "local_sync/local_sync_service.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "main/account_identity_widget.h"
#include "magic_zone/magic_zone_controller.h"
#include "main/app_theme.h"
#include "main/connection_card_widget.h"
#include "main/main_routes.h"
#include "main/main_screen.h"
#include "main/material_icons.h"
#include "main_state/board_figures.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "widgets/animated_title_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

namespace glyphs {
constexpr char16_t router = 0xe328;
constexpr char16_t schedule = 0xe8b5;
constexpr char16_t palette = 0xe40a;
constexpr char16_t equalizer = 0xe01d;
constexpr char16_t favorite = 0xe87d;
constexpr char16_t hub = 0xe9f4;
constexpr char16_t link = 0xe157;
constexpr char16_t homeWork = 0xea09;
constexpr char16_t deviceHub = 0xe335;
constexpr char16_t cloud = 0xe2bd;
constexpr char16_t stop = 0xe047;
constexpr char16_t power = 0xe8ac;
constexpr char16_t chevronRight = 0xe5cc;
constexpr char16_t cellTower = 0xebba;
} // namespace glyphs

QFont textFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Text colours go through a style sheet: below the app's style sheet a
// widget's own palette does not hold.
void setTextColor(QWidget *widget, const QColor &color)
{
    widget->setStyleSheet(QStringLiteral("color: rgba(%1,%2,%3,%4);")
                              .arg(color.red())
                              .arg(color.green())
                              .arg(color.blue())
                              .arg(color.alpha()));
}

QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

const QColor kLightGrey(0xE0, 0xE0, 0xE0);

// The scroll area of the page and the pane, on the given background.
QScrollArea *boardScrollArea(QWidget *parent, const QString &background)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0px; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,60); border-radius: 3px; min-height: 32px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                              .arg(background));
    return scroll;
}

// The card's leading icon: the glyph in the colour, with (on the page's
// cards) a 9 px dot of the colour at its lower right corner.
class BoardCardIcon : public QLabel {
public:
    BoardCardIcon(char16_t glyph, int size, bool dot, QWidget *parent) : QLabel(parent), m_dot(dot)
    {
        setText(zelvaneIconText(glyph));
        setTextFormat(Qt::PlainText);
        setFont(zelvaneIconFont(size));
        setFixedSize(size + (dot ? 4 : 0), size + (dot ? 4 : 0));
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    void setColor(const QColor &icon, const QColor &dot)
    {
        m_dotColor = dot;
        setTextColor(this, icon);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        if (!m_dot)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(board_colors::cardBackground), 1.5));
        painter.setBrush(m_dotColor);
        painter.drawEllipse(QRectF(width() - 10.5, height() - 10.5, 9, 9));
    }

private:
    bool m_dot;
    QColor m_dotColor;
};

// The board shows the model's records, target, effects, link and theme: a
// change of any of them refreshes `board` once, at the end of the event-loop
// turn (one state update tells several parts), and only while it shows.
void observeBoardSources(QWidget *board, MainScreenState &state, std::function<void()> refresh)
{
    auto pending = std::make_shared<bool>(false);
    const auto schedule = [board, pending, refresh = std::move(refresh)] {
        if (*pending || !board->isVisible())
            return;
        *pending = true;
        QMetaObject::invokeMethod(
            board,
            [board, pending, refresh] {
                *pending = false;
                if (board->isVisible())
                    refresh();
            },
            Qt::QueuedConnection);
    };
    for (MainScreenPart *part : std::initializer_list<MainScreenPart *>{
             &state.lightsModel, &state.target, &state.effects, &state.connection, &state.theme})
        QObject::connect(part, &MainScreenPart::changed, board, schedule);
    QObject::connect(&state, &MainScreenState::changed, board, schedule);
    QObject::connect(&zelvaneMagicZone(), &ZelvaneMagicZoneController::changed, board, schedule);
}

} // namespace

// ---------------------------------------------------------------------------

BoardPowerButton::BoardPowerButton(QWidget *parent) : QAbstractButton(parent)
{
    setFixedSize(58, 34);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setActive(false);
}

void BoardPowerButton::setActive(bool active)
{
    m_active = active;
    const QString tip = active ? QStringLiteral("Arrêter") : QStringLiteral("Démarrer");
    setToolTip(zelvanePlainToolTip(zelvaneTranslatedText(tip, zelvaneSharedTextIds())));
    setAccessibleName(tip);
    update();
}

void BoardPowerButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor background = m_active ? huePimpOffColor() : huePimpOnColor();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 17, 17);
    painter.fillPath(path, isDown() ? background.darker(120) : background);
    if (hasFocus()) {
        painter.setPen(QPen(Qt::white, 2));
        painter.drawPath(path);
    }
    painter.setPen(hueReadableTextColor(background));
    painter.setFont(zelvaneIconFont(20));
    painter.drawText(rect(), Qt::AlignCenter, zelvaneIconText(m_active ? glyphs::stop : glyphs::power));
}

// ---------------------------------------------------------------------------

BoardCard::BoardCard(Style style, char16_t icon, const QString &title, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_style(style)
{
    const bool page = style == Style::Page;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(page ? 14 : 12, 12, page ? 10 : 8, 12);
    row->setSpacing(12);
    m_icon = new BoardCardIcon(icon, page ? 28 : 27, page, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    m_column = new QVBoxLayout;
    m_column->setSpacing(3);
    m_title = new ZelvaneText(title, zelvaneSharedTextIds(), this);
    m_title->setFont(textFont(page ? 15 : 13, page ? QFont::Bold : QFont::Black));
    m_title->setWordWrap(true);
    setTextColor(m_title, Qt::white);
    m_column->addWidget(m_title);
    m_value = new ZelvaneText(QString(), zelvaneSharedTextIds(), this);
    m_value->setComposite(true);
    m_value->setFont(textFont(page ? 13 : 11));
    m_value->setWordWrap(true);
    if (!page) {
        m_value->setMaxLines(2);
        m_value->setOverflow(ZelvaneText::Overflow::Ellipsis);
    }
    m_column->addWidget(m_value);
    row->addLayout(m_column, 1);

    m_chevron = new QLabel(zelvaneIconText(glyphs::chevronRight), this);
    m_chevron->setTextFormat(Qt::PlainText);
    m_chevron->setFont(zelvaneIconFont(22));
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);

    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    applyColors();
}

void BoardCard::setValue(const QString &value)
{
    if (m_value->sourceText() != value)
        m_value->setSourceText(value);
}

QString BoardCard::value() const { return m_value->sourceText(); }

void BoardCard::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    applyColors();
}

void BoardCard::setOutlineColor(const std::optional<QColor> &color)
{
    m_outline = color;
    update();
}

void BoardCard::setIconColor(const std::optional<QColor> &color)
{
    m_iconColor = color;
    applyColors();
}

void BoardCard::applyColors()
{
    const QColor icon = m_iconColor.value_or(m_color);
    static_cast<BoardCardIcon *>(m_icon)->setColor(icon, icon);
    setTextColor(m_value, m_color);
    if (m_chevron)
        setTextColor(m_chevron, m_style == Style::Pane ? m_color : QColor(255, 255, 255, 138));
    update();
}

void BoardCard::setExtra(QWidget *extra)
{
    m_extra = extra;
    extra->setParent(this);
    m_column->addWidget(extra);
}

void BoardCard::setTrailing(QWidget *trailing)
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->replaceWidget(m_chevron, trailing);
    delete m_chevron;
    m_chevron = nullptr;
    trailing->setParent(this);
}

void BoardCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = m_style == Style::Page ? 14 : 13;
    const QColor outline = m_outline.value_or(withAlpha(m_color, m_style == Style::Page ? 0.45 : 0.62));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    painter.fillPath(path, QColor::fromRgba(board_colors::cardBackground));
    if (underMouse() || isDown())
        painter.fillPath(path, QColor(255, 255, 255, isDown() ? 20 : 10));
    painter.setPen(QPen(hasFocus() ? QColor(Qt::white) : outline, hasFocus() ? 2 : 1.5));
    painter.drawPath(path);
}

void BoardCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---------------------------------------------------------------------------

BoardAutomationDetails::BoardAutomationDetails(bool compact, QWidget *parent) : QWidget(parent), m_compact(compact)
{
    setObjectName(QStringLiteral("boardAutomationDetails"));
    m_column = new QVBoxLayout(this);
    // The gap under the card's value, there only while labels show.
    m_column->setContentsMargins(0, compact ? 4 : 7, 0, 0);
    m_column->setSpacing(2);
    hide();
}

void BoardAutomationDetails::setLabels(const QStringList &labels)
{
    if (labels == this->labels())
        return;
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &label : labels) {
        auto *line = new ZelvaneText(label, zelvaneSharedTextIds(), this);
        line->setComposite(true);
        line->setWordWrap(true);
        line->setFont(textFont(m_compact ? 11 : 13, QFont::DemiBold));
        setTextColor(line, QColor::fromRgba(board_colors::lightGreenAccent));
        m_column->addWidget(line);
    }
    setVisible(!labels.isEmpty());
}

QStringList BoardAutomationDetails::labels() const
{
    QStringList labels;
    for (int i = 0; i < m_column->count(); ++i)
        if (auto *text = qobject_cast<ZelvaneText *>(m_column->itemAt(i)->widget()))
            labels << text->sourceText();
    return labels;
}

// ---------------------------------------------------------------------------

BoardCurrentStateText::BoardCurrentStateText(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("boardCurrentStateText"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMinimumWidth(40);
}

void BoardCurrentStateText::setLabels(const QString &lightLabel, const QString &modeLabel)
{
    m_light = lightLabel;
    m_mode = modeLabel;
    fit();
}

void BoardCurrentStateText::fit()
{
    const QStringList &ids = zelvaneSharedTextIds();
    const QString light = zelvaneTranslatedText(m_light, ids);
    const QString mode = zelvaneTranslatedText(m_mode, ids);
    const QString one = boardCurrentStateText(light, mode, true);
    const int available = contentsRect().width();
    m_oneLine = available <= 0 || fontMetrics().horizontalAdvance(one) <= available;
    const QString shown = m_oneLine ? one : boardCurrentStateText(light, mode, false);
    if (text() != shown)
        setText(shown);
}

void BoardCurrentStateText::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void BoardCurrentStateText::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

// ---------------------------------------------------------------------------

namespace {
constexpr double kBubble = 25;
constexpr double kBubbleGap = 10;
constexpr double kBubbleMargin = 14;
} // namespace

BoardLightBubbles::BoardLightBubbles(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("boardLightBubbles"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(180);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        for (size_t i = 0; i < m_emphasis.size(); ++i)
            m_emphasis[i] = m_from[i] + ((m_highlighted[i] ? 1.0 : 0.0) - m_from[i]) * t;
        update();
    });
}

BoardLightBubbles::~BoardLightBubbles() = default;

void BoardLightBubbles::setLights(const LightList &lightsOn, bool animate)
{
    std::vector<Bubble> bubbles;
    for (const LightItemPtr &light : lightsOn)
        bubbles.push_back({light->name, QColor::fromRgba(light->color.argb)});
    const bool sameCount = bubbles.size() == m_bubbles.size();
    m_bubbles = std::move(bubbles);
    m_animate = animate;
    if (!sameCount) {
        m_highlighted.assign(m_bubbles.size(), false);
        m_emphasis.assign(m_bubbles.size(), 0.0);
        m_from.assign(m_bubbles.size(), 0.0);
        updateGeometry();
    }
    QStringList names;
    for (const Bubble &bubble : m_bubbles)
        names << bubble.name;
    setAccessibleName(names.join(QStringLiteral(", ")));
    step();
    updateTimer();
}

void BoardLightBubbles::updateTimer()
{
    const bool wanted = m_animate && isVisible() && !m_bubbles.empty();
    if (wanted && !m_timer) {
        QPointer<BoardLightBubbles> self(this);
        m_timer = zelvaneClock().startTimer(
            kBoardBubbleStepMs,
            [self] {
                if (self)
                    self->step();
            },
            true);
    } else if (!wanted) {
        m_timer.reset();
    }
}

void BoardLightBubbles::step()
{
    const int64_t now = zelvaneClock().nowMillis();
    std::vector<bool> wanted(m_bubbles.size(), false);
    if (m_animate)
        for (size_t i = 0; i < wanted.size(); ++i)
            wanted[i] = boardBubbleHighlighted(int(i), now);
    if (wanted == m_highlighted)
        return;
    m_from = m_emphasis;
    m_highlighted = std::move(wanted);
    m_animation->stop();
    if (isVisible()) {
        m_animation->start();
    } else {
        for (size_t i = 0; i < m_emphasis.size(); ++i)
            m_emphasis[i] = m_highlighted[i] ? 1.0 : 0.0;
    }
    update();
}

QList<QRectF> BoardLightBubbles::cells(int width) const
{
    QList<QRectF> cells;
    const int count = std::max<int>(1, int(m_bubbles.size()));
    const double room = std::max(kBubble, width - 2 * kBubbleMargin);
    const int perRow = std::max(1, int((room + kBubbleGap) / (kBubble + kBubbleGap)));
    for (int start = 0; start < count; start += perRow) {
        const int inRow = std::min(perRow, count - start);
        const double rowWidth = inRow * kBubble + (inRow - 1) * kBubbleGap;
        double x = (width - rowWidth) / 2;
        const double y = kBubbleMargin + (start / perRow) * (kBubble + kBubbleGap);
        for (int i = 0; i < inRow; ++i, x += kBubble + kBubbleGap)
            cells.append(QRectF(x, y, kBubble, kBubble));
    }
    return cells;
}

int BoardLightBubbles::heightForWidth(int width) const
{
    const QList<QRectF> all = cells(width);
    return int(std::ceil(all.last().bottom() + kBubbleMargin));
}

QSize BoardLightBubbles::sizeHint() const
{
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

void BoardLightBubbles::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> all = cells(width());
    if (m_bubbles.empty()) {
        painter.setPen(QPen(QColor(255, 255, 255, 61), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(all.first().adjusted(0.75, 0.75, -0.75, -0.75));
        return;
    }
    for (size_t i = 0; i < m_bubbles.size() && int(i) < all.size(); ++i) {
        const double e = m_emphasis[i];
        const QColor color = m_bubbles[i].color;
        const QPointF centre = all[int(i)].center();
        const double radius = kBubble / 2 * (1.0 + 0.22 * e);
        const double spread = 1 + 3 * e;
        const double blur = 8 + 10 * e;
        const double glowRadius = radius + spread + blur / 2;
        QRadialGradient glow(centre, glowRadius);
        const QColor glowColor = withAlpha(color, 0.8);
        glow.setColorAt(radius / glowRadius, glowColor);
        glow.setColorAt((radius + spread) / glowRadius, withAlpha(glowColor, 0.6));
        glow.setColorAt(1.0, withAlpha(glowColor, 0.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, glowRadius, glowRadius);
        painter.setBrush(color);
        painter.setPen(QPen(QColor(255, 255, 255, 61), 1.2));
        painter.drawEllipse(centre, radius, radius);
    }
}

bool BoardLightBubbles::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QList<QRectF> all = cells(width());
        for (size_t i = 0; i < m_bubbles.size() && int(i) < all.size(); ++i)
            if (all[int(i)].adjusted(-4, -4, 4, 4).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), zelvanePlainToolTip(m_bubbles[i].name), this);
                return true;
            }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void BoardLightBubbles::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    step();
    updateTimer();
}

void BoardLightBubbles::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.reset();
}

// ---------------------------------------------------------------------------

BoardPage::BoardPage(MainScreen &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_state(screen.state())
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = boardScrollArea(this, QStringLiteral("transparent"));
    scroll->setObjectName(QStringLiteral("boardPageScroll"));
    outer->addWidget(scroll);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("boardPageContent"));
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 20);
    column->setSpacing(12);

    QPointer<MainScreen> self(&screen);
    const auto goHomeKeeping = [self] {
        if (self)
            self->goHomeWithCurrentState();
    };
    const auto openPage = [self](int page) {
        return [self, page] {
            if (self)
                self->state().setPage(page);
        };
    };

    // 1-3: header, account, line.
    column->addWidget(functionPageHeader(glyphs::cellTower, QStringLiteral("BOARD"), goHomeKeeping, content));
    m_account = new ZelvaneAccountIdentity(
        [self] {
            if (self)
                self->openDesktopPage(main_pages::accountSync);
        },
        true, false, content);
    m_account->setObjectName(QStringLiteral("boardAccount"));
    column->addWidget(m_account);
    auto *glance = new ZelvaneText(QStringLiteral("L'état de Zelvane en un coup d'œil"), zelvaneSharedTextIds(), content);
    glance->setObjectName(QStringLiteral("boardGlance"));
    glance->setAlignment(Qt::AlignCenter);
    glance->setWordWrap(true);
    glance->setFont(textFont(14));
    setTextColor(glance, QColor(255, 255, 255, 179));
    column->addWidget(glance);

    // 4: the current state and the stop.
    auto *stateRow = new QHBoxLayout;
    stateRow->setSpacing(10);
    m_currentState = new BoardCurrentStateText(content);
    m_currentState->setFont(textFont(15, QFont::Bold));
    setTextColor(m_currentState, kLightGrey);
    stateRow->addWidget(m_currentState, 1);
    m_stop = new BoardPowerButton(content);
    m_stop->setObjectName(QStringLiteral("boardStopButton"));
    m_stop->setActive(true);
    connect(m_stop, &QAbstractButton::clicked, this, [this] { stopBoardLightAnimation(m_state); });
    stateRow->addWidget(m_stop);
    column->addLayout(stateRow);

    // 5: the piloted hub.
    const auto bridgeMenu = [this] {
        openWideOrPush(main_pages::bridgeMenu, [] { return zelvaneBridgeScreen({}); });
    };
    m_hub = new BoardCard(BoardCard::Style::Page, glyphs::router, QStringLiteral("HUB PILOTÉ"), bridgeMenu, content);
    m_hub->setObjectName(QStringLiteral("boardHubCard"));
    column->addWidget(m_hub);

    // 6: the connection mode.
    ConnectionCardOptions board;
    board.board = true;
    m_connection = new ConnectionCardWidget(m_state, board, content);
    m_connection->setObjectName(QStringLiteral("boardConnectionCard"));
    column->addWidget(m_connection);

    // 7-8.
    m_automation = new BoardCard(BoardCard::Style::Page, glyphs::schedule, QStringLiteral("AUTOMATISATIONS"),
                                 openPage(main_pages::automation), content);
    m_automation->setObjectName(QStringLiteral("boardAutomationCard"));
    m_automationDetails = new BoardAutomationDetails(false);
    m_automation->setExtra(m_automationDetails);
    column->addWidget(m_automation);
    m_ambiances = new BoardCard(BoardCard::Style::Page, glyphs::palette, QStringLiteral("AMBIANCES CRÉÉES"),
                                openPage(main_pages::ambiances), content);
    m_ambiances->setObjectName(QStringLiteral("boardAmbiancesCard"));
    m_ambiances->setColor(QColor::fromRgba(board_colors::purpleAccent));
    column->addWidget(m_ambiances);

    // 9: the disco.
    m_disco = new BoardCard(
        BoardCard::Style::Page, glyphs::equalizer, QStringLiteral("ZELVANE DISCO"),
        [this] {
            m_state.discoGroup().syncDiscoTargetFromHomeTarget();
            m_state.setPage(main_pages::disco);
        },
        content);
    m_disco->setObjectName(QStringLiteral("boardDiscoCard"));
    m_discoPower = new BoardPowerButton;
    m_discoPower->setObjectName(QStringLiteral("boardDiscoPowerButton"));
    connect(m_discoPower, &QAbstractButton::clicked, this, [this] {
        zelvaneSpawn(m_state.discoGroup().toggleDiscoBpm(false, true), "disco depuis BOARD");
    });
    m_disco->setTrailing(m_discoPower);
    column->addWidget(m_disco);

    // 10-12.
    m_pimp = new BoardCard(
        BoardCard::Style::Page, glyphs::favorite, QStringLiteral("PIMP"),
        [this] {
            m_state.update([this] { m_state.shell.pimpPanelOpen = true; });
            m_state.setPage(main_pages::home);
        },
        content);
    m_pimp->setObjectName(QStringLiteral("boardPimpCard"));
    m_pimp->setColor(QColor::fromRgba(board_colors::pinkAccent));
    column->addWidget(m_pimp);
    m_groups = new BoardCard(BoardCard::Style::Page, glyphs::hub, QStringLiteral("GROUPES"),
                             openPage(main_pages::lightsAndGroups), content);
    m_groups->setObjectName(QStringLiteral("boardGroupsCard"));
    column->addWidget(m_groups);
    m_lights = new BoardCard(BoardCard::Style::Page, glyphs::link, QStringLiteral("LUMIÈRES"),
                             openPage(main_pages::lightsAndGroups), content);
    m_lights->setObjectName(QStringLiteral("boardLightsCard"));
    column->addWidget(m_lights);

    // 13-14: the lights that are on.
    m_lightsOn = new ZelvaneText(QString(), zelvaneSharedTextIds(), content);
    m_lightsOn->setObjectName(QStringLiteral("boardLightsOn"));
    m_lightsOn->setComposite(true);
    m_lightsOn->setAlignment(Qt::AlignCenter);
    m_lightsOn->setFont(textFont(14, QFont::Bold));
    setTextColor(m_lightsOn, kLightGrey);
    column->addWidget(m_lightsOn);
    m_bubbles = new BoardLightBubbles(content);
    column->addWidget(m_bubbles);

    // 15-17.
    m_bridges = new BoardCard(BoardCard::Style::Page, glyphs::homeWork, QStringLiteral("MES BRIDGES"), bridgeMenu,
                              content);
    m_bridges->setObjectName(QStringLiteral("boardBridgesCard"));
    column->addWidget(m_bridges);
    m_localSync = new BoardCard(
        BoardCard::Style::Page, glyphs::deviceHub, QStringLiteral("CONTRÔLE LOCAL PARTAGÉ"),
        [this] { openWideOrPush(main_pages::localSharing, [] { return zelvaneLocalSyncScreen({}); }); }, content);
    m_localSync->setObjectName(QStringLiteral("boardLocalSyncCard"));
    column->addWidget(m_localSync);
    m_sync = new BoardCard(
        BoardCard::Style::Page, glyphs::cloud, QStringLiteral("SYNCHRONISATION"),
        [this] { openWideOrPush(main_pages::accountSync, [] { return zelvaneSyncScreen({}); }); }, content);
    m_sync->setObjectName(QStringLiteral("boardSyncCard"));
    column->addWidget(m_sync);

    // 18.
    column->addSpacing(4);
    column->addWidget(retourHomeButtons(content, {}, goHomeKeeping));
    auto *slogan = new AnimatedSlogan(14, 8, content);
    slogan->setObjectName(QStringLiteral("boardSlogan"));
    column->addWidget(slogan, 0, Qt::AlignHCenter);
    column->addStretch(1);

    observeBoardSources(this, m_state, [this] { refresh(); });
    connect(&hueLocalSync(), &HueLocalSyncService::changed, this, [this] {
        if (isVisible())
            refresh();
    });
    refresh();
}

void BoardPage::openWideOrPush(int page, const std::function<QWidget *()> &pushed)
{
    if (m_screen.isWide()) {
        m_screen.openDesktopPage(page);
        return;
    }
    zelvanePushFullScreen(this, pushed());
}

void BoardPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void BoardPage::refresh()
{
    const BoardFigures f = boardFigures(m_state);
    m_currentState->setLabels(f.lightStateLabel, f.modeStateLabel);
    m_stop->setVisible(f.somethingAnimates);
    m_hub->setValue(f.hubValue);
    m_hub->setColor(f.hubColor);
    m_connection->refresh();
    m_automation->setValue(f.automationValue);
    m_automation->setColor(f.automationColor);
    m_automationDetails->setLabels(f.automationLabels);
    m_ambiances->setValue(f.ambiancesValue);
    const QColor discoColor = QColor::fromRgba(f.discoRuns ? board_colors::pinkAccent : board_colors::dimWhite);
    m_disco->setValue(f.discoSubtitle);
    m_disco->setColor(f.discoRuns ? discoColor : QColor(255, 255, 255, 138));
    m_disco->setIconColor(discoColor);
    m_disco->setOutlineColor(f.discoRuns ? discoColor : QColor(255, 255, 255, 31));
    m_discoPower->setActive(f.discoRuns);
    m_pimp->setValue(f.pimpValue);
    m_groups->setValue(f.groupsValue);
    m_groups->setColor(zelvaneTitleColor());
    m_lights->setValue(f.lightsValue);
    m_lights->setColor(f.lightsColor);
    m_lightsOn->setSourceText(f.lightsOnLine);
    m_bubbles->setLights(f.lightsOn, f.somethingAnimates);
    m_bridges->setValue(f.bridgesValue);
    m_bridges->setColor(f.bridgesColor);
    m_localSync->setValue(f.localSyncValue);
    m_localSync->setColor(f.localSyncColor);
    m_sync->setValue(f.syncValue);
    m_sync->setColor(huePimpOnColor());
}

// ---------------------------------------------------------------------------

namespace {
// The pane's current-state button: a dark panel with the state, a chevron
// and the grey line under it.
class BoardStateButton : public QAbstractButton {
public:
    explicit BoardStateButton(QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 13, 13);
        painter.fillPath(path, QColor::fromRgba(board_colors::cardBackground));
        if (underMouse() || isDown())
            painter.fillPath(path, QColor(255, 255, 255, isDown() ? 20 : 10));
        painter.setPen(QPen(hasFocus() ? QColor(Qt::white) : QColor(255, 255, 255, 31), hasFocus() ? 2 : 1.2));
        painter.drawPath(path);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};
} // namespace

BoardPane::BoardPane(MainScreen &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_state(screen.state())
{
    setObjectName(QStringLiteral("desktopBoardPane"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = boardScrollArea(this, QStringLiteral("#09090D"));
    outer->addWidget(scroll);
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 20, 12, 18);
    column->setSpacing(0);

    QPointer<MainScreen> self(&screen);
    const auto openDesktop = [self](int page) {
        return [self, page] {
            if (self)
                self->openDesktopPage(page);
        };
    };

    // 1-3.
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *tower = new QLabel(zelvaneIconText(glyphs::cellTower), content);
    tower->setTextFormat(Qt::PlainText);
    tower->setFont(zelvaneIconFont(24));
    setTextColor(tower, QColor::fromRgba(board_colors::cyanAccent));
    titleRow->addWidget(tower);
    auto *title = new ZelvaneText(QStringLiteral("BOARD"), zelvaneSharedTextIds(), content);
    title->setObjectName(QStringLiteral("desktopBoardTitle"));
    title->setFont(textFont(22, QFont::Black));
    setTextColor(title, Qt::white);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    column->addSpacing(6);
    m_account = new ZelvaneAccountIdentity(openDesktop(main_pages::accountSync), true, false, content);
    m_account->setObjectName(QStringLiteral("desktopBoardAccount"));
    column->addWidget(m_account);
    column->addSpacing(4);
    auto *subtitle = new ZelvaneText(QStringLiteral("Toujours visible · accès rapide à l'état de Zelvane"),
                                     zelvaneSharedTextIds(), content);
    subtitle->setWordWrap(true);
    subtitle->setFont(textFont(11));
    setTextColor(subtitle, QColor(0x9E, 0x9E, 0x9E));
    column->addWidget(subtitle);
    column->addSpacing(14);

    // 4: the current state.
    m_currentButton = new BoardStateButton(content);
    m_currentButton->setObjectName(QStringLiteral("desktop-board-current-state"));
    m_currentButton->setAccessibleName(QStringLiteral("Afficher l’ambiance actuellement active"));
    m_currentButton->setToolTip(zelvanePlainToolTip(
        zelvaneTranslatedText(QStringLiteral("Afficher l’ambiance actuellement active"), zelvaneSharedTextIds())));
    auto *inner = new QVBoxLayout(m_currentButton);
    inner->setContentsMargins(12, 10, 8, 10);
    inner->setSpacing(4);
    auto *stateRow = new QHBoxLayout;
    m_currentState = new BoardCurrentStateText(m_currentButton);
    m_currentState->setObjectName(QStringLiteral("desktopBoardCurrentStateText"));
    m_currentState->setFont(textFont(14, QFont::Black));
    setTextColor(m_currentState, Qt::white);
    stateRow->addWidget(m_currentState, 1);
    auto *chevron = new QLabel(zelvaneIconText(glyphs::chevronRight), m_currentButton);
    chevron->setFont(zelvaneIconFont(20));
    setTextColor(chevron, QColor(255, 255, 255, 138));
    stateRow->addWidget(chevron);
    inner->addLayout(stateRow);
    m_stateLine = new ZelvaneText(QString(), zelvaneSharedTextIds(), m_currentButton);
    m_stateLine->setObjectName(QStringLiteral("desktopBoardStateLine"));
    m_stateLine->setComposite(true);
    m_stateLine->setAlignment(Qt::AlignCenter);
    m_stateLine->setWordWrap(true);
    m_stateLine->setFont(textFont(11));
    setTextColor(m_stateLine, QColor(0x9E, 0x9E, 0x9E));
    inner->addWidget(m_stateLine);
    connect(m_currentButton, &QAbstractButton::clicked, this, [this] { openActiveAmbianceDetails(); });
    column->addWidget(m_currentButton);
    column->addSpacing(16);

    const auto addItem = [&](char16_t icon, const QString &itemTitle, std::function<void()> tap, const char *name) {
        auto *item = new BoardCard(BoardCard::Style::Pane, icon, itemTitle, std::move(tap), content);
        item->setObjectName(QString::fromLatin1(name));
        column->addWidget(item);
        column->addSpacing(16);
        return item;
    };
    // 5-6.
    m_hub = addItem(glyphs::router, QStringLiteral("HUB PILOTÉ"), openDesktop(main_pages::bridgeMenu),
                    "desktopBoardHub");
    ConnectionCardOptions board;
    board.board = true;
    m_connection = new ConnectionCardWidget(m_state, board, content);
    m_connection->setObjectName(QStringLiteral("desktopBoardConnectionCard"));
    column->addWidget(m_connection);
    // 7-12.
    m_automation = addItem(glyphs::schedule, QStringLiteral("AUTOMATISATIONS"), openDesktop(main_pages::automation),
                           "desktopBoardAutomation");
    m_automationDetails = new BoardAutomationDetails(true);
    m_automation->setExtra(m_automationDetails);
    m_ambiances = addItem(glyphs::palette, QStringLiteral("AMBIANCES CRÉÉES"), openDesktop(main_pages::ambiances),
                          "desktopBoardAmbiances");
    m_ambiances->setColor(QColor::fromRgba(board_colors::purpleAccent));
    m_disco = addItem(glyphs::equalizer, QStringLiteral("ZELVANE DISCO"), openDesktop(main_pages::disco),
                      "desktopBoardDisco");
    m_pimp = addItem(
        glyphs::favorite, QStringLiteral("PIMP"),
        [this] {
            if (m_screen.navigation().popCenterToBase)
                m_screen.navigation().popCenterToBase();
            m_state.update([this] { m_state.shell.pimpPanelOpen = true; });
            m_state.setPage(main_pages::home);
        },
        "desktopBoardPimp");
    m_pimp->setColor(QColor::fromRgba(board_colors::pinkAccent));
    m_groupsLights = addItem(glyphs::hub, QStringLiteral("GROUPES / LUMIÈRES"),
                             openDesktop(main_pages::lightsAndGroups), "desktopBoardGroupsLights");
    m_groupsLights->setColor(QColor::fromRgba(board_colors::cyanAccent));
    m_sync = addItem(glyphs::cloud, QStringLiteral("SYNCHRONISATION"), openDesktop(main_pages::accountSync),
                     "desktopBoardSync");
    // 13.
    auto *slogan = new AnimatedSlogan(13, 6, content);
    slogan->setObjectName(QStringLiteral("desktopBoardSlogan"));
    column->addWidget(slogan, 0, Qt::AlignHCenter);
    column->addStretch(1);

    observeBoardSources(this, m_state, [this] { refresh(); });
    refresh();
}

void BoardPane::openActiveAmbianceDetails()
{
    if (m_screen.navigation().popCenterToBase)
        m_screen.navigation().popCenterToBase();
    m_state.setPage(main_pages::home);
    m_state.update([this] {
        m_state.shell.pimpPanelOpen = false;
        m_state.shell.desktopAmbianceDetailsOpen = true;
        m_state.target.anyLightOn = m_state.isHomeCurrentTargetOn();
    });
}

void BoardPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void BoardPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(board_colors::paneBackground));
}

void BoardPane::refresh()
{
    const BoardFigures f = boardFigures(m_state);
    m_currentState->setLabels(f.lightStateLabel, f.modeStateLabel);
    m_stateLine->setSourceText(f.paneStateLine);
    m_hub->setValue(f.paneHubValue);
    m_hub->setColor(f.paneHubColor);
    m_connection->refresh();
    m_automation->setValue(f.paneAutomationValue);
    m_automation->setColor(f.paneAutomationColor);
    m_automationDetails->setLabels(f.automationLabels);
    m_ambiances->setValue(f.ambiancesValue);
    m_disco->setValue(f.paneDiscoValue);
    m_disco->setColor(f.paneDiscoColor);
    m_pimp->setValue(f.pimpValue);
    m_groupsLights->setValue(f.paneGroupsLightsValue);
    m_sync->setValue(f.paneSyncValue);
    m_sync->setColor(huePimpOnColor());
}
