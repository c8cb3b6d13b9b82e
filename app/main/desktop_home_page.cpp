/*
 * Builds and drives the desktop home page: the house name, the all-lights panel, the ambiance
 * panel, the group panels and the ambiance details that can take the groups' place. Construction
 * is a chain of numbered steps run by buildStep(), where later steps add to layouts and widgets
 * made by earlier ones; the last step registers refresh() for model changes and sets m_built. From
 * then on data flows one way: refresh() reads MainScreenState and pushes values into the widgets.
 * User actions go the other way, through light operations or spawned coroutines. The widgets hold
 * little state of their own, so a click handler reads the model, or the bound group, at the moment
 * of the click.
 */
#include "main/desktop_home_page.h"
#include "main/model_refresh.h"

#include "ambiances/active_ambiance.h"
#include "base/async.h"
#include "lights/home_commands.h"
#include "lights/light_commands.h"
#include "lights/lights_page_logic.h"
#include "localization/text_ids.h"
#include "main/connection_mode_dialog.h"
#include "main/home_controls_widget.h"
#include "main/home_page.h"
#include "main/main_routes.h"
#include "main/main_screen.h"
#include "main/screen_shell.h"
#include "main/material_icons.h"
#include "main_state/home_labels.h"
#include "main_state/bridge_link.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "widgets/animated_title_widget.h"
#include "widgets/zelvane_pointer_widget.h"
#include "widgets/zelvane_text_widget.h"
#include "widgets/focus_ring.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_panel.h"
#include "widgets/box_look.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One half of the all-lights switch: a pill filled with the state's colour
// when it is the current one, a grey label otherwise.
class AllLightsSegment : public QPushButton {
public:
    // The font is set here because paintEvent() draws the text with font() instead of leaving it
    // to the button's style.
    AllLightsSegment(const QString &text, QWidget *parent) : QPushButton(text, parent)
    {
        QFont font;
        font.setPixelSize(15);
        font.setWeight(QFont::ExtraBold);
        setFont(font);
    }

    // refresh() calls this at each model change, usually with the same pair, so equal colours
    // return early and cost no repaint.
    void setColors(const QColor &fill, const QColor &text)
    {
        if (fill == m_fill && text == m_text)
            return;
        m_fill = fill;
        m_text = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The half that is not current gets a transparent fill; skipping the pill lets the track
        // behind show through.
        if (m_fill.alpha() > 0)
            zelvaneFillRounded(painter, rect(), 20, m_fill);
        painter.setPen(m_text);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }

private:
    QColor m_fill = Qt::transparent;
    // fromRgb() ignores the alpha byte, so 0x9E9E9E is opaque here. The same value given to
    // fromRgba() would have alpha 0 and be invisible.
    QColor m_text = QColor::fromRgb(0x9E9E9E);
};
// These are glyph code points, drawn with the icon font; in an ordinary text font they would not
// show the intended symbols.
constexpr char16_t kEditIcon = 0xe3c9;
constexpr char16_t kSofaIcon = 0xe16b;      // weekend
constexpr char16_t kGridIcon = 0xe8f0;      // view_module
constexpr char16_t kSyncIcon = 0xe627;
constexpr char16_t kMoreIcon = 0xe5d3;      // more_horiz
constexpr char16_t kBulbOutline = 0xe90f;   // lightbulb_outline
constexpr char16_t kBrighterIcon = 0xe1ac;  // brightness_high
constexpr char16_t kDarkerIcon = 0xe1ad;    // brightness_low
constexpr char16_t kFavoriteIcon = 0xe87d;
constexpr char16_t kCheckIcon = 0xe5ca;
// fromRgba() takes the alpha from the top byte, so these constants must keep their leading FF to
// be opaque.
const QColor kCyanAccent = QColor::fromRgba(0xFF18FFFF);
const QColor kGrey = QColor::fromRgba(0xFF9E9E9E);
const QColor kPinkAccent = QColor::fromRgba(0xFFFF4081);
const QColor kDeepPurpleAccent = QColor::fromRgba(0xFF7C4DFF);

QFont homeFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont f(kZelvaneFontFamily);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

