/*
 * Builds the phone home page and chooses between it and the desktop page. Clicks do not change the
 * page's widgets directly: they update the state, start a light command or open another screen.
 * Model changes then lead to refresh, which reads the state again and rewrites the widgets, while
 * animate redraws just the parts that move with the clock. HomePages creates each page when it is
 * first needed, keeps it, and picks one by the screen's width and by whether the colour panel is
 * open.
 */
#include "main/home_page.h"
#include "main/model_refresh.h"

#include "ambiances/active_ambiance.h"
#include "base/async.h"
#include "base/clock.h"
#include "lights/home_commands.h"
#include "lights/light_commands.h"
#include "localization/published_texts.h"
#include "localization/text_ids.h"
#include "main/desktop_home_page.h"
#include "main/home_controls_widget.h"
#include "main/main_routes.h"
#include "main/main_screen.h"
#include "main/material_icons.h"
#include "main/pimp_zelvane_panel.h"
#include "main_state/bridge_link.h"
#include "main_state/home_labels.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "widgets/animated_title_widget.h"
#include "widgets/zelvane_pointer_widget.h"
#include "widgets/zelvane_text_widget.h"
#include "widgets/focus_ring.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_panel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr char16_t kSparkleIcon = 0xe3e4;  // flare
constexpr char16_t kDiceIcon = 0xeb40;     // casino
const QColor kCardGrey = QColor::fromRgba(0xFF1E1F26);
const QColor kLightGrey = QColor::fromRgba(0xFFBDBDBD);

QFont homeFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The page's content: a press on empty space (outside every control and
// outside the colour panel) closes the colour panel.
class HomeContent : public QWidget {
public:
    std::function<void()> onEmptyPress;

protected:
    // Qt passes a press to the parent when the child under the mouse ignores it. Buttons accept
    // theirs, so only presses that no control wanted arrive here.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (onEmptyPress)
            onEmptyPress();
        QWidget::mousePressEvent(event);
    }
};

