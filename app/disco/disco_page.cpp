/*
 * Turns model changes into redraws for the disco's two views and lets a microphone monitor run
 * audio tests from them. Signals from the disco model, the effects and the whole state meet in
 * queueRefresh, which folds a burst into one queued refresh; refresh then has each built part read
 * the model, and refreshFrame lets the page repaint its ground. The base constructor creates no
 * parts, so each subclass calls buildControls once its layouts exist. A test and a real show share
 * discoRunning; discoPreview tells them apart.
 */
#include "disco/disco_page.h"

#include "base/async.h"
#include "disco/disco_meter_widget.h"
#include "disco/disco_operations.h"
#include "disco/disco_page_values.h"
#include "disco/disco_panel_widget.h"
#include "main/screen_shell.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "widgets/animated_title_widget.h"
#include "widgets/zelvane_panel.h"

#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// A thin line in the colour.
class DiscoDivider : public QWidget {
public:
    DiscoDivider(QColor color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        setObjectName(QStringLiteral("discoDivider"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};
} // namespace

// ---- Both views ------------------------------------------------------------------------------

DiscoView::DiscoView(MainScreenState &state, bool embeddedInHome, QWidget *parent)
    : QWidget(parent), m_state(state), m_accent(zelvaneTitleColor()), m_embedded(embeddedInHome)
{
    MainScreenDiscoOperations &ops = zelvaneDiscoOperations(state);
    connect(&ops.model, &MainScreenPart::changed, this, &DiscoView::queueRefresh);
    connect(&state.effects, &MainScreenPart::changed, this, &DiscoView::queueRefresh);
    // A new connection mode comes in a state update.
    connect(&state, &MainScreenState::changed, this, &DiscoView::queueRefresh);
}

// Left to the QWidget destructor, a child would go after DiscoView's own members, which the
// monitor's callbacks reach through m_state.
DiscoView::~DiscoView()
{
    // The monitor's stop rule runs while the view's parts still exist.
    delete m_monitor;
}

// The page passes two layouts, so the source row and header stay above the scrolling part; the
// inline panel passes one layout twice and gets all four in a single column.
void DiscoView::buildControls(QVBoxLayout *fixedRows, QVBoxLayout *list)
{
    m_selector = new DiscoAudioSourceSelector(m_state, m_accent, this);
    fixedRows->addWidget(m_selector);
    m_header = new DiscoSectionHeader(m_state, m_accent, this);
    fixedRows->addWidget(m_header);
    m_panel = new DiscoBpmMicroPanel(m_state, m_accent, this);
    list->addWidget(m_panel);
    m_startStop = new DiscoStartStop(m_state, QStringLiteral("discoStartStopButton"), this);
    list->addWidget(m_startStop);

    // Recorded before the first refresh, so that refresh sees no source change and does not
    // restart a monitor that has just been made.
    m_monitoredSource = zelvaneDiscoOperations(m_state).model.discoAudioSource;
    m_monitor = new DiscoMicroMonitor(
        this, this, [this] { monitorStart(); }, [this] { monitorStop(); },
        [this](bool shown) { zelvaneDiscoOperations(m_state).setDiscoViewShown(shown); });
}

// toggleDiscoBpm stops a disco that is already running, so the discoRunning check keeps a test
// from ending a show. The first argument below asks for a preview, the second marks a user
// gesture.
void DiscoView::monitorStart()
{
    MainScreenDiscoOperations &ops = zelvaneDiscoOperations(m_state);
    const MainEffectsModel &effects = m_state.effects;
    if (!m_state.mounted() || ops.model.discoAudioSource != QStringLiteral("micro") || effects.discoRunning
        || ops.model.discoStarting)
        return;
    zelvaneSpawn(ops.toggleDiscoBpm(true, true), "DISCO : test du micro");
}

void DiscoView::monitorStop()
{
    MainScreenDiscoOperations &ops = zelvaneDiscoOperations(m_state);
    MainEffectsModel &effects = m_state.effects;
    // Only a running audio test: a real show is never stopped here.
    if (!effects.discoRunning || !effects.discoPreview)
        return;
    // stopDiscoAudio leaves discoRunning as it is, so the flag is cleared here; otherwise the
    // ended test would still count as running and monitorStart would refuse the next one.
    ops.stopDiscoAudio();
    if (m_state.mounted())
        m_state.update([&] { effects.discoRunning = false; });
    else
        effects.discoRunning = false;
    // discoRunning belongs to the effects, so the disco model's own listeners are signalled by
    // hand.
    Q_EMIT ops.model.changed();
}

// Changes that arrive while hidden are dropped, since showEvent reads everything again. Three
// signals in one event-loop turn queue a single call: the first sets m_queued and the other two
// return.
void DiscoView::queueRefresh()
{
    if (!isVisible() || m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(this, [self = QPointer<DiscoView>(this)] {
        if (!self)
            return;
        // Cleared before the read, so a change raised during refresh can queue another turn
        // instead of being lost.
        self->m_queued = false;
        if (self->isVisible())
            self->refresh();
    }, Qt::QueuedConnection);
}

void DiscoView::refresh()
{
    ++m_refreshes;
    const QString source = zelvaneDiscoOperations(m_state).model.discoAudioSource;
    if (source != m_monitoredSource) {
        // A new source replaces the monitor: the old test stops, the new
        // source's rule runs after the next paint.
        m_monitoredSource = source;
        if (m_monitor)
            m_monitor->restart();
    }
    if (m_selector)
        m_selector->refresh();
    if (m_header)
        m_header->refresh();
    if (m_panel)
        m_panel->refresh();
    if (m_startStop)
        m_startStop->refresh();
    refreshFrame();
}

void DiscoView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // What changed while hidden shows at once.
    refresh();
}

// ---- The full page ------------------------------------------------------------------------------

DiscoPage::DiscoPage(MainScreenState &state, QWidget *parent) : DiscoView(state, false, parent)
{
    setObjectName(QStringLiteral("discoPage"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 0);
    layout->setSpacing(10);
    layout->addWidget(functionPageHeader(0xe01d, QStringLiteral("ZELVANE DISCO"), [this] {
        m_state.setPage(main_pages::home);
    }, this));
    auto *fixedRows = new QVBoxLayout;
    fixedRows->setSpacing(8);
    layout->addLayout(fixedRows);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("discoScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    zelvaneClearScrollBackground(m_scroll);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("discoScrollContent"));
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 4, 0, 16);
    list->setSpacing(14);
    m_scroll->setWidget(content);

    // Called before the divider is added, which puts the divider below the source row and the
    // header in fixedRows.
    buildControls(fixedRows, list);
    fixedRows->addWidget(new DiscoDivider([this] {
        QColor line = m_accent;
        line.setAlphaF(0.45f);
        return line;
    }(), this));
    auto *slogan = new AnimatedSlogan(14, 8, content);
    slogan->setObjectName(QStringLiteral("discoSlogan"));
    list->addWidget(slogan);
    list->addWidget(retourHomeButtons(content));
    list->addStretch(1);
    // The stretch gives the scroll area the height left under the fixed rows, so those stay in
    // place while the list scrolls.
    layout->addWidget(m_scroll, 1);
}

// Compares with what paintEvent last drew, not with the previous refresh. The beat counts only
// during a run, because the idle gradient uses the fixed accent.
void DiscoPage::refreshFrame()
{
    // The gradient follows the live colour while the show runs.
    const bool running = m_state.effects.discoRunning;
    const int64_t beat = zelvaneDiscoOperations(m_state).model.discoBeatIndex;
    if (running != m_paintedRunning || (running && beat != m_paintedBeat))
        update();
}

void DiscoPage::paintEvent(QPaintEvent *)
{
    const DiscoModel &model = zelvaneDiscoOperations(m_state).model;
    m_paintedRunning = m_state.effects.discoRunning;
    m_paintedBeat = model.discoBeatIndex;
    QPainter painter(this);
    const double side = std::min(width(), height());
    // The centre works out at 14 % of the height: 112 px down on a page 800 px high. With a width
    // of 400 the radius is 460 px.
    const QPointF centre(width() / 2.0, height() / 2.0 - 0.72 * height() / 2.0);
    QRadialGradient gradient(centre, 1.15 * side);
    QColor first = m_paintedRunning ? discoLiveColor(m_paintedBeat) : m_accent;
    first.setAlphaF(m_paintedRunning ? 0.20f : 0.09f);
    gradient.setColorAt(0, first);
    gradient.setColorAt(0.43, QColor::fromRgba(0xFF070811));
    gradient.setColorAt(1, Qt::black);
    painter.fillRect(rect(), gradient);
}

// ---- The wide home's variant ------------------------------------------------------------------------

DiscoInlinePanel::DiscoInlinePanel(MainScreenState &state, QWidget *parent) : DiscoView(state, true, parent)
{
    setObjectName(QStringLiteral("desktop-inline-disco"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    buildControls(layout, layout);
}