ZelvaneText *frenchText(const QString &text, int pixelSize, QFont::Weight weight, const QColor &color,
                        QWidget *parent)
{
    // The source text is also the key from which its text id is looked up, so the wording passed
    // in decides which id the label carries.
    auto *label = new ZelvaneText(text, {zelvaneTextId(text)}, parent);
    label->setFont(homeFont(pixelSize, weight));
    zelvaneSetTextColor(label, color);
    // The label lies on top of the button it belongs to. Being transparent to the mouse, it lets
    // the press and hover reach that button instead of stopping at the text.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// QAbstractButton answers to Space by itself but not to these two keys, so the custom buttons
// below add them: Return on the main block, Enter on the keypad.
bool activationKey(QKeyEvent *event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

// A button laid out with child labels: paints its hover, press and focus.
class LayoutButton : public QAbstractButton {
public:
    // The radius rounds both the hover fill and the focus ring; callers pass a smaller or larger
    // one to suit the size of the button.
    explicit LayoutButton(QWidget *parent = nullptr, double radius = 10) : QAbstractButton(parent), m_radius(radius)
    {
        setFocusPolicy(Qt::StrongFocus);
        // Its texts give way (they end with "…"): the button may be narrower
        // than their whole width, so a long name never widens a column.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        ZelvanePointer::apply(this, true);
    }
    // The size follows the child labels through the layout. Without a layout QWidget would report
    // an invalid size, so a fixed square stands in.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(40, 40); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pressed state wins over hover: the white veil has alpha 34 of 255 (about 13 %) while
        // down and 16 (about 6 %) under the pointer.
        if (isDown() || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, isDown() ? 34 : 16));
            painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
        }
        if (hasFocus())
            zelvaneDrawFocusRing(painter, QRectF(rect()), m_radius);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (activationKey(event)) {
            // click() emits the same clicked signal as the mouse, so handlers need no separate key
            // path. Returning without the base call keeps the key from travelling on to the
            // parent.
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    double m_radius;
};

// A group's on/off switch: track in the ON colour at 45 %, thumb in it.
class GroupSwitch : public QAbstractButton {
public:
    explicit GroupSwitch(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        // Being checkable, the switch flips its own checked state before clicked is emitted. The
        // owning panel sets it again from the model afterwards.
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(52, 32);
        ZelvanePointer::apply(this, true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor on = huePimpOnColor();
        QColor track = isChecked() ? on : QColor(255, 255, 255, 40);
        if (isChecked())
            track.setAlphaF(0.45f);
        // At the fixed width of 52 the track runs from x = 4 to x = 48. The thumb's centre is then
        // 48 - 8 = 40 when checked and 4 + 8 = 12 when not, and its radius of 10 makes it stand
        // out above the 16 px track.
        const QRectF box(4, 8, width() - 8, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(track);
        painter.drawRoundedRect(box, 8, 8);
        const double x = isChecked() ? box.right() - 8 : box.left() + 8;
        painter.setBrush(isChecked() ? on : QColor::fromRgba(0xFFBDBDBD));
        painter.drawEllipse(QPointF(x, box.center().y()), 10, 10);
        if (hasFocus())
            zelvaneDrawFocusRing(painter, QRectF(rect()), 15);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (activationKey(event)) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

// One light of a group panel: a 28 px circle.
class LightBulbCircle : public QWidget {
public:
    explicit LightBulbCircle(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(28, 28); }
    // This overload takes a light and hides QWidget::show(), so it changes only what the circle
    // displays. Whether the circle is visible is decided by GroupLightsArea through setVisible().
    void show(const LightItem &light)
    {
        const QColor color = QColor::fromRgba(light.color.argb);
        // The accessible name doubles as the memory of the last name shown, so the tooltip is
        // rebuilt only after a rename or when the circle is reused for another light.
        if (light.name != accessibleName()) {
            setToolTip(zelvanePlainToolTip(light.name));
            setAccessibleName(light.name);
        }
        // A live read that changed nothing of the light draws nothing.
        if (light.on == m_on && color == m_color)
            return;
        m_on = light.on;
        m_color = color;
        update();
    }
    bool lit() const { return m_on; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 1 px inset leaves room for the outline and its antialiased edge, which would
        // otherwise be cut at the widget's border.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_on) {
            painter.setPen(QPen(QColor(255, 255, 255, 70), 1));
            painter.setBrush(m_color);
            painter.drawEllipse(box);
            return;
        }
        painter.setPen(QPen(QColor(255, 255, 255, 30), 1));
        painter.setBrush(QColor(255, 255, 255, 13));
        painter.drawEllipse(box);
        painter.setPen(kGrey);
        painter.setFont(zelvaneIconFont(16));
        painter.drawText(box, Qt::AlignCenter, zelvaneIconText(kBulbOutline));
    }

private:
    bool m_on = false;
    // Starts as an invalid colour, which equals no real one. The first show() therefore gets past
    // the unchanged test even for a light that is off, the same as the default m_on.
    QColor m_color;
};

// The circle for the lights beyond the eleventh.
class OverflowCircle : public QWidget {
public:
    explicit OverflowCircle(QWidget *parent = nullptr) : QWidget(parent), m_tooltip(new ZelvaneTooltip(this, {}))
    {
        setFixedSize(28, 28);
    }
    void setCount(int count)
    {
        // The tooltip and the accessible name are set from the same text, so both give the same
        // count. The circle itself paints only dots, never the number.
        m_count = count;
        m_tooltip->setMessage(desktopOverflowTooltip(count));
        setAccessibleName(desktopOverflowTooltip(count));
    }
    int count() const { return m_count; }
    ZelvaneTooltip *tooltip() const { return m_tooltip; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
        painter.setBrush(QColor(255, 255, 255, 18));
        painter.drawEllipse(box);
        painter.setPen(QColor(255, 255, 255, 200));
        painter.setFont(zelvaneIconFont(18));
        painter.drawText(box, Qt::AlignCenter, zelvaneIconText(kMoreIcon));
    }

private:
    ZelvaneTooltip *m_tooltip;
    int m_count = 0;
};

// The lights of a group panel, wrapped with 10 px gaps in a 78 px area.
class GroupLightsArea : public QWidget {
public:
    explicit GroupLightsArea(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("desktopGroupLights"));
        // Two rows fit: 28 + 10 + 28 = 66 px, which leaves 12 px below them.
        setFixedHeight(78);
        // The circles are created once and reused for whichever group is bound, so a refresh
        // creates and deletes no widgets.
        for (int i = 0; i < kDesktopGroupLightsShown; ++i) {
            auto *bulb = new LightBulbCircle(this);
            bulb->setObjectName(QStringLiteral("desktopGroupLightBulb"));
            // The explicit hide matters: place() relies on isHidden(), and a child that was never
            // hidden would appear together with its parent.
            bulb->hide();
            m_bulbs.push_back(bulb);
        }
        m_overflow = new OverflowCircle(this);
        m_overflow->setObjectName(QStringLiteral("desktopGroupLightOverflow"));
        m_overflow->hide();
    }
    void show(const LightList &lights)
    {
        // Splits the light count into circles to draw and lights left for the overflow circle. The
        // circle count must not exceed the number of lights, because the loop below indexes the
        // list with it.
        const DesktopLightSlots slots = desktopGroupLightSlots(int(lights.size()));
        for (int i = 0; i < int(m_bulbs.size()); ++i) {
            m_bulbs[i]->setVisible(i < slots.circles);
            if (i < slots.circles)
                m_bulbs[i]->show(*lights[i]);
        }
        m_overflow->setVisible(slots.overflow > 0);
        if (slots.overflow > 0)
            m_overflow->setCount(slots.overflow);
        // Positions depend on which circles are visible, so this has to follow the visibility
        // changes above.
        place();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        int x = 0;
        int y = 0;
        QList<QWidget *> shown;
        // isHidden() tells whether the circle itself was hidden. isVisible() would be false for
        // all of them while the page is not yet on screen, and nothing would be placed.
        for (QWidget *bulb : m_bulbs)
            if (!bulb->isHidden())
                shown << bulb;
        if (!m_overflow->isHidden())
            shown << m_overflow;
        for (QWidget *circle : shown) {
            // A circle wraps when its right edge would pass the width. At 200 px the fifth sits at
            // x = 152 and ends at 180; the sixth would start at 190 and end at 218, so it goes to
            // x = 0, y = 38. The x > 0 test keeps the first circle of a row in place even in an
            // area narrower than 28 px.
            if (x > 0 && x + 28 > width()) {
                x = 0;
                y += 38;
            }
            circle->move(x, y);
            // 38 is the 28 px circle plus the 10 px gap, for the columns as for the rows.
            x += 38;
        }
    }
    std::vector<LightBulbCircle *> m_bulbs;
    OverflowCircle *m_overflow;
};

// One action of a group panel: a 22 px icon above a 10 pt label.
QAbstractButton *groupAction(const QColor &color, char16_t icon, const QString &label, QWidget *parent)
{
    auto *button = new LayoutButton(parent, 8);
    // The visible text belongs to a child label and the button's own text stays empty, so
    // assistive tools need the name set here.
    button->setAccessibleName(label);
    auto *column = new QVBoxLayout(button);
    column->setContentsMargins(2, 6, 2, 6);
    column->setSpacing(4);
    column->addWidget(homeIconLabel(icon, 22, color, button), 0, Qt::AlignHCenter);
    auto *text = frenchText(label, 10, QFont::Medium, QColor(255, 255, 255, 210), button);
    text->setAlignment(Qt::AlignCenter);
    // One line with an ellipsis keeps the four actions the same height when the panel gets narrow.
    text->setMaxLines(1);
    text->setOverflow(ZelvaneText::Overflow::Ellipsis);
    column->addWidget(text);
    return button;
}

// A static ring for the light read in progress, 22 px.
class BusyRing : public QWidget {
public:
    explicit BusyRing(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kCyanAccent, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // This starts at the top and goes 270° clockwise to nine o'clock, leaving the upper left
        // quarter open.
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), 90 * 16, -270 * 16);
    }
};
} // namespace

