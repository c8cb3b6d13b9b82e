/*
 * Lets the user pick a light's colour and intensity on a wheel and a slider, and asks for
 * confirmation before an ambiance is erased. The colour dialog owns the colour and brightness;
 * wheel and slider only report input through callbacks, and refresh() then pushes the new values
 * back to them and to the text. Both dialogs set m_confirmed before they accept, so a dialog that
 * was cancelled leaves the flag untouched.
 */
#include "ambiance_screens/ambiance_editor_dialog.h"

#include "localization/text_ids.h"
#include "widgets/hue_sliders_widget.h"
#include "widgets/hue_wheel.h"
#include "widgets/focus_ring.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kAmber = 0xFFFFC107;
constexpr QRgb kDeleteAccent = 0xFFFF5252;
constexpr char16_t kGlyphCheck = 0xe5ca;
constexpr char16_t kGlyphDelete = 0xe872;
// The last stop repeats the first, so the sweep closes on the same red without a visible seam.
constexpr QRgb kWheelStops[] = {0xFFF44336, 0xFFFF9800, 0xFFFFEB3B, 0xFF4CAF50,
                                0xFF00BCD4, 0xFF2196F3, 0xFF9C27B0, 0xFFF44336};

// fromRgba keeps the alpha byte, which the plain QColor constructor from a QRgb would ignore.
QColor qcolor(ArgbColor color) { return QColor::fromRgba(color.argb); }

} // namespace

// ---- The colour wheel and the dialog --------------------------------------------------

AmbianceColorWheel::AmbianceColorWheel(std::function<void(QPointF)> onPick, QWidget *parent)
    : QWidget(parent), m_onPick(std::move(onPick))
{
    setObjectName(QStringLiteral("ambianceColorWheel"));
    // The fixed size is part of the key handling: keyPressEvent passes 115, half of 230, as the
    // radius. Change both together.
    setFixedSize(230, 230);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setAccessibleName(QStringLiteral("Couleurs"));
}

void AmbianceColorWheel::setColor(ArgbColor color)
{
    // refresh() calls this after each change, so an equal colour returns early and spares a
    // repaint.
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void AmbianceColorWheel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel is taken off each side so that the smoothed edge is not cut by the widget's
    // border; the disc is 229 wide.
    const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPointF centre = disc.center();
    QList<QColor> stops;
    for (QRgb stop : kWheelStops)
        stops << QColor::fromRgba(stop);
    zelvanePaintHueSweep(painter, disc, stops);
    painter.setPen(QPen(Qt::white, 2));
    // The centre shows the current colour, and its radius of 25 matches the 50 by 50 box of the
    // check mark drawn over it.
    painter.setBrush(qcolor(m_color));
    painter.drawEllipse(centre, 25, 25);
    zelvaneDrawGlyph(painter, QRectF(centre.x() - 25, centre.y() - 25, 50, 50), kGlyphCheck, Qt::black, 26);
    if (hasFocus())
        zelvaneDrawFocusCircle(painter, centre, disc.width() / 2);
}

// Reports the raw position without testing whether it lies on the disc; the dialog's pickAt
// decides whether it yields a colour.
void AmbianceColorWheel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_onPick(event->position());
}

void AmbianceColorWheel::mouseMoveEvent(QMouseEvent *event)
{
    // A move event has no button of its own, so the held buttons are tested. While the button is
    // held Qt keeps sending moves from outside the widget, so the point may be negative or beyond
    // 230.
    if (event->buttons() & Qt::LeftButton)
        m_onPick(event->position());
}

// A key that gives a point on the wheel acts like a click there. Other keys go to QWidget, which
// ignores them, so that Enter still reaches the dialog's own handler.
void AmbianceColorWheel::keyPressEvent(QKeyEvent *event)
{
    if (const std::optional<QPointF> at = zelvaneWheelKeyPoint(qcolor(m_color), event->key(), 115.0))
        m_onPick(*at);
    else
        QWidget::keyPressEvent(event);
}

AmbianceColorDialog::AmbianceColorDialog(const AmbianceLightSetting &setting, QWidget *parent)
    : ZelvaneLampDialog(setting.name, parent), m_color(setting.color),
      m_brightness(std::clamp(setting.brightness, 10.0, 100.0))
{
    setObjectName(QStringLiteral("ambianceColorDialog"));
    setMinimumWidth(0);
    // The light's name, shown as given, in amber.
    if (auto *title = findChild<ZelvaneText *>(QStringLiteral("lampDialogTitle"))) {
        title->setObjectName(QStringLiteral("ambianceColorTitle"));
        title->setTextIds({});
        // A name containing markup such as "<b>" is shown literally instead of being interpreted.
        title->setTextFormat(Qt::PlainText);
        title->setFont(zelvaneFont(18, QFont::Bold));
        zelvaneSetTextColor(title, QColor::fromRgba(kAmber));
    }
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_wheel = new AmbianceColorWheel([this](QPointF point) { pickAt(point); }, content);
    column->addWidget(m_wheel, 0, Qt::AlignHCenter);
    m_intensity = new ZelvaneText(QString(), zelvaneSharedTextIds(), content);
    m_intensity->setObjectName(QStringLiteral("ambianceIntensityText"));
    m_intensity->setComposite(true);
    m_intensity->setFont(zelvaneFont(15, QFont::Bold));
    zelvaneSetTextColor(m_intensity, Qt::white);
    column->addWidget(m_intensity);
    // The minimum of 10 matches the clamp in the constructor and in setBrightness, so the slider
    // and m_brightness cover the same range.
    m_slider = thinHueSlider(qcolor(m_color), m_brightness, 10, [this](int value) { setBrightness(value); }, {}, content);
    m_slider->setObjectName(QStringLiteral("ambianceIntensitySlider"));
    m_slider->setAccessibleName(QStringLiteral("Intensité"));
    column->addWidget(m_slider);
    setContent(content);
    ZelvaneStyledButton *cancel = zelvaneDialogCancelButton(this);
    cancel->setObjectName(QStringLiteral("ambianceColorCancel"));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    addAction(cancel);
    auto *ok = new ZelvaneStyledButton(QStringLiteral("OK"), zelvaneRenameButtonStyle(),
                                       ZelvaneStyledButton::Kind::filled, std::nullopt, this);
    ok->setObjectName(QStringLiteral("ambianceColorOk"));
    connect(ok, &QAbstractButton::clicked, this, [this] {
        // Set before accept(), which emits the dialog's signals: a handler that reads the flag
        // must already find it true.
        m_confirmed = true;
        accept();
    });
    addAction(ok);
    setTabOrder(m_wheel, m_slider);
    setTabOrder(m_slider, cancel);
    setTabOrder(cancel, ok);
    // Needs the wheel, the slider and the text, so it can run only once all three exist.
    refresh();
}

void AmbianceColorDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The focus is set on each showing, so the arrow keys act on the wheel at once.
    m_wheel->setFocus();
}

void AmbianceColorDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter confirms from anywhere in the dialog but a focused button.
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat();
    // With a button focused, Enter belongs to that button; without this test, Enter on the cancel
    // button would confirm the colour. A held key that repeats does not confirm either.
    if (enter && !qobject_cast<QAbstractButton *>(focusWidget())) {
        m_confirmed = true;
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AmbianceColorDialog::pickAt(QPointF point)
{
    // The current brightness goes into the pick, so choosing another colour keeps the intensity. A
    // point that yields no colour changes nothing.
    if (const std::optional<ArgbColor> picked = pickFromCircle(point, m_brightness)) {
        m_color = *picked;
        refresh();
    }
}

void AmbianceColorDialog::setBrightness(int percent)
{
    // The lower bound also protects the colour: hue and saturation are derived again from m_color
    // each time, and at 0 it would be black and both would be lost.
    m_brightness = std::clamp(double(percent), 10.0, 100.0);
    // The colour keeps its hue and saturation; its value follows.
    float h = 0, s = 0, v = 0;
    qcolor(m_color).getHsvF(&h, &s, &v);
    // Qt reports a hue of -1 for a grey, which is replaced by 0; with a saturation of 0 the hue
    // has no effect. Pure red at 50 percent becomes a red of about 128 out of 255.
    QColor shown = QColor::fromHsvF(h < 0 ? 0 : h, s, float(m_brightness / 100.0));
    m_color = ArgbColor(shown.rgba());
    refresh();
}

// Call it after each change of m_color or m_brightness. Slider and text round the same way, so
// 37.5 appears as 38 in both.
void AmbianceColorDialog::refresh()
{
    m_wheel->setColor(m_color);
    m_slider->setTrackColor(qcolor(m_color));
    m_slider->showValue(int(std::lround(m_brightness)));
    m_intensity->setSourceText(QStringLiteral("Intensité ") + QString::number(std::lround(m_brightness))
                               + QStringLiteral("%"));
}

QString AmbianceDeleteDialog::contentText(const QString &fieldText)
{
    // Blanks around the name are dropped: "  Soir " is quoted as « Soir ». A blank field falls
    // back to a general wording, so the quotes are never empty.
    const QString trimmed = fieldText.trimmed();
    return QStringLiteral("« ") + (trimmed.isEmpty() ? QStringLiteral("Cette ambiance") : trimmed)
        + QStringLiteral(" » sera définitivement effacée.");
}

AmbianceDeleteDialog::AmbianceDeleteDialog(const QString &fieldText, QWidget *parent)
    : ZelvaneLampDialog(QStringLiteral("Effacer cette ambiance ?"), parent)
{
    setObjectName(QStringLiteral("ambianceDeleteDialog"));
    setMinimumWidth(320);
    auto *content = new ZelvaneText(contentText(fieldText), zelvaneSharedTextIds(), this);
    content->setObjectName(QStringLiteral("ambianceDeleteText"));
    content->setComposite(true);
    content->setWordWrap(true);
    content->setFont(zelvaneFont(15, QFont::Normal));
    zelvaneSetTextColor(content, QColor(255, 255, 255, 210));
    setContent(content);
    ZelvaneStyledButton *cancel = zelvaneDialogCancelButton(this);
    cancel->setObjectName(QStringLiteral("ambianceDeleteCancel"));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    addAction(cancel);
    auto *confirm = new ZelvaneStyledButton(QStringLiteral("EFFACER"), {QColor::fromRgba(kDeleteAccent), Qt::white},
                                            ZelvaneStyledButton::Kind::filled, kGlyphDelete, this);
    confirm->setObjectName(QStringLiteral("ambianceDeleteConfirm"));
    connect(confirm, &QAbstractButton::clicked, this, [this] {
        m_confirmed = true;
        accept();
    });
    addAction(confirm);
    // Cancelling has the focus at first, so a Space pressed without reading does not erase the
    // ambiance.
    cancel->setFocus();
}
