#pragma once
// Small pieces shared by the lights and remotes pages: a card that acts as
// one button (Space, Return and Enter run it), a progress ring, an icon
// glyph, and texts in the pages' fonts.
#include <QAbstractButton>
#include <QLabel>
#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class ZelvaneText;

// A card with rounded corners and an outline; its children lay out inside.
// A click anywhere outside a child button runs `clicked`.
class ZelvaneTapCard : public QAbstractButton {
    Q_OBJECT
public:
    explicit ZelvaneTapCard(QWidget *parent = nullptr);
    void setOutline(const QColor &color, double width);
    void setRadius(double radius) { m_radius = radius; update(); }
    void setFill(const QColor &color) { m_fill = color; update(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QColor m_outline = Qt::transparent;
    QColor m_fill = QColor(0xFF, 0xFF, 0xFF, 0x0F);
    double m_outlineWidth = 0;
    double m_radius = 12;
    bool m_hovered = false;
};

// A rounded button with an optional glyph left of its translated label,
// always wide enough for both.
class ZelvanePillButton : public QAbstractButton {
    Q_OBJECT
public:
    ZelvanePillButton(const QString &label, std::optional<char16_t> glyph, QColor fill, QColor text,
                      QWidget *parent = nullptr);
    const QString &label() const { return m_label; }
    void setColors(QColor fill, QColor text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_label;
    ZelvaneText *m_text;
    std::optional<char16_t> m_glyph;
    QColor m_fill;
    QColor m_textColor;
};

// A turning arc while shown (30 frames a second at most).
class ZelvaneBusyRing : public QWidget {
    Q_OBJECT
public:
    explicit ZelvaneBusyRing(QColor color, int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    QTimer *m_timer;
    int m_angle = 0;
};

// A message bar at a screen's foot: shown for 4 s on the program's clock,
// white text on `background`.
class ZelvaneMessageBar : public QLabel {
    Q_OBJECT
public:
    explicit ZelvaneMessageBar(QWidget *parent = nullptr);
    ~ZelvaneMessageBar() override;
    void showMessage(const QString &text, const QColor &background);
    // The text shown ("" when hidden).
    QString shownText() const;

private:
    std::unique_ptr<class ClockTimer> m_timer;
};

// The name button of a detail screen: an icon, the name (bold, centred, at
// most two lines, cut with "…") and an edit pencil. Named
// "<prefix>-name-button", its text "<prefix>-name-label".
struct ZelvaneDetailNameButton {
    ZelvaneTapCard *button;
    ZelvaneText *label;
};
ZelvaneDetailNameButton zelvaneDetailNameButton(char16_t glyph, const QString &prefix, QWidget *parent);

// The pages' text face at `pixelSize`.
QFont zelvanePageFont(int pixelSize, bool bold);

// One Material Icons glyph in `color`.
QLabel *zelvaneGlyphLabel(char16_t glyph, int pixelSize, const QColor &color, QWidget *parent = nullptr);
void zelvaneSetGlyph(QLabel *label, char16_t glyph, const QColor &color);
// A translated French text in the pages' font.
ZelvaneText *zelvanePageText(const QString &french, int pixelSize, bool bold, const QColor &color,
                             QWidget *parent = nullptr);
// A text shown as given (a name), one line cut with "…".
ZelvaneText *zelvaneNameText(const QString &name, int pixelSize, bool bold, const QColor &color,
                             QWidget *parent = nullptr);

// The pages' glyphs (Material Icons).
namespace page_glyphs {
inline constexpr char16_t sync = 0xe627;
inline constexpr char16_t sensors = 0xe51e;
inline constexpr char16_t remote = 0xe0bc;
inline constexpr char16_t batteryFull = 0xe1a4;
inline constexpr char16_t expandLess = 0xe5ce;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t room = 0xeb4f;
inline constexpr char16_t lightbulb = 0xe0f0;
inline constexpr char16_t power = 0xe8ac;
inline constexpr char16_t link = 0xe157;
inline constexpr char16_t router = 0xe328;
inline constexpr char16_t addCircle = 0xe147;
inline constexpr char16_t sparkles = 0xe65f;
inline constexpr char16_t gradient = 0xe3e9;
inline constexpr char16_t equalizer = 0xe01d;
inline constexpr char16_t palette = 0xe40a;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t copy = 0xe14d;
inline constexpr char16_t deleteIcon = 0xe872;
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t arrowForward = 0xe5c8;
inline constexpr char16_t tune = 0xe429;
} // namespace page_glyphs