// A group's panel: header with name and switch, its lights, its brightness
// bar and four actions. Bound to one group record at each refresh.
class DesktopGroupPanel : public DesktopOutlinedPanel {
public:
    DesktopGroupPanel(DesktopHomePage &page, MainScreen &screen, QWidget *parent)
        : DesktopOutlinedPanel(new QWidget, Qt::white, {}, 16, parent), m_page(page), m_screen(screen),
          m_state(screen.state())
    {
        // The fixed height keeps the grid rows even, whatever the number of lights in each group.
        setFixedHeight(282);
        // The empty widget handed to the base class is fetched back from the base's layout. This
        // depends on DesktopOutlinedPanel placing its content as the first layout item.
        QWidget *inner = layout()->itemAt(0)->widget();
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);

        auto *header = new QHBoxLayout;
        header->setSpacing(10);
        header->addWidget(homeIconLabel(kSofaIcon, 24, QColor(255, 255, 255, 200), inner));
        auto *nameButton = new LayoutButton(inner, 8);
        nameButton->setObjectName(QStringLiteral("desktopGroupName"));
        auto *names = new QVBoxLayout(nameButton);
        names->setContentsMargins(4, 2, 4, 2);
        names->setSpacing(0);
        m_name = new ElidedLabel(nameButton);
        m_name->setObjectName(QStringLiteral("desktopGroupNameLabel"));
        m_name->setFont(homeFont(17, QFont::Black));
        zelvaneSetTextColor(m_name, QColor(Qt::white));
        m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
        names->addWidget(m_name);
        m_count = new ZelvaneText(QString(), zelvaneSharedTextIds(), nameButton);
        m_count->setObjectName(QStringLiteral("desktopGroupCount"));
        m_count->setComposite(true);
        m_count->setFont(homeFont(12, QFont::DemiBold));
        zelvaneSetTextColor(m_count, QColor(255, 255, 255, 150));
        m_count->setAttribute(Qt::WA_TransparentForMouseEvents);
        names->addWidget(m_count);
        // The handler reads m_group when clicked, so it follows a later bind() without being
        // reconnected. The check covers a panel whose slot currently has no group.
        connect(nameButton, &QAbstractButton::clicked, this, [this] {
            if (m_group)
                m_page.openDesktopGroupDetails(m_group);
        });
        header->addWidget(nameButton, 1);
        m_switch = new GroupSwitch(inner);
        m_switch->setObjectName(QStringLiteral("desktopGroupSwitch"));
        // clicked comes from the user only, whereas toggled would also fire when refresh() calls
        // setChecked() and send the command again.
        connect(m_switch, &QAbstractButton::clicked, this, [this] {
            if (m_group)
                zelvaneLightOperations(m_state).toggleGroup(m_group);
            // The click has already flipped the switch. Refreshing sets it to the group's anyOn,
            // so it shows the model's state and not just the user's wish.
            refresh();
        });
        header->addWidget(m_switch);
        column->addLayout(header);

        m_lights = new GroupLightsArea(inner);
        column->addWidget(m_lights);

        // Only the first callback is given. The second, which the whole-house slider uses for its
        // preview, stays empty for a group.
        m_brightness = new RainbowHueSlider(
            [this](int value) {
                if (!m_group)
                    return;
                // The members are looked up at the moment of sending, so a light that joined or
                // left the group since the last refresh is taken into account.
                zelvaneSpawn(hueSendTargetBrightness(desktopGroupLights(m_state.lights, *m_group), m_group, value),
                             "luminosité de groupe");
            },
            {}, 1, inner);
        m_brightness->setObjectName(QStringLiteral("desktopGroupBrightness"));
        column->addWidget(m_brightness);

        auto *actions = new QHBoxLayout;
        actions->setSpacing(4);
        // Local to the constructor: the table exists only to build the four buttons in one loop.
        struct GroupAction {
            const char *name;
            QRgb color;
            char16_t icon;
            QString label;
            std::function<void()> tap;
        };
        const GroupAction groupActions[] = {
            {"desktopGroupBrighter", 0xFFD4B466, kBrighterIcon, QStringLiteral("Plus clair"),
             [this] { adjust(+10); }},
            {"desktopGroupDarker", 0xFF638FBE, kDarkerIcon, QStringLiteral("Plus sombre"), [this] { adjust(-10); }},
            {"desktopGroupAmbiance", 0xFF9B70BC, material_icons::palette, QStringLiteral("Ambiance"),
             [this] {
                 if (m_group)
                     m_page.openDesktopGroupDetails(m_group);
             }},
            {"desktopGroupFavorites", 0xFFC76586, kFavoriteIcon, QStringLiteral("Favoris"),
             [this] { m_screen.openDesktopPage(main_pages::ambiances); }},
        };
        for (const GroupAction &action : groupActions) {
            QAbstractButton *button = groupAction(QColor::fromRgba(action.color), action.icon, action.label, inner);
            button->setObjectName(QString::fromUtf8(action.name));
            // connect() keeps its own copy of the function, so the table may go out of scope.
            // Passing the panel as context ends the connection when the panel is destroyed.
            connect(button, &QAbstractButton::clicked, this, action.tap);
            actions->addWidget(button, 1);
        }
        column->addLayout(actions);
    }

    // Accepts a null group for an unused slot: refresh() then returns at once and the old texts
    // stay, so the caller must hide the panel, as refreshGroups() does.
    void bind(const GroupItemPtr &group, const QColor &outline)
    {
        m_group = group;
        setColor(outline);
        refresh();
    }
    const GroupItemPtr &group() const { return m_group; }

    void refresh()
    {
        if (!m_group)
            return;
        const LightList members = desktopGroupLights(m_state.lights, *m_group);
        m_name->setFullText(m_group->name.toUpper());
        m_count->setSourceText(QString::number(members.size()) + QStringLiteral(" LUMIÈRE(S)"));
        // setChecked() does not emit clicked, so updating the switch from the model sends no
        // command to the lights.
        m_switch->setChecked(m_group->anyOn);
        m_switch->setAccessibleName(m_group->name);
        m_lights->show(members);
        // The bar shows the plain average over all the members, including those that are off: 40
        // and 80 give 120 / 2 = 60, which homeSliderValue() then turns into a slider position.
        double sum = 0;
        for (const LightItemPtr &light : members)
            sum += light->brightness;
        // A group without lights has no average. The test avoids dividing 0 by 0, shows 1, and the
        // next line disables the bar.
        m_brightness->showValue(members.empty() ? 1 : homeSliderValue(sum / double(members.size())));
        m_brightness->setEnabled(!members.empty());
        m_brightness->setAccessibleName(m_group->name);
    }