// The pulsing double arrow of the random ambiance card.
class PulseArrowButton : public QAbstractButton {
public:
    explicit PulseArrowButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setFixedWidth(76);
        setMinimumHeight(56);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setFocusPolicy(Qt::StrongFocus);
        ZelvanePointer::apply(this, true);
    }
    QSize sizeHint() const override { return {76, 64}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The phase comes from the clock at paint time, and the button has no timer:
        // HomePage::animate asks for the repaints. A late or skipped frame therefore does not slow
        // the pulse.
        const double k = homeArrowPulse(zelvaneClock().nowMillis());
        // The ON colour at 55 % opacity, blended towards white by k.
        const QColor on = huePimpOnColor();
        const auto mix = [k](double from, double to) { return float(from + (to - from) * k); };
        // k has to stay within 0 to 1, as fromRgbF accepts no other components. At 0 this is the
        // ON colour at 55 % opacity, at 0.5 it is halfway to white with opacity 0.775, and at 1 it
        // is opaque white.
        const QColor color = QColor::fromRgbF(mix(on.redF(), 1), mix(on.greenF(), 1), mix(on.blueF(), 1), mix(0.55, 1));
        // The size swings around the natural one: 0.92 at k = 0, 1.0 at 0.5 and 1.08 at 1.
        const double scale = 0.92 + 0.16 * k;
        // The origin moves to the centre before scaling, so the arrows grow in place instead of
        // drifting away from the top left corner.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(scale, scale);
        painter.setPen(color);
        painter.setFont(zelvaneIconFont(38));
        const QRectF box(-24, -24, 48, 48);
        // Two equal chevrons, 8 pixels to either side of the centre, overlap into a double arrow.
        painter.drawText(box.translated(-8, 0), Qt::AlignCenter, zelvaneIconText(material_icons::chevronRight));
        painter.drawText(box.translated(8, 0), Qt::AlignCenter, zelvaneIconText(material_icons::chevronRight));
        // The focus ring follows the button's real rectangle and must not pulse with the arrows.
        painter.resetTransform();
        if (hasFocus())
            zelvaneDrawFocusRing(painter, QRectF(rect()).adjusted(2, 2, -2, -2), 10);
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

// A 2 px frame painted with the active ambiance's animated border.
class AmbianceBorderFrame : public QWidget {
public:
    explicit AmbianceBorderFrame(QWidget *child, QWidget *parent = nullptr) : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        // The margin equals the painted frame's thickness, so the child does not cover the border.
        column->setContentsMargins(2, 2, 2, 2);
        column->addWidget(child);
    }
    void setBorder(std::optional<HomeAmbianceBorder> border)
    {
        // Repaints without comparing, because an animated border differs at nearly every call.
        m_border = std::move(border);
        update();
    }
    const std::optional<HomeAmbianceBorder> &border() const { return m_border; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // No border or no colours paints nothing. The empty list must stop here, since first()
        // below needs an element.
        if (!m_border || m_border->colors.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        QBrush brush;
        const QList<QColor> &colors = m_border->colors;
        switch (m_border->kind) {
        case HomeAmbianceBorder::Kind::uniform:
            brush = colors.first();
            break;
        case HomeAmbianceBorder::Kind::sweep: {
            // Qt measures conical angles counter-clockwise from the right. Starting at 90 puts the
            // first colour at the top, and subtracting the turn moves it clockwise: 30 degrees
            // gives a start angle of 60. The first and last colours meet at that angle.
            QConicalGradient sweep(box.center(), 90 - m_border->turnDegrees);
            // Spreads the colours evenly over 0 to 1: three colours land at 0, 0.5 and 1. A single
            // colour goes to 0, which also avoids dividing by zero.
            for (int i = 0; i < colors.size(); ++i)
                sweep.setColorAt(colors.size() == 1 ? 0 : double(i) / (colors.size() - 1), colors[i]);
            brush = sweep;
            break;
        }
        case HomeAmbianceBorder::Kind::leftToRight: {
            QLinearGradient line(box.topLeft(), box.topRight());
            for (int i = 0; i < colors.size(); ++i)
                line.setColorAt(colors.size() == 1 ? 0 : double(i) / (colors.size() - 1), colors[i]);
            brush = line;
            break;
        }
        }
        QPainterPath outer;
        outer.addRoundedRect(box, 14, 14);
        QPainterPath inner;
        // Both the rectangle and the radius shrink by 2, so the frame keeps its thickness around
        // the corners.
        inner.addRoundedRect(box.adjusted(2, 2, -2, -2), 12, 12);
        painter.fillPath(outer.subtracted(inner), brush);
    }

private:
    std::optional<HomeAmbianceBorder> m_border;
};

// The bridge card's status dot, radius 8.
class StatusDot : public QWidget {
public:
    // 24 pixels hold the dot of diameter 16 with 4 pixels free on every side.
    explicit StatusDot(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(24, 24); }
    void setColor(const QColor &color)
    {
        if (color != m_color) {
            m_color = color;
            update();
        }
    }
    const QColor &color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()).center(), 8, 8);
    }

private:
    QColor m_color = Qt::gray;
};
} // namespace

QColor zelvaneHomeColor(const MainScreenState &state)
{
    return state.isHomeCurrentTargetOn() ? huePimpOnColor() : huePimpOffColor();
}

// HomePowerBlock

HomePowerBlock::HomePowerBlock(MainScreenState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("homePowerBlock"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_button = new HomePowerRing(PowerRingLook{}, this);
    m_button->setObjectName(QStringLiteral("homePowerButton"));
    // The click only starts the command. The ring takes its new colour later, when the owning page
    // sees the state change and calls refresh.
    connect(m_button, &QAbstractButton::clicked, this,
            [this] { zelvaneSpawn(toggleMainboardPower(m_state), "bouton général des lumières"); });
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("homePowerCaption"));
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setFont(homeFont(22, QFont::Black));
    column->addWidget(m_caption, 0, Qt::AlignHCenter);
}

// The block does not watch the model itself, so its owner must call this after each change of the
// lights or of the home colour.
void HomePowerBlock::refresh(const QColor &homeColor)
{
    m_button->setColor(homeColor);
    const QString caption = homePowerCaption(m_state.lights);
    m_caption->setText(caption);
    zelvaneSetTextColor(m_caption, homeColor);
    // The accessible name and tooltip tell what a click will do, the opposite of the caption's
    // state. Any caption other than the exact text ON offers to switch the lights on, so the
    // comparison needs the untranslated caption.
    const QString action = caption == QStringLiteral("ON") ? QStringLiteral("Éteindre toutes les lumières")
                                                           : QStringLiteral("Allumer toutes les lumières");
    m_button->setAccessibleName(action);
    m_button->setToolTip(zelvanePlainToolTip(action));
}

