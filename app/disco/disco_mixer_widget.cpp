/*
 * Builds the column of controls for the disco's rhythm and light settings and keeps it in step
 * with the model. A tap or slider move goes through DiscoMixer::set(), which changes the model in
 * one update and restarts the disco timer where the setting needs it; the rhythm buttons and TAP
 * call the disco operations directly. The way back is refresh(), which reads the model and updates
 * only what differs. The controls are made once in the constructor, and refresh() finds the
 * buttons by their place in their lists, so both must keep the same order.
 */
#include "disco/disco_mixer_widget.h"

#include "base/async.h"
#include "disco/disco_operations.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "main_state/main_screen_state.h"
#include "widgets/focus_ring.h"
#include "widgets/hue_sliders_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace {
// White at 153 of 255, that is 60 % opacity.
const QColor kHelpColor(255, 255, 255, 153);
const QColor kCyan = QColor::fromRgba(kDiscoChoiceFill);

// The French text is both the source shown and the key of its translation id. Mouse events pass
// through the text to the widget under it.
ZelvaneText *mixerText(const QString &french, int size, bool bold, const QColor &color, QWidget *parent)
{
    auto *text = new ZelvaneText(french, {zelvaneTextId(french)}, parent);
    text->setFont(zelvaneFont(size, bold ? QFont::Bold : QFont::Normal));
    text->setWordWrap(true);
    zelvaneSetTextColor(text, color);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    return text;
}

void showText(ZelvaneText *text, const QString &shown)
{
    // Compares the French source, not the translation on screen, so a refresh with the same text
    // does no work in any language.
    if (text->sourceText() != shown)
        text->setSourceText(shown);
}

void setEnabledIfChanged(QWidget *widget, bool enabled)
{
    if (widget->isEnabled() != enabled)
        widget->setEnabled(enabled);
}
} // namespace

// ---- Choice button ------------------------------------------------------------------------------------