private:
    // The step is signed: +10 from the brighter button, -10 from the darker one. The model and
    // group are passed on, so the new level is worked out there and not from the slider's
    // position.
    void adjust(int step)
    {
        if (m_group)
            zelvaneSpawn(desktopAdjustGroupBrightness(m_state, m_group, step), "luminosité de groupe par pas");
    }

    // The page, the screen and the state are held by reference and not owned, so they have to
    // outlive the panel.
    DesktopHomePage &m_page;
    MainScreen &m_screen;
    MainScreenState &m_state;
    // Null while the slot has no group, which is why the handlers and refresh() test it before
    // use.
    GroupItemPtr m_group;
    ElidedLabel *m_name;
    ZelvaneText *m_count;
    GroupSwitch *m_switch;
    GroupLightsArea *m_lights;
    RainbowHueSlider *m_brightness;
};

// RenameDesktopHomeDialog

RenameDesktopHomeDialog::RenameDesktopHomeDialog(const QString &name, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("renameDesktopHomeDialog"));
    setWindowTitle(QStringLiteral("Renommer ma maison"));
    setModal(true);
    zelvaneSetBoxLook(this, {QColor(0x17, 0x17, 0x1D)});
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    auto *title = frenchText(QStringLiteral("Renommer ma maison"), 20, QFont::Bold, Qt::white, this);
    column->addWidget(title);
    auto *label = frenchText(QStringLiteral("Nom de la maison"), 13, QFont::Medium, QColor(255, 255, 255, 180), this);
    column->addWidget(label);
    m_field = new QLineEdit(name, this);
    m_field->setObjectName(QStringLiteral("desktopHomeNameField"));
    // Set after the field received the current name, so a name longer than the limit is cut as
    // well, not only later typing.
    m_field->setMaxLength(kDesktopHomeNameMaxLength);
    m_field->setAccessibleName(QStringLiteral("Nom de la maison"));
    m_field->setMinimumWidth(320);
    column->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(this);
    cancel->setObjectName(QStringLiteral("renameDesktopHomeCancel"));
    cancel->setProperty("zelvaneButton", QStringLiteral("text"));
    // Push buttons in a QDialog are auto-default and can take over Enter. Turning that off here
    // leaves Enter in the name field to the save button.
    cancel->setAutoDefault(false);
    // The wording goes through a ZelvaneText like the other labels and is copied once to the
    // button. The label is then hidden, otherwise it would be drawn over the button's own text.
    auto *cancelText = frenchText(QStringLiteral("ANNULER"), 14, QFont::Bold, kZelvaneButtonColor, cancel);
    cancel->setText(cancelText->text());
    cancelText->hide();
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto *save = new QPushButton(zelvaneMaterialIcon(kCheckIcon, Qt::white), QString(), this);
    save->setObjectName(QStringLiteral("renameDesktopHomeSave"));
    auto *saveText = frenchText(QStringLiteral("ENREGISTRER"), 14, QFont::Bold, Qt::white, save);
    save->setText(saveText->text());
    saveText->hide();
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, [this] {
        // The result is stored before accept(), because closing the dialog wakes the coroutine
        // that reads it. Cancelling leaves it untouched, while a field of only spaces gives an
        // empty string, which still counts as an answer.
        m_result = m_field->text().trimmed();
        accept();
    });
    buttons->addWidget(save);
    column->addLayout(buttons);
    m_field->setFocus(Qt::OtherFocusReason);
    // With the old name selected, the first key typed replaces it.
    m_field->selectAll();
}

// DesktopHomePage

DesktopHomePage::DesktopHomePage(MainScreen &screen, QWidget *parent, bool inSteps)
    : QWidget(parent), m_screen(screen), m_state(screen.state())
{
    setObjectName(QStringLiteral("desktopHomePage"));
    // With inSteps the caller spreads the work out by calling buildStep() itself. Otherwise the
    // whole page is built before the constructor returns.
    if (!inSteps)
        while (buildStep()) {
        }
}

// Does one step per call and returns true while there is more to do, so it can serve as a loop
// condition. Calls after the last step do nothing and return false.
bool DesktopHomePage::buildStep()
{
    if (m_built)
        return false;
    // The parts in the order the page lays them out; each group panel is a
    // step of its own, styled as it is built.
    constexpr int kFirstGroupStep = 5;
    // The counter moves on before the work is done, so each step runs once. With four group
    // panels, for instance, steps 5 to 8 would build them, 9 the no-group row, 10 the details and
    // 11 the end.
    const int step = m_buildStep++;
    if (step == 0) {
        buildFrame();
    } else if (step == 1) {
        m_topRow = new QBoxLayout(QBoxLayout::LeftToRight);
        m_topRow->setSpacing(16);
        m_topRow->addWidget(buildAllLightsPanel(), 1);
        m_column->addLayout(m_topRow);
    } else if (step == 2) {
        m_topRow->addWidget(buildAmbiancePanel(), 1);
    } else if (step == 3) {
        // The selectors are optional: when no screen is built for them, the page simply goes on
        // without that section.
        if (QWidget *selectors = zelvaneBuildScreen(ZelvaneScreenId::desktopAmbianceSelectors, {.state = &m_state})) {
            selectors->setParent(m_content);
            m_column->addWidget(selectors);
        }
    } else if (step == 4) {
        buildGroupsHeader();
    } else if (step < kFirstGroupStep + kDesktopGroupsShown) {
        const int i = step - kFirstGroupStep;
        // The panel becomes a child of the grid widget but has no cell yet; layoutForWidth()
        // assigns one once the column count is known.
        m_groupPanels[i] = new DesktopGroupPanel(*this, m_screen, m_groupsGrid);
        m_groupPanels[i]->setObjectName(QStringLiteral("desktopGroupPanel%1").arg(i));
        // Stays hidden until refreshGroups() binds a group to it; shown now, it would lie empty in
        // the grid's corner.
        m_groupPanels[i]->hide();
        // Applies the style now, so that the cost falls on this step and not on the first show of
        // all the panels together.
        m_groupPanels[i]->ensurePolished();
    } else if (step == kFirstGroupStep + kDesktopGroupsShown) {
        buildNoGroupRow();
    } else if (step == kFirstGroupStep + kDesktopGroupsShown + 1) {
        m_details = buildDetailsPanel();
        m_column->addWidget(m_details);
    } else {
        buildEnd();
        // The final step reports false right away, which spares the caller one empty call.
        return false;
    }
    return true;
}

void DesktopHomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page built in steps may be shown before its last step. The remaining ones run here, so the
    // user never sees a half-built page.
    while (buildStep()) {
    }
    // The state may have changed since the last refresh and the width is reliable only from now
    // on, so both the values and the columns are settled here.
    refresh();
    layoutForWidth();
}

void DesktopHomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_built)
        layoutForWidth();
}

void DesktopHomePage::buildFrame()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("desktopHomeScroll"));
    // The content takes the width of the viewport, so the page scrolls only vertically and
    // m_content's width can decide the number of columns.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("desktopHomeContent"));
    scroll->setWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(18);
    // Later steps append to this column, so the order of the steps is also the order from top to
    // bottom.
    m_column = column;

    // The title button.
    auto *title = new LayoutButton(m_content, 12);
    title->setObjectName(QStringLiteral("desktopHomeTitle"));
    auto *titleRowLayout = new QHBoxLayout(title);
    titleRowLayout->setContentsMargins(6, 4, 6, 4);
    titleRowLayout->setSpacing(12);
    titleRowLayout->addWidget(homeIconLabel(material_icons::home, 34, zelvaneTitleColor(), title));
    m_titleName = new ElidedLabel(title);
    m_titleName->setObjectName(QStringLiteral("desktopHomeTitleName"));
    m_titleName->setFont(homeFont(40, QFont::Black));
    zelvaneSetTextColor(m_titleName, QColor(Qt::white));
    m_titleName->setAttribute(Qt::WA_TransparentForMouseEvents);
    // No stretch on the name, with the stretch placed after the pencil, keeps the pencil next to a
    // short name instead of at the far right.
    titleRowLayout->addWidget(m_titleName, 0);
    titleRowLayout->addWidget(homeIconLabel(kEditIcon, 18, QColor(255, 255, 255, 150), title));
    titleRowLayout->addStretch(1);
    // Renaming waits for a dialog, so it runs as a spawned coroutine and the click returns at
    // once.
    connect(title, &QAbstractButton::clicked, this,
            [this] { zelvaneSpawn(renameDesktopHome(), "renommer la maison"); });
    m_title = title;
    column->addWidget(title);
}

void DesktopHomePage::buildEnd()
{
    auto *slogan = new AnimatedSlogan(16, 8, m_content);
    slogan->setObjectName(QStringLiteral("desktopHomeSlogan"));
    m_column->addWidget(slogan);
    m_column->addStretch(1);
    // Registered only in the last step, because refresh() writes to widgets from all the earlier
    // ones.
    zelvaneRefreshOnModelChanges(this, m_state,
                                 {&m_state.lightsModel, &m_state.target, &m_state.effects, &m_state.shell,
                                  &m_state.connection},
                                 [this] { refresh(); });
    // Must come before refresh(), which returns immediately while this is false.
    m_built = true;
    refresh();
    // A page already on screen gets no further show event, so its columns are set here; a hidden
    // one gets them in showEvent().
    if (isVisible())
        layoutForWidth();
}

QWidget *DesktopHomePage::buildAllLightsPanel()
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *icon = homeIconLabel(material_icons::lightbulb, 28, Qt::white, inner);
    icon->setObjectName(QStringLiteral("desktopAllLightsIcon"));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(frenchText(QStringLiteral("TOUTES LES LUMIÈRES"), 17, QFont::Black, Qt::white, inner));
    auto *subtitle = frenchText(QStringLiteral("Contrôlez toutes vos lumières Philips Hue"), 12, QFont::Normal,
                                QColor(255, 255, 255, 150), inner);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    header->addLayout(texts, 1);
    column->addLayout(header);

    PowerRingLook look;
    look.diameter = 122;
    look.fillOpacity = 0.12;
    look.glowOpacity = 0.5;
    look.glowSpread = 3;
    look.glowBlur = 28;
    look.iconSize = 68;
    m_power = new HomePowerRing(look, inner);
    m_power->setObjectName(QStringLiteral("desktopAllLightsPower"));
    connect(m_power, &QAbstractButton::clicked, this,
            [this] { zelvaneSpawn(desktopToggleAllLights(m_state), "toutes les lumières"); });
    // Centred, the ring keeps its own size instead of being stretched across the panel.
    column->addWidget(m_power, 0, Qt::AlignHCenter);

    auto *track = new QWidget(inner);
    track->setObjectName(QStringLiteral("desktopAllLightsTrack"));
    // With the 4 px margins each half is 48 - 8 = 40 px high, so the segment's radius of 20 makes
    // a full pill, just as 24 does for the track.
    track->setFixedHeight(48);
    zelvaneSetBoxLook(track, {QColor(0x17, 0x1A, 0x22), QColor(0x54, 0x6E, 0x7A), 1, 24});
    auto *segments = new QHBoxLayout(track);
    segments->setContentsMargins(4, 4, 4, 4);
    segments->setSpacing(4);
    m_on = new AllLightsSegment(QStringLiteral("ON"), track);
    m_on->setObjectName(QStringLiteral("desktopAllLightsOn"));
    m_off = new AllLightsSegment(QStringLiteral("OFF"), track);
    m_off->setObjectName(QStringLiteral("desktopAllLightsOff"));
    for (QPushButton *button : {m_on, m_off}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setAutoDefault(false);
        ZelvanePointer::apply(button, true);
        segments->addWidget(button, 1);
    }
    // The command is a toggle, so ON may send it only when the lights count as off; otherwise
    // pressing ON twice would turn them off. OFF mirrors this.
    connect(m_on, &QPushButton::clicked, this, [this] {
        if (!desktopAllLightsOn(m_state.lights, m_state.target.anyLightOn))
            zelvaneSpawn(desktopToggleAllLights(m_state), "toutes les lumières");
    });
    connect(m_off, &QPushButton::clicked, this, [this] {
        if (desktopAllLightsOn(m_state.lights, m_state.target.anyLightOn))
            zelvaneSpawn(desktopToggleAllLights(m_state), "toutes les lumières");
    });
    column->addWidget(track);

    QWidget *row = titleRow(QStringLiteral("☀  Luminosité globale"), QString(), QStringLiteral("desktopBrightnessRow"),
                            inner);
    // The value label is found by the row's name with "Value" added. refresh() writes to it
    // without a null check, so the two names must stay in step.
    m_brightnessValue = row->findChild<QLabel *>(QStringLiteral("desktopBrightnessRowValue"));
    column->addWidget(row);
    // The first callback sends the value to the whole house as a spawned operation; the second
    // calls the preview directly, without spawning anything.
    m_slider = new RainbowHueSlider(
        [this](int value) {
            zelvaneSpawn(zelvaneLightOperations(m_state).setAllHueBrightness(value), "luminosité générale");
        },
        [this](int value) { zelvaneLightOperations(m_state).previewWholeHouseBrightness(value); }, 1, inner);
    m_slider->setObjectName(QStringLiteral("desktopBrightnessSlider"));
    m_slider->setAccessibleName(QStringLiteral("Luminosité globale"));
    column->addWidget(m_slider);

    m_allLights = new DesktopOutlinedPanel(inner, Qt::white);
    m_allLights->setObjectName(QStringLiteral("desktopAllLightsPanel"));
    // The ambiance panel has the same minimum height, so the two match when they stand side by
    // side.
    m_allLights->setMinimumHeight(245);
    return m_allLights;
}

