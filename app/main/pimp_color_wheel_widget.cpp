/*
 * Turns mouse and arrow-key input on a hue and saturation disc into a colour, and hands it out
 * through three callbacks. Each pick goes through apply(), which updates the shown colour and
 * calls onPreview; endGesture() then calls onCommit once, and only if something was picked. Mouse
 * points are limited to one per frame by m_frame, with the newest one waiting in m_pending, while
 * key steps are applied directly. The disc itself is a cached picture whose geometry must agree
 * with pick(), since nothing else links what is seen to what is chosen.
 */
#include "main/pimp_color_wheel_widget.h"

#include "base/clock.h"
#include "main_state/main_navigation.h"
#include "widgets/focus_ring.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_pointer_widget.h"

#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QtMath>
#include <cmath>

namespace {
constexpr char16_t kCheck = 0xe5ca; // check
// In degrees, so 72 presses go once round the disc; the saturation step takes 20 presses from
// centre to rim.
constexpr double kHueStep = 5.0;
constexpr double kSaturationStep = 0.05;

// The wheel's confirm button: a 42 px circle in the shown colour with a
// white rim and a check mark that reads on it.
class WheelConfirmButton : public QAbstractButton {
public:
    explicit WheelConfirmButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(42, 42);
        // A click here leaves the focus on the wheel, so the arrow keys and Return keep working
        // there.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("Valider la couleur"));
        ZelvanePointer::apply(this, true);
    }
    void setColor(const QColor &color)
    {
        if (color != m_color) {
            m_color = color;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        zelvaneDrawGlyph(painter, QRectF(rect()), kCheck, hueReadableTextColor(m_color), 30);
    }

private:
    QColor m_color = Qt::white;
};

QHash<QString, QPixmap> &wheelPictures()
{
    static QHash<QString, QPixmap> pictures;
    return pictures;
}
int g_wheelPicturesDrawn = 0;
} // namespace

// ---- The wheel -------------------------------------------------------------------------

QPixmap HuePimpColorWheelPainter::picture(int diameter, qreal pixelRatio)
{
    const QString key = QStringLiteral("%1@%2").arg(diameter).arg(pixelRatio);
    auto found = wheelPictures().constFind(key);
    if (found != wheelPictures().constEnd())
        return *found;
    QPixmap pixmap(QSize(diameter, diameter) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(diameter / 2.0, diameter / 2.0);
        const double radius = diameter / 2.0;
        // The outermost rings are drawn just inside the picture: a 3 px
        // stroke on the rim itself would be cut flat at its four sides.
        for (double r = radius; r > 0; r -= 2) {
            const double saturation = std::clamp(r / radius, 0.0, 1.0);
            const double drawn = std::min(r, radius - 1.5);
            const QRectF circle(centre.x() - drawn, centre.y() - drawn, 2 * drawn, 2 * drawn);
            // Ninety flat-ended arcs of 4 degrees make one ring. Rings are 2 px apart but 3 px
            // wide, so neighbours overlap and leave no gaps.
            for (int h = 0; h < 360; h += 4) {
                painter.setPen(QPen(QColor::fromHsvF(float(h / 360.0), float(saturation), 1.0f), 3, Qt::SolidLine,
                                    Qt::FlatCap));
                // Qt counts angles counter-clockwise in 1/16 degree: a sweep
                // clockwise on screen from h is negative.
                painter.drawArc(circle, -h * 16, -4 * 16);
            }
        }
        painter.setPen(QPen(QColor(255, 255, 255, 0x3D), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, radius - 1, radius - 1);
    }
    ++g_wheelPicturesDrawn;
    wheelPictures().insert(key, pixmap);
    return pixmap;
}

int HuePimpColorWheelPainter::picturesDrawn() { return g_wheelPicturesDrawn; }

HuePimpColorWheel::HuePimpColorWheel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pimpColorWheel"));
    setAccessibleName(QStringLiteral("Roue des couleurs"));
    setFixedSize(242, kWheelSize);
    setFocusPolicy(Qt::StrongFocus);
    ZelvanePointer::apply(this, true);
    auto *confirm = new WheelConfirmButton(this);
    confirm->setObjectName(QStringLiteral("pimpWheelConfirm"));
    // The disc fills the left 190 px; the button starts at 242 - 4 - 42 = 196 and is centred in
    // height, (190 - 42) / 2 = 74.
    confirm->move(width() - 4 - confirm->width(), 74);
    connect(confirm, &QAbstractButton::clicked, this, [this] {
        if (onChanged)
            onChanged(m_color);
    });
    m_confirm = confirm;
}