DiscoChoiceButton::DiscoChoiceButton(const QString &label, QColor accent, QWidget *parent)
    : DiscoPaintedButton(parent), m_label(label), m_accent(accent), m_idleText(accent), m_idleBorder(accent)
{
    // Until setIdleLook() is called, an idle button has its text and border in the accent.
    setFont(zelvaneFont(13, QFont::Bold));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DiscoChoiceButton::setChosen(bool chosen)
{
    // refresh() calls this for its buttons whatever changed, so an unchanged mark must not cost a
    // repaint.
    if (m_chosen == chosen)
        return;
    m_chosen = chosen;
    update();
}

// These colours count only while the button is not chosen; a chosen one takes the accent for fill
// and border.
void DiscoChoiceButton::setIdleLook(QColor fill, QColor text, QColor border)
{
    m_idleFill = fill;
    m_idleText = text;
    m_idleBorder = border;
    update();
}

// Measures the translated label, so the width follows the language. A label 50 wide asks for 78;
// paintEvent() then has 78 - 2 - 12 = 64 for it, so nothing is elided at this size.
QSize DiscoChoiceButton::sizeHint() const
{
    const QString shown = zelvaneTranslatedText(m_label, {zelvaneTextId(m_label)});
    return {fontMetrics().horizontalAdvance(shown) + 28, m_height};
}

// A crowded row may squeeze the button far below its label's width; the label is then elided when
// painted.
QSize DiscoChoiceButton::minimumSizeHint() const { return {48, m_height}; }

void DiscoChoiceButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is 1.5 wide and centred on the box's edge, so without the inset of 1 its outer
    // half would be cut off by the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Low buttons become pills: a box 18 high gets radius 9, one 32 high the full 12.
    const double radius = std::min(12.0, box.height() / 2);
    QColor fill = m_chosen ? m_accent : m_idleFill;
    QColor text = m_chosen ? m_chosenText : m_idleText;
    QColor border = m_chosen ? m_accent : m_idleBorder;
    // Scales the present opacity instead of setting a fixed one, so a transparent idle fill stays
    // transparent and a faint border gets fainter still.
    if (!isEnabled()) {
        fill.setAlphaF(fill.alphaF() * 0.4);
        text.setAlphaF(text.alphaF() * 0.4);
        border.setAlphaF(border.alphaF() * 0.4);
    }
    painter.setPen(QPen(border, 1.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    painter.setPen(text);
    painter.setFont(font());
    // Looked up at each paint, so a repaint is enough to show another language.
    const QString shown = zelvaneTranslatedText(m_label, {zelvaneTextId(m_label)});
    painter.drawText(box.adjusted(6, 0, -6, 0), Qt::AlignCenter,
                     fontMetrics().elidedText(shown, Qt::ElideRight, int(box.width()) - 12));
    // Drawn last, over the button, around the whole widget; the radius grows by the 1 that the box
    // was inset.
    if (hasFocus())
        zelvaneDrawFocusRing(painter, QRectF(rect()), radius + 1);
}

// ---- Slider row ---------------------------------------------------------------------------------------

DiscoMixerSliderRow::DiscoMixerSliderRow(const DiscoMixerRow &row, QColor fallback,
                                         std::function<void(double)> setter, QWidget *parent)
    : QWidget(parent), m_row(row)
{
    setObjectName(QStringLiteral("discoMixerRow"));
    // The accent colours the title, the value and the slider alike; the fallback shows only for
    // titles discoMixerColor() does not know.
    const QColor accent = discoMixerColor(row.title, fallback);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *title = mixerText(row.title, 14, false, accent, this);
    m_value = mixerText(QString(), 14, true, accent, this);
    // The value stays on one line; in the usual head the title beside it does the wrapping.
    m_value->setWordWrap(false);
    // Compares addresses, so this layout needs the shared row object itself.
    if (&row == &kDiscoLampBatchRow) {
        // The stacked head: the title alone on its line, the value centred under it.
        title->setWordWrap(false);
        title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        title->setMinimumWidth(0);
        // With its width ignored, the long unwrapped title cannot force the whole mixer wider.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(title);
        m_value->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_value);
    } else {
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The stretch gives the title all the spare width, while the value keeps just what its
        // text needs.
        head->addWidget(title, 1);
        m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        head->addWidget(m_value);
        layout->addLayout(head);
    }
    const QString help = discoControlDescription(row.title);
    // A row without help adds no empty line to the layout.
    if (!help.isEmpty())
        layout->addWidget(mixerText(help, 12, false, kHelpColor, this));
    // The first callback does nothing; the second turns the position into a value for the setter.
    // The setter is moved into the lambda, as the constructor's parameter is gone when the slider
    // moves. Capturing this is sound because the slider is a child of the row.
    m_slider = new ThinHueSlider(
        accent, [](int) {},
        [this, setter = std::move(setter)](int position) { setter(discoSliderValue(m_row, position)); }, 0, this);
    m_slider->setThumbColor(accent);
    m_slider->setRange(0, discoSliderPositions(row));
    m_slider->setSingleStep(1);
    // A tenth of the range, but at least one position: the BPM row pages by 30, while the
    // sensitivity row's 9 / 10 would come to 0 and page nowhere.
    m_slider->setPageStep(std::max(1, discoSliderPositions(row) / 10));
    m_slider->setObjectName(QStringLiteral("discoMixerSlider"));
    // The BPM title holds a line break for the screen; the spoken name gets a space in its place.
    m_slider->setAccessibleName(zelvaneTranslatedText(row.title, {zelvaneTextId(row.title)}).replace('\n', ' '));
    // Goes through the same conversion as the setter, so the text announced for a position
    // describes the value that position would set.
    m_slider->setSemanticFormatter(
        [this](double position) { return discoMixerValueText(m_row, discoSliderValue(m_row, int(position))); });
    layout->addWidget(m_slider);
}

// The text comes from the exact value, the slider from the nearest position in range. A speed of 9
// reads "x9.0" while the thumb stands at the maximum, and the model's value is left alone.
void DiscoMixerSliderRow::display(double value)
{
    showText(m_value, discoMixerValueText(m_row, value));
    const int position = discoSliderPosition(m_row, value);
    if (m_slider->value() != position)
        m_slider->showValue(position);
}

// The French source text, not its translation.
QString DiscoMixerSliderRow::valueText() const { return m_value->sourceText(); }

// ---- The mixer ----------------------------------------------------------------------------------------

DiscoMixer::DiscoMixer(MainScreenState &state, QColor accent, QWidget *parent)
    : QWidget(parent), m_state(state), m_ops(zelvaneDiscoOperations(state)), m_accent(accent)
{
    setObjectName(QStringLiteral("discoMixer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const QColor title = accent;

    // The rhythm selector.
    auto *rhythmCaption = caption(QStringLiteral("RYTHME MUSICAL"), 13, Qt::white, true);
    rhythmCaption->setAlignment(Qt::AlignCenter);
    layout->addWidget(rhythmCaption);
    auto *rhythm = new QHBoxLayout;
    rhythm->setSpacing(10);
    m_auto = new DiscoChoiceButton(QStringLiteral("AUTO"), kCyan, this);
    m_auto->setObjectName(QStringLiteral("disco-tempo-auto"));
    m_manual = new DiscoChoiceButton(QStringLiteral("MANUEL"), kCyan, this);
    m_manual->setObjectName(QStringLiteral("disco-tempo-manual"));
    for (DiscoChoiceButton *button : {m_auto, m_manual}) {
        button->setIdleLook(Qt::transparent, Qt::white, kCyan);
        rhythm->addWidget(button, 1);
        // Worked out per button and captured by value, since the loop variable does not outlive
        // the loop.
        const bool manual = button == m_manual;
        // The rhythm change runs as a spawned operation. The click marks no button itself;
        // refresh() does so from the model.
        connect(button, &QAbstractButton::clicked, this,
                [this, manual] { zelvaneSpawn(m_ops.changeDiscoRhythm(manual), "DISCO : rythme"); });
    }
    layout->addLayout(rhythm);

    // The manual tempo, TAP and its caption.
    m_bpm = new DiscoMixerSliderRow(kDiscoBpmRow, title, [this](double bpm) {
        set([&] {
            // A tempo set by hand also selects the manual rhythm and forgets the taps, so that the
            // next tap starts a new series instead of being measured against old ones. All four
            // fields change in one update.
            m_ops.model.discoBpm = bpm;
            m_ops.model.discoManualRhythm = true;
            m_ops.model.discoTapTimes.clear();
            m_ops.model.discoTapTempoSet = false;
        }, true);
    }, this);
    m_bpm->slider()->setObjectName(QStringLiteral("discoBpmSlider"));
    layout->addWidget(m_bpm);
    auto *tap = new DiscoChoiceButton(QStringLiteral("TAP · DONNE LE RYTHME"), kCyan, this);
    tap->setObjectName(QStringLiteral("discoTapButton"));
    tap->setMaximumWidth(300);
    tap->setMinimumHeightHint(44);
    // The tap bypasses set(): updating the tempo is left to the operation.
    connect(tap, &QAbstractButton::clicked, this, [this] { m_ops.tapDiscoBpm(); });
    layout->addWidget(tap, 0, Qt::AlignHCenter);
    auto *tapCaption = caption(QStringLiteral("Tape plusieurs fois en suivant la musique."), 12, kHelpColor, false);
    tapCaption->setAlignment(Qt::AlignCenter);
    layout->addWidget(tapCaption);

    // Sensitivity; speed and its buttons.
    m_sensitivity = sliderRow(kDiscoSensitivityRow, title, &DiscoModel::discoSensitivity, false,
                        QStringLiteral("discoSensitivitySlider"));
    layout->addWidget(m_sensitivity);
    // Retimed, because the running timer has to take up a new speed; sensitivity above needs no
    // restart.
    m_speed = sliderRow(kDiscoSpeedRow, title, &DiscoModel::discoSpeed, true, QStringLiteral("discoSpeedSlider"));
    layout->addWidget(m_speed);
    auto *speeds = new QHBoxLayout;
    speeds->setSpacing(8);
    // refresh() repeats the speeds 1, 3 and 5 in this order; a change here must be made there too.
    const QList<std::pair<QString, double>> speedChoices = {
        {QStringLiteral("NORMAL"), 1}, {QStringLiteral("SPEED"), 3}, {QStringLiteral("MAX"), 5}};
    for (const auto &[label, speed] : speedChoices) {
        auto *button = new DiscoChoiceButton(label, kCyan, this);
        button->setObjectName(QStringLiteral("discoSpeedButton-") + label);
        button->setIdleLook(QColor(0xFF303030), Qt::white, QColor(255, 255, 255, 61));
        button->setMinimumHeightHint(34);
        // A plain copy, as C++17 lambdas cannot capture a structured binding.
        const double value = speed;
        connect(button, &QAbstractButton::clicked, this,
                [this, value] { set([&] { m_ops.model.discoSpeed = value; }, true); });
        speeds->addWidget(button, 1);
        // The place in this list is what ties the button to its speed in refresh().
        m_speedButtons.append(button);
    }
    layout->addLayout(speeds);

    // Brightness, colour power, smoothing, flash time.
    m_brightness = sliderRow(kDiscoBrightnessRow, title, &DiscoModel::discoBrightness, false,
                        QStringLiteral("discoBrightnessSlider"));
    layout->addWidget(m_brightness);
    m_colorPower = sliderRow(kDiscoColorPowerRow, title, &DiscoModel::discoColorPower, false,
                        QStringLiteral("discoColorPowerSlider"));
    layout->addWidget(m_colorPower);
    m_smooth = sliderRow(kDiscoSmoothRow, title, &DiscoModel::discoSmooth, false,
                        QStringLiteral("discoSmoothSlider"));
    layout->addWidget(m_smooth);
    // The flash time is the other plain slider that restarts a running timer, next to the speed.
    m_flashOn = sliderRow(kDiscoFlashOnRow, title, &DiscoModel::discoFlashOnMs, true,
                        QStringLiteral("discoFlashOnSlider"));
    layout->addWidget(m_flashOn);

    // The advanced options.
    layout->addWidget(choiceRow(QStringLiteral("Réagir au son"),
                                {QStringLiteral("bass"), QStringLiteral("percussion"), QStringLiteral("mix")},
                                {QStringLiteral("BASSES"), QStringLiteral("PERCUSSIONS"), QStringLiteral("MIX")},
                                m_bandButtons, [this](const QString &id) {
                                    // The same band again still starts the detection over.
                                    set([&] {
                                        // Band and detector are replaced in the same update, so
                                        // the new band never meets a detector still holding the
                                        // state of the old one.
                                        m_ops.model.discoAttackMode = id;
                                        m_ops.model.discoPulseDetector = AudioPulseDetector();
                                    }, false);
                                }));
    layout->addWidget(caption(QStringLiteral("Basses : grosse caisse. Percussions : frappes sèches. Mix : les deux. "
                                             "Sans bandes audio disponibles, le niveau global reste utilisé."),
                              12, kHelpColor, false));
    // The row has no colour or help text of its own in the mixer tables: it shows the fallback
    // accent, and its explanation is the caption that follows.
    m_floor = sliderRow(kDiscoFloorRow, accent, &DiscoModel::discoFloor, false, QStringLiteral("discoFloorSlider"));
    layout->addWidget(m_floor);
    layout->addWidget(caption(QStringLiteral("0 % : extinction. Sinon, faible lumière relative à la luminosité "
                                             "DISCO. CHILL conserve ses fondus et CHEMINÉE ses braises."),
                              12, kHelpColor, false));
    layout->addWidget(choiceRow(
        QStringLiteral("Mouvement des lumières"),
        {QStringLiteral("together"), QStringLiteral("alternate"), QStringLiteral("random")},
        {QStringLiteral("ENSEMBLE"), QStringLiteral("ALTERNANCE"), QStringLiteral("ALÉATOIRE")}, m_movementButtons,
        [this](const QString &id) { set([&] { m_ops.model.discoMovement = id; }, false); }));
    layout->addWidget(caption(QStringLiteral("Alternance : sélectionne exactement deux groupes. Aléatoire : une lampe "
                                             "différente par impulsion. Les rafales restent disponibles. Ensemble "
                                             "conserve le parcours actuel du Bridge."),
                              12, kHelpColor, false));

    // Flashes per pulse.
    auto *burstCaption = caption(QStringLiteral("FLASHES PAR IMPULSION"), 13, Qt::white, true);
    burstCaption->setAlignment(Qt::AlignCenter);
    layout->addWidget(burstCaption);
    // Created empty; refresh() picks the sentence for the current mode.
    m_burstHelp = caption(QString(), 12, kHelpColor, false);
    m_burstHelp->setAlignment(Qt::AlignCenter);
    m_burstHelp->setObjectName(QStringLiteral("discoBurstHelp"));
    layout->addWidget(m_burstHelp);
    auto *burst = new QHBoxLayout;
    burst->setSpacing(10);
    // Appended from 1 to 3, so the button at index i stands for i + 1 flashes, which refresh()
    // counts on.
    for (int flashes = 1; flashes <= 3; ++flashes) {
        auto *button = new DiscoChoiceButton(QString::number(flashes), kCyan, this);
        button->setObjectName(QStringLiteral("disco-burst-%1").arg(flashes));
        button->setIdleLook(Qt::transparent, Qt::white, kCyan);
        connect(button, &QAbstractButton::clicked, this,
                [this, flashes] { set([&] { m_ops.model.discoFlashes = flashes; }, false); });
        burst->addWidget(button, 1);
        m_burstButtons.append(button);
    }
    layout->addLayout(burst);

    m_lampBatch = sliderRow(kDiscoLampBatchRow, title, &DiscoModel::discoLampBatch, false,
                        QStringLiteral("discoLampBatchSlider"));
    layout->addWidget(m_lampBatch);

    // Has to come last: it uses the rows, buttons and help text made above without testing their
    // pointers.
    refresh();
}

// The member pointer names the model field this slider writes, so one function serves the plain
// rows. The BPM row is built separately because its setter changes several fields. With retime
// set, a running disco restarts its timer after the change.
DiscoMixerSliderRow *DiscoMixer::sliderRow(const DiscoMixerRow &row, QColor fallback, double DiscoModel::*field,
                                           bool retime, const QString &sliderName)
{
    auto *shown = new DiscoMixerSliderRow(row, fallback, [this, field, retime](double value) {
        set([&] { m_ops.model.*field = value; }, retime);
    }, this);
    shown->slider()->setObjectName(sliderName);
    return shown;
}

ZelvaneText *DiscoMixer::caption(const QString &french, int size, QColor color, bool bold)
{
    return mixerText(french, size, bold, color, this);
}

// Builds a titled line of buttons. The ids and labels are parallel lists, so labels needs an entry
// for each id. The buttons are also appended to the caller's list in the order of the ids, which
// refresh() repeats.
QWidget *DiscoMixer::choiceRow(const QString &title, const QStringList &ids, const QStringList &labels,
                               QList<DiscoChoiceButton *> &buttons,
                               const std::function<void(const QString &)> &choose)
{
    auto *row = new QWidget(this);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *head = mixerText(title, 14, true, Qt::white, row);
    head->setFont(zelvaneFont(14, QFont::DemiBold));
    head->setAlignment(Qt::AlignCenter);
    layout->addWidget(head);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        auto *button = new DiscoChoiceButton(labels[i], m_accent, row);
        button->setObjectName(QStringLiteral("disco-choice-") + ids[i]);
        // These buttons are filled with the mixer's accent when chosen, not with the cyan used
        // elsewhere.
        button->setChosenText(Qt::black);
        button->setMinimumHeightHint(48);
        const QString id = ids[i];
        // Copies both: the choose parameter is a reference to the caller's function, which is gone
        // by the time of a click.
        connect(button, &QAbstractButton::clicked, this, [choose, id] { choose(id); });
        line->addWidget(button, 1);
        buttons.append(button);
    }
    layout->addLayout(line);
    return row;
}

// The changes capture their caller's locals by reference, so they must run before the caller
// returns. The timer restarts after the update, so that it starts from the new values, and only
// while the disco runs; at rest the new value simply waits in the model.
void DiscoMixer::set(const std::function<void()> &change, bool retime)
{
    m_ops.model.update(change);
    if (retime && m_state.effects.discoRunning)
        m_ops.startDiscoTimer();
}

// Only reads the model, so it may be called at any time after construction and repeated at little
// cost.
void DiscoMixer::refresh()
{
    const DiscoModel &model = m_ops.model;
    m_auto->setChosen(!model.discoManualRhythm);
    m_manual->setChosen(model.discoManualRhythm);
    // Both rhythm buttons are locked while the disco starts, so no second rhythm change can be
    // tapped meanwhile.
    setEnabledIfChanged(m_auto, !model.discoStarting);
    setEnabledIfChanged(m_manual, !model.discoStarting);

    m_bpm->display(model.discoBpm);
    // In automatic rhythm the tempo stays readable, but its slider cannot be moved.
    setEnabledIfChanged(m_bpm->slider(), model.discoManualRhythm);
    m_sensitivity->display(model.discoSensitivity);
    m_speed->display(model.discoSpeed);
    const double speeds[] = {1, 3, 5};
    // A speed between the presets, such as 2, leaves all three buttons unmarked.
    for (qsizetype i = 0; i < m_speedButtons.size(); ++i)
        m_speedButtons[i]->setChosen(discoSpeedButtonSelected(model.discoSpeed, speeds[i]));
    m_brightness->display(model.discoBrightness);
    m_colorPower->display(model.discoColorPower);
    m_smooth->display(model.discoSmooth);
    m_flashOn->display(model.discoFlashOnMs);

    // Must list the ids in the order given to choiceRow(). A mode that is not among them marks no
    // button.
    const QStringList bands = {QStringLiteral("bass"), QStringLiteral("percussion"), QStringLiteral("mix")};
    for (qsizetype i = 0; i < m_bandButtons.size(); ++i)
        m_bandButtons[i]->setChosen(model.discoAttackMode == bands[i]);
    m_floor->display(model.discoFloor);
    // Marks the movement in effect, not the stored choice, so the marked button may differ from
    // the one last tapped.
    const QString movement = m_ops.discoEffectiveMovement();
    const QStringList movements = {QStringLiteral("together"), QStringLiteral("alternate"), QStringLiteral("random")};
    const QList<QStringList> groups = m_ops.discoMovementGroups();
    // Alternating needs exactly two groups with something in both. The size is tested first, which
    // keeps the two lookups in bounds.
    const bool alternate = groups.size() == 2 && !groups[0].isEmpty() && !groups[1].isEmpty();
    for (qsizetype i = 0; i < m_movementButtons.size(); ++i) {
        m_movementButtons[i]->setChosen(movement == movements[i]);
        // Index 1 is "alternate" in the list above; the other two movements stay available
        // whatever the groups.
        if (i == 1)
            setEnabledIfChanged(m_movementButtons[i], alternate);
    }

    const bool chill = m_state.effects.discoMode == QStringLiteral("chill");
    showText(m_burstHelp, chill ? QStringLiteral("CHILL ZEN garde ses fondus. Ce réglage agit dans les autres modes.")
                                : QStringLiteral("Répète chaque impulsion en gardant les couleurs du mode. Le Bridge "
                                                 "peut ralentir les rafales."));
    for (qsizetype i = 0; i < m_burstButtons.size(); ++i) {
        // In chill mode the buttons are disabled but the stored count stays marked, ready for the
        // other modes. A count outside 1 to 3 marks none.
        m_burstButtons[i]->setChosen(model.discoFlashes == i + 1);
        setEnabledIfChanged(m_burstButtons[i], !chill);
    }
    m_lampBatch->display(model.discoLampBatch);
}