QWidget *DesktopHomePage::buildAmbiancePanel()
{
    // The ambiance screens' panel; without them, its title and the name of
    // what runs.
    if (QWidget *content = zelvaneBuildScreen(ZelvaneScreenId::desktopAmbiancePanel, {.state = &m_state})) {
        // On this path m_ambianceName stays null, and refresh() uses that to tell which of the two
        // versions of the panel it has to update.
        m_ambiancePanel = new DesktopOutlinedPanel(content, kDeepPurpleAccent, [this] {
            openDesktopActiveAmbianceDetails(m_state, m_screen.navigation().popCenterToBase);
        });
        m_ambiancePanel->setObjectName(QStringLiteral("desktopActiveAmbiancePanel"));
        m_ambiancePanel->setMinimumHeight(245);
        return m_ambiancePanel;
    }
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(homeIconLabel(material_icons::palette, 28, Qt::white, inner));
    header->addWidget(frenchText(QStringLiteral("AMBIANCE ACTIVE"), 17, QFont::Black, Qt::white, inner), 1);
    column->addLayout(header);
    // Setting this pointer marks the simple version of the panel for refresh().
    m_ambianceName = new QLabel(inner);
    m_ambianceName->setObjectName(QStringLiteral("desktopActiveAmbianceName"));
    // Plain text, so an ambiance name containing markup is shown literally and not interpreted by
    // QLabel.
    m_ambianceName->setTextFormat(Qt::PlainText);
    m_ambianceName->setFont(homeFont(15, QFont::DemiBold));
    zelvaneSetTextColor(m_ambianceName, QColor(255, 255, 255, 170));
    m_ambianceName->setWordWrap(true);
    column->addWidget(m_ambianceName);
    column->addStretch(1);
    m_ambiancePanel = new DesktopOutlinedPanel(inner, huePimpOnColor(), [this] {
        openDesktopActiveAmbianceDetails(m_state, m_screen.navigation().popCenterToBase);
    });
    m_ambiancePanel->setObjectName(QStringLiteral("desktopActiveAmbiancePanel"));
    m_ambiancePanel->setMinimumHeight(245);
    return m_ambiancePanel;
}