// Widget y grows downwards, so atan2 gives angles clockwise on screen, as the picture is drawn.
// The point (95, 142.5) is 47.5 below the centre: hue 90, saturation 0.5. Adding 360 before fmod
// turns the negative angles of the upper half into 180 to 360.
std::optional<QColor> HuePimpColorWheel::pick(QPointF point)
{
    const QPointF d = point - QPointF(kRadius, kRadius);
    const double distance = std::hypot(d.x(), d.y());
    if (distance > kRadius)
        return std::nullopt;
    const double hue = std::fmod(qRadiansToDegrees(std::atan2(d.y(), d.x())) + 360.0, 360.0);
    const double saturation = std::clamp(distance / kRadius, 0.0, 1.0);
    return QColor::fromHsvF(float(hue / 360.0), float(saturation), 1.0f, 1.0f);
}

// Calls none of the callbacks, so the panel can pass the model's colour back in without starting a
// loop.
void HuePimpColorWheel::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    static_cast<WheelConfirmButton *>(m_confirm)->setColor(color);
}

void HuePimpColorWheel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, HuePimpColorWheelPainter::picture(kWheelSize, devicePixelRatioF()));
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        zelvaneDrawFocusCircle(painter, QPointF(kRadius, kRadius), kRadius + 1);
    }
}

void HuePimpColorWheel::apply(const QColor &color)
{
    m_picked = true;
    // The next key step starts from here, before the panel reads the model.
    setColor(color);
    if (onPreview)
        onPreview(color);
}

// The first point is applied at once and opens a 16 ms frame. With points at 0, 5 and 10 ms, the
// one at 10 replaces the one at 5 and flushFrame() applies it at the end of the frame. A point
// outside the disc is dropped, so a drag that leaves it keeps the last colour.
void HuePimpColorWheel::pickAt(QPointF point)
{
    const std::optional<QColor> color = pick(point);
    if (!color)
        return;
    // The newest point waits for the next frame when one was applied in
    // this frame already.
    if (m_frame) {
        m_pending = color;
        return;
    }
    apply(*color);
    const QPointer<HuePimpColorWheel> self(this);
    m_frame = zelvaneClock().startTimer(kFrameMs, [self] {
        if (self)
            self->flushFrame();
    });
}

void HuePimpColorWheel::flushFrame()
{
    m_frame.reset();
    // A frame in which nothing waited leaves m_frame empty, so the next point is applied without
    // delay.
    if (!m_pending)
        return;
    const QColor color = *m_pending;
    m_pending.reset();
    apply(color);
    const QPointer<HuePimpColorWheel> self(this);
    m_frame = zelvaneClock().startTimer(kFrameMs, [self] {
        if (self)
            self->flushFrame();
    });
}

// The waiting point is applied before the commit, otherwise the stored colour could lag behind the
// place where the drag ended. m_picked is cleared before onCommit runs, so a nested call does not
// store twice.
void HuePimpColorWheel::endGesture()
{
    m_frame.reset();
    if (m_pending) {
        apply(*m_pending);
        m_pending.reset();
    }
    const bool picked = m_picked;
    m_picked = false;
    if (picked && onCommit)
        onCommit();
}

void HuePimpColorWheel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    m_dragging = true;
    pickAt(event->position());
}

void HuePimpColorWheel::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (m_dragging)
        pickAt(event->position());
}

void HuePimpColorWheel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    endGesture();
}

void HuePimpColorWheel::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (onChanged)
            onChanged(m_color);
        return;
    }
    // A colour without hue reports a negative hue in Qt; stepping then starts from red.
    double hue = m_color.hsvHueF() < 0 ? 0.0 : m_color.hsvHueF() * 360.0;
    double saturation = m_color.hsvSaturationF();
    if (key == Qt::Key_Left)
        hue -= kHueStep;
    else if (key == Qt::Key_Right)
        hue += kHueStep;
    else if (key == Qt::Key_Up)
        saturation += kSaturationStep;
    else if (key == Qt::Key_Down)
        saturation -= kSaturationStep;
    else {
        QWidget::keyPressEvent(event);
        return;
    }
    // The double fmod wraps both ways: -3 becomes 357 and 363 becomes 3. Saturation stops at its
    // ends instead, and the result has full value and opacity whatever the old colour had.
    hue = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
    const QColor color = QColor::fromHsvF(float(hue / 360.0), float(std::clamp(saturation, 0.0, 1.0)), 1.0f, 1.0f);
    apply(color);
}

void HuePimpColorWheel::keyReleaseEvent(QKeyEvent *event)
{
    const int key = event->key();
    // A held key sends repeated releases; skipping them makes a long press one gesture with one
    // commit.
    if (event->isAutoRepeat()
        || (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    if (!m_dragging)
        endGesture();
}

void HuePimpColorWheel::focusOutEvent(QFocusEvent *event)
{
    // Steps by keyboard whose key is still held are stored now.
    if (!m_dragging && m_picked)
        endGesture();
    QWidget::focusOutEvent(event);
}

