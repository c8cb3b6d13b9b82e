/*
 * Builds the bar's row and slider once, then keeps them in step with the model. Values flow in
 * through the group's brightness figures, at construction and on each change signal of the lights
 * model. They flow out through the slider's callbacks, which hand start, change and end of a drag
 * to the group's coalescer. While the slider is held down, the user's value wins and model changes
 * are not shown.
 */
#include "lights/group_brightness_bar_widget.h"

#include "lights/group_brightness.h"
#include "localization/text_ids.h"
#include "main_state/main_screen_state.h"
#include "widgets/hue_sliders_widget.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"
#include "widgets/text_color.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr char16_t kBrightnessIcon = 0xE3AC; // brightness_6

// Rounds to the nearest whole number, halves upwards here: 42.5 shows as "43%".
QString percentText(double value) { return QString::number(std::lround(value)) + QStringLiteral("%"); }
} // namespace

HueGroupBrightnessBar::HueGroupBrightnessBar(MainScreenState &state, GroupItemPtr group, QWidget *parent)
    : QWidget(parent), m_state(&state), m_group(std::move(group))
{
    setObjectName(QStringLiteral("groupBrightnessBar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *icon = new QLabel(QString(QChar(kBrightnessIcon)), this);
    QFont iconFont(kZelvaneIconFontFamily);
    iconFont.setPixelSize(18);
    // Without font merging, a glyph missing from the icon font is not fetched from another font.
    iconFont.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
    icon->setFont(iconFont);
    zelvaneSetTextColor(icon, QColor(255, 255, 255, 216));
    const QString label = m_group ? QStringLiteral("Intensité du groupe") : QStringLiteral("Luminosité globale");
    m_label = new ZelvaneText(label, {zelvaneTextId(label)}, this);
    m_label->setObjectName(QStringLiteral("brightnessBarLabel"));
    m_label->setMaxLines(1);
    m_label->setOverflow(ZelvaneText::Overflow::Ellipsis);
    // Only the size and weight: the family is the page's.
    QFont labelFont;
    labelFont.setPixelSize(13);
    labelFont.setWeight(QFont::DemiBold);
    m_label->setFont(labelFont);
    zelvaneSetTextColor(m_label, QColor(255, 255, 255, 216));
    m_valueLabel = new QLabel(this);
    m_valueLabel->setObjectName(QStringLiteral("brightnessBarValue"));
    m_valueLabel->setTextFormat(Qt::PlainText);
    QFont valueFont;
    valueFont.setPixelSize(13);
    valueFont.setWeight(QFont::Bold);
    m_valueLabel->setFont(valueFont);
    zelvaneSetTextColor(m_valueLabel, Qt::white);
    row->addWidget(icon);
    row->addWidget(m_label, 1);
    row->addWidget(m_valueLabel);
    column->addLayout(row);

    HueBrightnessCoalescer &coalescer = hueGroupBrightnessCoalescer(state, m_group);
    const HueGroupBrightnessFigures figures = hueGroupBrightnessFigures(state, m_group);
    m_enabled = figures.enabled;
    m_value = figures.value;
    RainbowHueSliderOptions options;
    options.semanticFormatterCallback = percentText;
    std::function<void(int)> onChanged;
    std::function<void(int)> onChangeEnd;
    // Without lights the three callbacks stay empty, so moving the slider reaches neither the
    // model nor the bridge.
    if (m_enabled) {
        // The coalescer belongs to the model (per group), not to this widget.
        options.onChangeStart = [&coalescer] { coalescer.dragStarted(); };
        onChanged = [this, &coalescer](int percent) {
            // The label is updated here because `refresh` returns early during a drag and would
            // leave the old percent standing.
            m_value = percent;
            m_valueLabel->setText(valueText());
            coalescer.changed(percent);
        };
        onChangeEnd = [&coalescer](int percent) { coalescer.changeEnded(percent); };
    }
    // The slider starts at 1, so a mean of 0 puts the handle at 1 while the label, which uses the
    // unclamped value, says "0%".
    m_slider = rainbowHueSlider(std::clamp(m_value, 1.0, 100.0), 1, onChanged, onChangeEnd, options, this);
    m_slider->setObjectName(QStringLiteral("brightnessBarSlider"));
    column->addWidget(m_slider);
    m_valueLabel->setText(valueText());
    // With this widget as the receiver, Qt drops the connection when the bar is destroyed, even
    // though the model lives on.
    connect(&state.lightsModel, &MainScreenPart::changed, this, &HueGroupBrightnessBar::refresh);
}

QString HueGroupBrightnessBar::valueText() const { return m_enabled ? percentText(m_value) : QStringLiteral("—"); }

void HueGroupBrightnessBar::refresh()
{
    // The state pointer becomes null if the state dies first. A held slider is left alone, or a
    // model change would pull the handle from under the user's finger.
    if (!m_state || m_slider->isSliderDown())
        return;
    const HueGroupBrightnessFigures figures = hueGroupBrightnessFigures(*m_state, m_group);
    m_value = figures.value;
    // Whether it is enabled is fixed for this widget's life: the page
    // rebuilds its bars when a group gains or loses its lights.
    m_valueLabel->setText(valueText());
    // Clamps before rounding, so 0.3 becomes 1 and 42.6 becomes 43.
    m_slider->showValue(int(std::lround(std::clamp(m_value, 1.0, 100.0))));
}

HueGroupBrightnessBar *groupsBrightnessBar(MainScreenState &state, const GroupItemPtr &group, QWidget *parent)
{
    return new HueGroupBrightnessBar(state, group, parent);
}
