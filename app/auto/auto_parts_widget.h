#pragma once
// The pieces of the automation page and its pop-ups: a short eased
// animation on the program's clock, the tappable row bar, the switch, the
// check row, the decorated frame with its gradient border, the timer tabs
// and the wake mode selector. Every button is in the Tab chain and runs on
// Space, Return and Enter.
#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class ClockTimer;
class QLabel;
class ZelvaneText;

// Material Icons glyphs of the automation screens.
namespace auto_glyphs {
inline constexpr char16_t schedule = 0xe8b5;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t lightbulb = 0xe0f0;
inline constexpr char16_t lightbulbOutline = 0xe90f;
inline constexpr char16_t sun = 0xe430;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t palette = 0xe40a;
inline constexpr char16_t sparkles = 0xe65f;
inline constexpr char16_t equalizer = 0xe01d;
inline constexpr char16_t block = 0xe14b;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t removeCircle = 0xe15c;
inline constexpr char16_t addCircle = 0xe147;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t calendar = 0xe916;
inline constexpr char16_t timer = 0xe425;
} // namespace auto_glyphs

inline constexpr QRgb kAutoWakeAmber = 0xFFFFC928;
inline constexpr QRgb kAutoCyanAccent = 0xFF18FFFF;
inline constexpr QRgb kAutoPurpleAccent = 0xFFE040FB;

// The pieces' text face (Roboto) and one glyph label.
QFont autoFont(int pixelSize, bool bold = false);
QLabel *autoGlyph(char16_t glyph, int pixelSize, const QColor &color, QWidget *parent);
void autoSetGlyph(QLabel *label, char16_t glyph, const QColor &color);

// A value eased out from where it is to a target in `ms`, stepped on the
// program's clock at most 30 times a second.
class AutoTween : public QObject {
    Q_OBJECT
public:
    explicit AutoTween(double value, QObject *parent = nullptr);
    ~AutoTween() override;
    double value() const { return m_value; }
    double target() const { return m_to; }
    bool running() const { return bool(m_timer); }
    void animateTo(double target, int ms);
    // Jumps to `value` (no animation).
    void setValue(double value);
Q_SIGNALS:
    void stepped();

private:
    void step();
    double m_value;
    double m_from = 0;
    double m_to;
    int64_t m_startMs = 0;
    int m_ms = 0;
    std::unique_ptr<ClockTimer> m_timer;
};

// A painted button of these screens: the hand cursor, in the Tab chain, run
// by Space, and by Return and Enter unless it leaves them to its dialog
// (whose Return confirms).
class AutoButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AutoButton(QWidget *parent = nullptr, bool runsOnReturn = true);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_runsOnReturn;
};

// A whole-width bar that runs its action: an optional icon, a translated
// text (one line, cut with "…") and a chevron, bordered in its colour.
class AutoRowButton : public AutoButton {
    Q_OBJECT
public:
    AutoRowButton(std::optional<char16_t> icon, const QColor &color, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    // The French text shown (translated).
    void setRowText(const QString &text);
    ZelvaneText *rowText() const { return m_text; }
    // A large text shown as given (the time).
    void setLarge(bool large);
    // Puts `content` in place of the text (the day letters).
    void setContent(QWidget *content);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QLabel *m_icon = nullptr;
    std::optional<char16_t> m_glyph;
    ZelvaneText *m_text;
    QLabel *m_chevron;
};

// A round glyph button (a close ×, a plus or minus) with a translated
// tooltip when given.
class AutoGlyphButton : public AutoButton {
    Q_OBJECT
public:
    AutoGlyphButton(char16_t glyph, const QColor &color, int size, const std::optional<QString> &tooltip,
                    QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t m_glyph;
    QColor m_color;
    int m_size;
};

// An on/off switch in a colour.
class AutoSwitch : public AutoButton {
    Q_OBJECT
public:
    explicit AutoSwitch(QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QSize sizeHint() const override { return {52, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color = Qt::cyan;
};

// A choice row of the pop-ups: its text on the left (translated, or a name
// shown as given) and a check box on the right; a tap flips it.
class AutoCheckRow : public AutoButton {
    Q_OBJECT
public:
    AutoCheckRow(const QString &text, bool translated, const QColor &boxColor, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void setTextColor(const QColor &color);
    // Keeps its own state: the box shows `checked`, a tap asks for a change
    // through `toggled` and the owner sets the state.
    void setTicked(bool ticked);
    bool ticked() const { return m_ticked; }
Q_SIGNALS:
    void tapped(bool wanted);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZelvaneText *m_text;
    QColor m_boxColor;
    bool m_ticked = false;
};

// A dark panel inside a border painted with a gradient of `colors` from the
// top-left to the bottom-right corner; a change of colours blends over
// 180 ms. Children lay out inside (its layout's margins keep off the border).
class AutomationDecoratedPanel : public QWidget {
    Q_OBJECT
public:
    explicit AutomationDecoratedPanel(QList<QColor> colors, QWidget *parent = nullptr);
    ~AutomationDecoratedPanel() override;
    void setBorderColors(const QList<QColor> &colors, bool animate = true);
    const QList<QColor> &borderColors() const { return m_colors; }
    // The band along the edges that a change of colours repaints; the
    // owner's layout keeps its children inside it.
    static constexpr int kBorderRoom = 12;
    // The ground inside the border.
    static constexpr QColor kInnerGround{0x14, 0x14, 0x18};

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QColor> m_colors;
    QList<QColor> m_previous;
    AutoTween *m_blend;
};

// The ALLUMER and ÉTEINDRE frames: c at 48 %, c mixed 24 % toward white,
// c at 82 %.
QList<QColor> automationAccentBorder(const QColor &color);
// The RÉVEIL frame at wall-clock time `seconds`: four ambers pulsing over
// 5.2 s.
QList<QColor> automationSunriseBorder(double seconds);

// The five tabs of a list and the rename pencil ("Renommer"). Tabs are
// named "<prefix>Tab<i>", the pencil "<prefix>Rename".
class AutomationTimerTabs : public QWidget {
    Q_OBJECT
public:
    AutomationTimerTabs(const QString &prefix, QWidget *parent = nullptr);
    // The names of the five slots, the selected index and the block colour.
    void setTimers(const QStringList &names, int selected, const QColor &color);
    int selected() const { return m_selected; }
    QAbstractButton *tab(int index) const { return m_tabs.value(index); }
    QAbstractButton *renameButton() const { return m_rename; }
    // The width the tabs lay out in (the row less the pencil).
    int tabsWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
Q_SIGNALS:
    void tabClicked(int index);
    void renameClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    QList<QAbstractButton *> m_tabs;
    QAbstractButton *m_rename;
    int m_selected = 0;
    int m_laidOutWidth = -1;
    AutoTween *m_slide;
    int m_from = 0;
};

// The wake mode selector: "PROGRESSIF", "RÉVEIL SPEED" and "OFF" taking the
// width 4 : 4 : 2, the selected one filled with its colour. Buttons named
// "wake-mode-<i>".
class AutoWakeModeSelector : public QWidget {
    Q_OBJECT
public:
    explicit AutoWakeModeSelector(QWidget *parent = nullptr);
    void setSelected(int index);
    int selected() const { return m_selected; }
    QAbstractButton *button(int index) const { return m_buttons.value(index); }
Q_SIGNALS:
    void chosen(int index);

private:
    QList<QAbstractButton *> m_buttons;
    int m_selected = 0;
};