void DesktopHomePage::buildGroupsHeader()
{
    auto *section = new QWidget(m_content);
    // Holds the header, the grid and the no-group row, so refresh() can swap the whole section for
    // the details with one call.
    m_groupsOverview = section;
    section->setObjectName(QStringLiteral("desktopGroupsOverview"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(homeIconLabel(kGridIcon, 24, Qt::white, section));
    header->addWidget(frenchText(QStringLiteral("GROUPES / PIÈCES"), 17, QFont::Black, Qt::white, section), 1);
    auto *all = new LayoutButton(section, 8);
    all->setObjectName(QStringLiteral("desktopGroupsControlAll"));
    all->setAccessibleName(QStringLiteral("Tout contrôler"));
    auto *allRow = new QHBoxLayout(all);
    allRow->setContentsMargins(8, 4, 4, 4);
    allRow->setSpacing(2);
    allRow->addWidget(frenchText(QStringLiteral("Tout contrôler"), 14, QFont::DemiBold, QColor::fromRgba(0xFF00F5F5), all));
    allRow->addWidget(homeIconLabel(material_icons::chevronRight, 20, QColor::fromRgba(0xFF00F5F5), all));
    connect(all, &QAbstractButton::clicked, this, [this] { m_screen.openDesktopPage(main_pages::lightsAndGroups); });
    header->addWidget(all);
    column->addLayout(header);

    // Empty for now: the group panels are built in later steps as children of this widget, which
    // must therefore exist first.
    m_groupsGrid = new QWidget(section);
    m_groupsGrid->setObjectName(QStringLiteral("desktopGroupsGrid"));
    m_grid = new QGridLayout(m_groupsGrid);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(14);
    m_grid->setVerticalSpacing(14);
    column->addWidget(m_groupsGrid);
    // Kept so that buildNoGroupRow() can add its row below the grid.
    m_groupsColumn = column;
    m_column->addWidget(section);
}

void DesktopHomePage::buildNoGroupRow()
{
    QWidget *section = m_groupsOverview;
    // The row shown without any group.
    auto *rowWidget = new QWidget;
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // The ring and the icon share the leading place; refreshGroups() shows one of them, depending
    // on whether a sync is running.
    m_noGroupLeading = new BusyRing(rowWidget);
    row->addWidget(m_noGroupLeading);
    m_noGroupIcon = homeIconLabel(kSyncIcon, 24, kCyanAccent, rowWidget);
    row->addWidget(m_noGroupIcon);
    m_noGroupText = frenchText(QString(), 15, QFont::Bold, Qt::white, rowWidget);
    m_noGroupText->setObjectName(QStringLiteral("desktopNoGroupText"));
    m_noGroupText->setWordWrap(true);
    row->addWidget(m_noGroupText, 1);
    m_noGroupChevron = homeIconLabel(material_icons::chevronRight, 22, Qt::white, rowWidget);
    row->addWidget(m_noGroupChevron);
    m_noGroupPanel = new DesktopOutlinedPanel(rowWidget, kCyanAccent, std::function<void()>([this] {
        // One handler serves the three forms of the row. It reads the number stored by the last
        // refreshGroups(), so the click matches the text on display.
        switch (DesktopNoGroupRow(m_noGroupRow)) {
        case DesktopNoGroupRow::syncing:
            break;
        case DesktopNoGroupRow::syncPrompt:
            zelvaneSpawn(m_state.bridgeLink().loadHueLightsIntoOriginalLayout(), "synchroniser les lampes");
            break;
        case DesktopNoGroupRow::connectHub:
            m_screen.openDesktopPage(main_pages::bridgeMenu);
            break;
        }
    }), 20, section);
    m_noGroupPanel->setObjectName(QStringLiteral("desktopNoGroupPanel"));
    m_groupsColumn->addWidget(m_noGroupPanel);
}

QWidget *DesktopHomePage::buildDetailsPanel()
{
    // The ambiance screens' details; without them, a header whose
    // "GROUPES / PIÈCES" button goes back to the groups.
    if (QWidget *content = zelvaneBuildScreen(ZelvaneScreenId::desktopAmbianceDetails, {.state = &m_state})) {
        auto *panel = new DesktopOutlinedPanel(content, kDeepPurpleAccent, {}, 20, m_content);
        panel->setObjectName(QStringLiteral("desktopAmbianceDetails"));
        panel->setMinimumHeight(160);
        // Set only on this path, so refresh() recolours the details only when they come from the
        // ambiance screens; the simple version keeps its first colour.
        m_detailsPanel = panel;
        return panel;
    }
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(homeIconLabel(material_icons::palette, 26, Qt::white, inner));
    row->addWidget(frenchText(QStringLiteral("AMBIANCE ACTIVE"), 17, QFont::Black, Qt::white, inner), 1);
    auto *back = new QPushButton(inner);
    back->setObjectName(QStringLiteral("desktopDetailsGroupsButton"));
    back->setProperty("zelvaneButton", QStringLiteral("outlined"));
    auto *backText = frenchText(QStringLiteral("GROUPES / PIÈCES"), 13, QFont::Bold, Qt::white, back);
    back->setText(backText->text());
    backText->hide();
    // The button only changes the flag, inside update(). Hiding the details and showing the groups
    // is left to refresh(), which keeps the visible section tied to the state.
    connect(back, &QPushButton::clicked, this,
            [this] { m_state.update([this] { m_state.shell.desktopAmbianceDetailsOpen = false; }); });
    row->addWidget(back);
    auto *panel = new DesktopOutlinedPanel(inner, huePimpOnColor(), {}, 20, m_content);
    panel->setObjectName(QStringLiteral("desktopAmbianceDetails"));
    panel->setMinimumHeight(160);
    return panel;
}

void DesktopHomePage::layoutForWidth()
{
    if (!m_built)
        return;
    // 48 is the content's left and right margins, 24 each, so the thresholds apply to the width
    // the panels really get.
    const int width = m_content ? m_content->width() - 48 : this->width();
    // A content width of 708 leaves 660 and puts the two top panels side by side; 707 leaves 659
    // and stacks them.
    m_topRow->setDirection(width >= 660 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    const int columns = desktopGroupColumns(width);
    // While the window is being resized the column count mostly stays the same, and this avoids
    // rebuilding the grid at each event.
    if (columns == m_columns)
        return;
    m_columns = columns;
    // The panels leave their old cells before getting new ones. On the first pass they are in no
    // cell yet, and removing them does nothing.
    for (DesktopGroupPanel *panel : m_groupPanels)
        m_grid->removeWidget(panel);
    // Cells fill row by row: with 3 columns, panel 4 goes to row 4 / 3 = 1, column 4 % 3 = 1. The
    // column count must be at least 1, as it is the divisor.
    for (int i = 0; i < kDesktopGroupsShown; ++i)
        m_grid->addWidget(m_groupPanels[i], i / columns, i % columns);
    // All three columns are set, including the unused ones. After going from 3 to 2, the third
    // would otherwise keep its stretch and hold its share of the width empty.
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

void DesktopHomePage::refresh()
{
    // Callers may come before the last step, when most of the widgets written below do not exist
    // yet.
    if (!m_built)
        return;
    const QString name = m_state.shell.desktopHomeName;
    // Capitals are for display only; the accessible name and tooltip keep the name as it was
    // entered.
    m_titleName->setFullText(name.toUpper());
    m_title->setAccessibleName(QStringLiteral("Renommer ") + name);
    m_title->setToolTip(zelvanePlainToolTip(QStringLiteral("Renommer ") + name));

    const QColor homeColor = zelvaneHomeColor(m_state);
    m_allLights->setColor(homeColor);
    m_power->setColor(homeColor);
    const bool allOn = desktopAllLightsOn(m_state.lights, m_state.target.anyLightOn);
    // The name tells what a click will do, not the current state: when the lights are on it offers
    // to turn them off.
    m_power->setAccessibleName(allOn ? QStringLiteral("Éteindre toutes les lumières")
                                     : QStringLiteral("Allumer toutes les lumières"));
    m_power->setToolTip(zelvanePlainToolTip(m_power->accessibleName()));
    const QColor on = huePimpOnColor();
    const QColor off = huePimpOffColor();
    const QColor grey = QColor::fromRgb(0x9E9E9E);
    // The members are typed as plain QPushButton because the segment class is local to the .cpp.
    // The cast holds as long as buildAllLightsPanel() creates both as AllLightsSegment. Only the
    // current half is filled, with a text colour chosen to read on that fill.
    static_cast<AllLightsSegment *>(m_on)->setColors(allOn ? on : Qt::transparent,
                                                     allOn ? hueReadableTextColor(on) : grey);
    static_cast<AllLightsSegment *>(m_off)->setColors(!allOn ? off : Qt::transparent,
                                                      !allOn ? hueReadableTextColor(off) : grey);
    // Exposes the state as a dynamic property on each half; the painting itself does not use it.
    m_on->setProperty("filled", allOn);
    m_off->setProperty("filled", !allOn);

    const double brightness = m_state.wholeHouseBrightness();
    m_brightnessValue->setText(homeBrightnessValueText(brightness));
    m_slider->showValue(homeSliderValue(brightness));

    if (m_ambianceName) {
        m_ambiancePanel->setColor(huePimpOnColor());
        const AmbianceItemPtr active = m_state.effects.activeAmbiance;
        // Without an active ambiance the label falls back to the current mode's label, so the
        // panel still says what is running.
        m_ambianceName->setText(active ? homeActiveAmbianceTitle(active->name) : m_state.currentState.modeLabel);
    } else {
        const bool active = desktopAmbianceActive(m_state);
        m_ambiancePanel->setColor(active ? kPinkAccent : kDeepPurpleAccent);
        m_ambiancePanel->setAccessibleName(active ? QStringLiteral("Afficher les réglages de ")
                                                        + desktopActiveAmbianceName(m_state)
                                                  : QStringLiteral("Afficher l’état des ambiances"));
        // Null when the details are the simple version, which has no pink state to follow.
        if (m_detailsPanel)
            m_detailsPanel->setColor(active ? kPinkAccent : kDeepPurpleAccent);
    }

    const bool details = m_state.shell.desktopAmbianceDetailsOpen;
    m_details->setVisible(details);
    // The details and the groups are never shown together: one flag drives both, in opposite
    // senses.
    m_groupsOverview->setVisible(!details);
    // Hidden groups are left as they are. Closing the details changes the flag and brings another
    // refresh, which catches up on what they missed.
    if (!details)
        refreshGroups();
}

void DesktopHomePage::refreshGroups()
{
    const GroupList &groups = m_state.groups;
    // Walks the panels, not the groups: groups beyond the last panel are not shown here, and
    // panels beyond the last group are unbound and hidden.
    for (int i = 0; i < kDesktopGroupsShown; ++i) {
        DesktopGroupPanel *panel = m_groupPanels[i];
        if (i < int(groups.size())) {
            // The outline colour comes from the position on the page, so a group that moves in the
            // list takes the colour of its new place.
            panel->bind(groups[i], desktopGroupOutlineColor(i));
            panel->show();
        } else {
            // Binding null also drops the panel's hold on a group that may have been deleted.
            panel->bind(nullptr, Qt::white);
            panel->hide();
        }
    }
    m_groupsGrid->setVisible(!groups.empty());
    m_noGroupPanel->setVisible(groups.empty());
    if (!groups.empty())
        return;
    const DesktopNoGroupRow row = desktopNoGroupRow(hasConfiguredHueHub(), m_state.connection.bridgeBusy);
    // Remembered for the click handler, which runs later and must act on the row the user actually
    // saw.
    m_noGroupRow = int(row);
    m_noGroupLeading->setVisible(row == DesktopNoGroupRow::syncing);
    m_noGroupIcon->setVisible(row != DesktopNoGroupRow::syncing);
    m_noGroupIcon->setText(zelvaneIconText(row == DesktopNoGroupRow::connectHub ? material_icons::router : kSyncIcon));
    m_noGroupChevron->setVisible(row != DesktopNoGroupRow::syncing);
    const QString text = row == DesktopNoGroupRow::syncing
                             ? QStringLiteral("SYNCHRONISATION DES LAMPES EN COURS…")
                         : row == DesktopNoGroupRow::syncPrompt
                             ? QStringLiteral("SYNCHRONISEZ VOS LAMPES SI VOUS VOYEZ CE MESSAGE")
                             : QStringLiteral("DÉTECTER OU CONNECTER MON HUB");
    m_noGroupText->setSourceText(text);
    // The wording changes with the case, so its id has to change along with it; otherwise the
    // label would keep the id of the previous message.
    m_noGroupText->setTextIds({zelvaneTextId(text)});
    // No clickable pointer while syncing, since a click does nothing then.
    ZelvanePointer::apply(m_noGroupPanel, row != DesktopNoGroupRow::syncing);
}

QCoro::Task<> DesktopHomePage::renameDesktopHome()
{
    // The page can be destroyed while the dialog is open. The guarded pointers turn null in that
    // case, whereas the raw this would dangle after the wait.
    QPointer<DesktopHomePage> self(this);
    QPointer<RenameDesktopHomeDialog> dialog = new RenameDesktopHomeDialog(m_state.shell.desktopHomeName, this);
    // The dialog must survive its closing, because its result is read afterwards; deleteLater()
    // then disposes of it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    QPointer<QDialog> awaited = dialog.data();
    co_await zelvaneDialogClosed(awaited);
    // The page is the dialog's parent, so destroying it takes the dialog along. Nothing of either
    // may be touched then, not even m_state, which is reached through the page.
    if (!dialog || !self)
        co_return;
    const std::optional<QString> text = dialog->result();
    dialog->deleteLater();
    // No value means the dialog was cancelled. The state may also have been unmounted during the
    // wait, and then nothing is written.
    if (!text || !m_state.mounted())
        co_return;
    // The leading :: picks the free function; without it the member of the same name, which takes
    // no arguments, would hide it. The text lives in the coroutine's frame until this await ends.
    co_await ::renameDesktopHome(m_state, *text);
}

void DesktopHomePage::openDesktopGroupDetails(const GroupItemPtr &group)
{
    if (!group)
        return;
    // The group it deleted leaves the model's lists before it closes.
    QPointer<MainScreenState> alive(&m_state);
    // Builds the screen for either way of opening it. The group is captured by value, so the
    // screen keeps working on this record even if the page binds the panel to another one.
    auto build = [this, group, alive](bool embedded) -> QWidget * {
        ZelvaneScreenContext context;
        context.state = &m_state;
        // Only the embedded form gets a way home: it sits inside the main screen, whereas the
        // other is pushed on top of it.
        if (embedded)
            context.onHome = [this] { m_screen.goHomeWithCurrentState(); };
        // The callback can run after the main screen is gone, so it goes through the guarded state
        // pointer and not through this.
        context.group = ZelvaneGroupScreenArguments{group, [alive](GroupItemPtr deleted) {
                                                        if (alive)
                                                            afterGroupScreen(*alive, deleted);
                                                    }};
        if (QWidget *screen = zelvaneBuildScreen(ZelvaneScreenId::groupDetail, context))
            return screen;
        // Shown when no group screen could be built, so the click still opens something bearing
        // the group's name.
        auto *pending = new ZelvanePendingScreen(kSofaIcon, group->name, embedded,
                                                 embedded ? context.onHome : std::function<void()>());
        pending->setObjectName(QStringLiteral("desktopGroupDetails"));
        return pending;
    };
    // The navigator receives the builder and calls it itself. Without a navigator the screen is
    // built at once and pushed full screen.
    if (m_screen.centerNavigator()) {
        m_screen.openDesktopCenterRoute([build] { return build(true); });
        return;
    }
    zelvanePushFullScreen(this, build(false));
}