// HomePage

HomePage::HomePage(MainScreen &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_state(screen.state())
{
    setObjectName(QStringLiteral("homePage"));
    // Comes before the callbacks are registered, because refresh and animate use the widgets
    // created here.
    build();
    zelvaneRefreshOnModelChanges(this, m_state,
                                 {&m_state.lightsModel, &m_state.target, &m_state.effects, &m_state.shell,
                                  &m_state.connection},
                                 [this] { refresh(); });
    // Animation is kept apart from refresh, so a moving arrow or border does not cost a full
    // reading of the state.
    zelvaneRepaintWhileSeen(this, m_state.shell, [this] { animate(); });
    refresh();
}

void HomePage::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the colour-theme panel wherever the focus is on the page.
    if (event->key() == Qt::Key_Escape && m_state.shell.pimpPanelOpen) {
        // Only the state changes here; the shell is among the watched parts, so refresh then swaps
        // the panel for the normal cards. With the panel closed, Escape goes on to the base class.
        m_state.update([this] { m_state.shell.pimpPanelOpen = false; });
        return;
    }
    QWidget::keyPressEvent(event);
}

void HomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Values are read again at every show, so the page does not depend on what was applied while
    // it was hidden.
    refresh();
}

void HomePage::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("homePageScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    zelvaneClearScrollBackground(m_scroll);
    outer->addWidget(m_scroll);

    auto *content = new HomeContent;
    content->setObjectName(QStringLiteral("homePageContent"));
    content->setAttribute(Qt::WA_StyledBackground, false);
    // The check avoids a state update, and the refreshes that follow it, for each press on empty
    // space while the panel is closed.
    content->onEmptyPress = [this] {
        if (m_state.shell.pimpPanelOpen)
            m_state.update([this] { m_state.shell.pimpPanelOpen = false; });
    };
    m_scroll->setWidget(content);
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(14);

    m_power = new HomePowerBlock(m_state, content);
    column->addWidget(m_power);

    // The colour-theme panel is built when first opened, in this place.
    m_pimpSlot = new QVBoxLayout;
    // The slot sits between the power block and the normal cards. The panel and those cards take
    // turns being visible, while the power block above them remains in both cases.
    m_pimpSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_pimpSlot);

    // Everything that disappears while the colour panel is open is a child of this widget, so one
    // setVisible call hides it all.
    m_normal = new QWidget(content);
    m_normal->setObjectName(QStringLiteral("homeNormalState"));
    auto *normal = new QVBoxLayout(m_normal);
    normal->setContentsMargins(0, 0, 0, 0);
    normal->setSpacing(14);
    column->addWidget(m_normal);
    column->addStretch(1);

    QWidget *brightnessRow = titleRow(QStringLiteral("Luminosité globale"), QString(), QStringLiteral("homeBrightnessRow"),
                                      m_normal);
    // Relies on titleRow adding the suffix Value to the row's name; refresh writes to this label
    // without a null check.
    m_brightnessValue = brightnessRow->findChild<QLabel *>(QStringLiteral("homeBrightnessRowValue"));
    normal->addWidget(brightnessRow);

    // The first callback starts the real brightness command as a task, the second only passes the
    // value to the preview.
    m_slider = new RainbowHueSlider(
        [this](int value) {
            zelvaneSpawn(zelvaneLightOperations(m_state).setAllHueBrightness(value), "luminosité générale");
        },
        [this](int value) { zelvaneLightOperations(m_state).previewWholeHouseBrightness(value); }, 1, m_normal);
    m_slider->setObjectName(QStringLiteral("homeBrightnessSlider"));
    m_slider->setAccessibleName(QStringLiteral("Luminosité globale"));
    normal->addWidget(m_slider);

    m_status = new QLabel(m_normal);
    m_status->setObjectName(QStringLiteral("homeDashboardStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setFont(homeFont(14, QFont::Bold));
    zelvaneSetTextColor(m_status, kLightGrey);
    // Caps the text at two lines. The font must already be set, because the height comes from its
    // metrics.
    m_status->setMaximumHeight(m_status->fontMetrics().lineSpacing() * 2 + 2);
    normal->addWidget(m_status);

    auto *lightsCard = new HomeMenuCard(material_icons::lightbulb, QStringLiteral("LIGHTS / GROUPES"), m_normal);
    lightsCard->setObjectName(QStringLiteral("homeLightsCard"));
    connect(lightsCard, &QAbstractButton::clicked, this, [this] { m_state.setPage(main_pages::lightsAndGroups); });
    normal->addWidget(lightsCard);

    m_discoCard = new HomeMenuCard(material_icons::equalizer, QStringLiteral("ZELVANE DISCO"), m_normal);
    m_discoCard->setObjectName(QStringLiteral("homeDiscoCard"));
    connect(m_discoCard, &QAbstractButton::clicked, this, [this] {
        // A live disco session keeps its own target. When disco is off or merely previewing, the
        // home page's target is copied first, so the disco page opens on what the user had
        // selected here.
        if (!(m_state.effects.discoRunning && !m_state.effects.discoPreview))
            m_state.discoGroup().syncDiscoTargetFromHomeTarget();
        m_state.setPage(main_pages::disco);
    });
    normal->addWidget(m_discoCard);

    normal->addWidget(buildRandomAmbianceCard());

    auto *caption = new ZelvaneText(QStringLiteral("Ambiance active / sélection / sauvegarde"),
                                    {zelvaneTextId(u"Ambiance active / sélection / sauvegarde")}, m_normal);
    caption->setObjectName(QStringLiteral("homeActiveAmbianceCaption"));
    caption->setFont(homeFont(13, QFont::DemiBold));
    zelvaneSetTextColor(caption, kLightGrey);
    m_activeCaption = caption;
    normal->addWidget(caption);
    // Created without a parent, since the border frame's layout adopts it. The empty title is
    // filled by refresh once an ambiance is active.
    m_activeCard = new HomeMenuCard(material_icons::palette, QString());
    m_activeCard->setObjectName(QStringLiteral("homeActiveAmbianceCard"));
    connect(m_activeCard, &QAbstractButton::clicked, this, [this] { m_state.setPage(main_pages::ambiances); });
    m_activeFrame = new AmbianceBorderFrame(m_activeCard, m_normal);
    m_activeFrame->setObjectName(QStringLiteral("homeActiveAmbianceFrame"));
    normal->addWidget(m_activeFrame);

    auto *pimpCard = new HomeMenuCard(kSparkleIcon, QStringLiteral("PIMP ZELVANE !"), m_normal);
    pimpCard->setObjectName(QStringLiteral("homePimpCard"));
    connect(pimpCard, &QAbstractButton::clicked, this,
            [this] { m_state.update([this] { m_state.shell.pimpPanelOpen = true; }); });
    normal->addWidget(pimpCard);

    auto *bridgeCard = new HomeMenuCard(material_icons::router, QStringLiteral("CONNECT BRIDGE"), m_normal);
    bridgeCard->setObjectName(QStringLiteral("homeBridgeCard"));
    // The dot gets its parent from setTrailing, which also hides the card's chevron.
    auto *dot = new StatusDot;
    dot->setObjectName(QStringLiteral("homeBridgeDot"));
    bridgeCard->setTrailing(dot);
    m_bridgeDot = dot;
    connect(bridgeCard, &QAbstractButton::clicked, this,
            [this] { zelvanePushFullScreen(this, zelvaneBridgeScreen({})); });
    normal->addWidget(bridgeCard);

    auto *slogan = new AnimatedSlogan(14, 8, m_normal);
    slogan->setObjectName(QStringLiteral("homeSlogan"));
    normal->addWidget(slogan);

    setTabOrder(m_power->button(), m_slider);
}

// Joins two buttons in one grey panel: the wide one starts a random ambiance, the narrow arrow
// opens the ambiances page. The panel is a child of m_normal, so build must have created that
// first.
QWidget *HomePage::buildRandomAmbianceCard()
{
    auto *card = new ZelvanePanel(kCardGrey, 12, m_normal);
    card->setObjectName(QStringLiteral("homeRandomAmbianceCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *random = new HomeMenuCard(kDiceIcon, QStringLiteral("RANDOM AMBIANCE"), card);
    random->setObjectName(QStringLiteral("homeRandomAmbianceButton"));
    // A transparent card lets the grey of the shared panel show through, so both halves look like
    // one card.
    random->setColors(Qt::transparent, Qt::white);
    // An empty trailing widget serves only to hide the chevron, as the pulsing arrow already
    // stands at the right.
    random->setTrailing(new QWidget);
    connect(random, &QAbstractButton::clicked, this,
            [this] { zelvaneSpawn(m_state.ambiancesGroup().randomHueAmbiance(), "ambiance aléatoire"); });
    row->addWidget(random, 1);
    auto *divider = new ZelvanePanel(QColor(255, 255, 255, 40), 0, card);
    divider->setObjectName(QStringLiteral("homeRandomAmbianceDivider"));
    divider->setFixedWidth(1);
    row->addWidget(divider);
    auto *arrow = new PulseArrowButton(card);
    arrow->setObjectName(QStringLiteral("homeAmbiancesMenuButton"));
    arrow->setAccessibleName(QStringLiteral("Ouvrir le menu Ambiances"));
    (void)new ZelvaneTooltip(arrow, QStringLiteral("Ouvrir le menu Ambiances"));
    connect(arrow, &QAbstractButton::clicked, this, [this] { m_state.setPage(main_pages::ambiances); });
    row->addWidget(arrow);
    m_pulseArrow = arrow;
    return card;
}

void HomePage::refresh()
{
    const QColor homeColor = zelvaneHomeColor(m_state);
    // Done before the early return below, because the power block is visible with the colour panel
    // open too.
    m_power->refresh(homeColor);
    const bool pimp = m_state.shell.pimpPanelOpen;
    // Built once at the first opening and then only hidden and shown, so later openings reuse the
    // same panel.
    if (pimp && !m_pimpPanel) {
        m_pimpPanel = new PimpZelvanePanel(m_screen, m_scroll->widget());
        // A card of phone width, also in a wide centre.
        m_pimpPanel->setMaximumWidth(620);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        // On a narrow page the stretch of 100 against 1 and 1 gives the panel about 98 % of the
        // width. On a wide one it stops at 620 and the two side stretches share the rest equally:
        // 1020 pixels leave 200 on each side.
        row->addWidget(m_pimpPanel, 100);
        row->addStretch(1);
        m_pimpSlot->addLayout(row);
    }
    m_normal->setVisible(!pimp);
    if (m_pimpPanel)
        m_pimpPanel->setVisible(pimp);
    // The hidden cards are not updated while the panel is open. Closing it changes the shell,
    // which runs refresh again and brings them up to date.
    if (pimp)
        return;

    // The text and the slider are derived from this one reading, so they cannot disagree.
    const double brightness = m_state.wholeHouseBrightness();
    m_brightnessValue->setText(homeBrightnessValueText(brightness));
    m_slider->showValue(homeSliderValue(brightness));

    PublishedTexts &texts = PublishedTexts::instance();
    // The status is a plain label without text ids, so its parts are looked up for translation
    // through this callback while the line is put together.
    m_status->setText(homeDashboardStatusText(homeLightStateLabel(m_state), homeModeStateLabel(m_state),
                                              [&texts](const QString &text) {
                                                  return texts.text(text, zelvaneSharedTextIds());
                                              }));

    const MainEffectsModel &effects = m_state.effects;
    // A preview does not count as disco being on: the card then keeps its grey look and has no
    // subtitle.
    if (effects.discoRunning && !effects.discoPreview) {
        const QColor beat = homeDiscoBeatColor(0);
        // The text colour is derived from the beat colour, so the card stays readable on light and
        // dark beats.
        m_discoCard->setColors(beat, hueReadableTextColor(beat));
        static const QMap<QString, QString> modes = {
            {QStringLiteral("classic"), QStringLiteral("Classique")}, {QStringLiteral("chill"), QStringLiteral("Chill Zen")},
            {QStringLiteral("strobe"), QStringLiteral("Strobe")},     {QStringLiteral("flash"), QStringLiteral("Flash")},
            {QStringLiteral("random"), QStringLiteral("Surprise")},   {QStringLiteral("fire"), QStringLiteral("Cheminee")},
            {QStringLiteral("storm"), QStringLiteral("Orage")},       {QStringLiteral("police"), QStringLiteral("Police")}};
        // The mode chill reads "DISCO ON - Chill Zen"; a mode absent from the table reads "DISCO
        // ON - Party".
        m_discoCard->setSubtitle(QStringLiteral("DISCO ON - ")
                                 + modes.value(effects.discoMode, QStringLiteral("Party")));
    } else {
        // Both values must be put back, since the card still carries the beat colour and subtitle
        // of the session that ended. The empty subtitle hides its label.
        m_discoCard->setColors(kCardGrey, Qt::white);
        m_discoCard->setSubtitle(QString());
    }

    const AmbianceItemPtr active = effects.activeAmbiance;
    // The caption lies outside the frame, so it has to be hidden separately when no ambiance is
    // active.
    m_activeCaption->setVisible(bool(active));
    m_activeFrame->setVisible(bool(active));
    if (active) {
        // Passed as untranslated, because the name may be one the user chose.
        m_activeCard->setTitle(homeActiveAmbianceTitle(activeAmbianceName(m_state)), false);
        m_activeCard->setSubtitle(QStringLiteral("AMBIANCE ON\n") + activeAmbianceDescription(m_state));
        if (active->icon)
            m_activeCard->setIcon(char16_t(active->icon));
    }
    // The cast holds because build stores nothing but a StatusDot here. Green needs both a
    // connection and a reachable bridge; a connected bridge marked unreachable shows orange.
    static_cast<StatusDot *>(m_bridgeDot)
        ->setColor(m_state.bridgeLink().isHueConnected() && !m_state.connection.bridgeUnreachable
                       ? QColor::fromRgba(0xFF4CAF50)
                       : QColor::fromRgba(0xFFFF9800));
    // Gives a newly active ambiance its border at once, without waiting for the next animation
    // step.
    animate();
}

void HomePage::animate()
{
    if (m_pulseArrow)
        m_pulseArrow->update();
    // Without an active ambiance the frame is hidden and there is no name to compute a border
    // from. Otherwise the border is a function of the name and the current time, so no animation
    // state is kept between calls.
    if (m_state.effects.activeAmbiance)
        static_cast<AmbianceBorderFrame *>(m_activeFrame)
            ->setBorder(activeAmbianceAnimatedGradient(activeAmbianceName(m_state), zelvaneClock().nowMillis()));
}

// HomePages

HomePages::HomePages(MainScreen &screen, QWidget *parent) : QStackedWidget(parent), m_screen(screen)
{
    // The choice depends on the width of the whole screen, not of this stack, so the screen's own
    // resize events have to be watched.
    screen.installEventFilter(this);
    // The shell holds pimpPanelOpen, which can change the page at an unchanged width.
    connect(&screen.state().shell, &MainScreenPart::changed, this, [this] { choose(); });
    connect(&screen.state(), &MainScreenState::changed, this, [this] { choose(); });
}

void HomePages::showEvent(QShowEvent *event)
{
    QStackedWidget::showEvent(event);
    // Calls made while the stack was hidden returned without choosing, so the choice is made up
    // here.
    choose();
}

void HomePages::choose(bool beforeShown)
{
    // Each home page is built when the frame or the model first asks for it
    // (the frame's width is known once the pages show, or when the screen
    // was sized before it shows: the desktop page is then made in steps,
    // which the screen's preparation takes one per turn).
    if (!isVisible() && !beforeShown)
        return;
    // The colour panel lives in the phone page, so opening it on a wide screen switches to that
    // page, and closing it returns to the desktop page.
    const bool desktop = zelvaneIsWideMainScreen(m_screen.width()) && !m_screen.state().shell.pimpPanelOpen;
    QWidget *page = nullptr;
    if (desktop) {
        if (!m_desktop) {
            // The flag tells the desktop page whether it is being made ahead of the first show.
            m_desktop = new DesktopHomePage(m_screen, this, beforeShown);
            addWidget(m_desktop);
        }
        page = m_desktop;
    } else {
        if (!m_phone) {
            m_phone = new HomePage(m_screen, this);
            // Inserting at 0 shifts the desktop page's index if it already exists. That does no
            // harm, as pages are compared and selected by pointer.
            insertWidget(0, m_phone);
        }
        page = m_phone;
    }
    // The first page added to an empty stack becomes current by itself, so this usually acts only
    // on a later switch between the two.
    if (currentWidget() != page)
        setCurrentWidget(page);
}

bool HomePages::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends the event after storing the new size, so choose already reads the new width. The
    // event is not consumed and still reaches the screen.
    if (watched == &m_screen && event->type() == QEvent::Resize)
        choose();
    return QStackedWidget::eventFilter(watched, event);
}
