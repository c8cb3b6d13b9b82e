#pragma once
// The animated titles many screens share: the header title that cycles
// through "SIMPLE", "FAST" and "ZELVANE", and the slogan "Simple. Fast.
// Zelvane." whose words shimmer and, once per 12.1 s cycle, catch a sweep of
// light. The glyphs are filled with their gradients by custom painting. The
// timers run on the program's clock and only while the widget is shown.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSizeF>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ClockTimer;
class AnimatedSloganWord;
class AnimatedZelvaneWord;
class ZelvaneOnScreenWatch;

// The app header's title. With a tap action it is a button: click, Enter or
// Space run the action, and the mouse shows the click cursor over it.
class AnimatedHeaderTitle : public QWidget {
    Q_OBJECT
public:
    explicit AnimatedHeaderTitle(std::function<void()> tapAction = {}, QWidget *parent = nullptr);
    ~AnimatedHeaderTitle() override;

    void setTapAction(std::function<void()> tapAction);
    // The word shown.
    const QString &word() const { return m_word; }
    double fontPixelSize() const { return m_fontSize; }
    void setFontPixelSize(double size);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    // The title's loop waits on the clock (for "not yet" checks).
    bool looping() const { return m_stepTimer != nullptr; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showStep(int step);
    QFont titleFont() const;

    std::function<void()> m_tapAction;
    QString m_word;
    int m_step = 0;
    double m_fontSize = 20;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    bool m_pressed = false;
    std::unique_ptr<ClockTimer> m_stepTimer;
};

// One word of the slogan: bold text whose glyphs carry a left-to-right
// gradient of three colours that drift with the colour phase, with a white
// light at the shine's position while a sweep crosses it.
class AnimatedSloganWord : public QWidget {
    Q_OBJECT
public:
    AnimatedSloganWord(const QString &text, double fontSize, const std::array<QColor, 3> &colors,
                       QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    double colorPhase() const { return m_colorPhase; }
    std::optional<double> shine() const { return m_shine; }
    void setAnimation(double colorPhase, std::optional<double> shine);
    // The slogan scales its words down to fit its room.
    void setScale(double scale);
    // The word's size at scale 1.
    QSizeF naturalSize() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    double m_fontSize;
    std::array<QColor, 3> m_colors;
    double m_colorPhase = 0;
    std::optional<double> m_shine;
    double m_scale = 1;
    mutable std::optional<QSizeF> m_natural;
    QPainterPath m_glyphs;
    // The glyphs' coverage at the scale drawn (device pixels), made when that
    // scale changes, and the frame tinted from it.
    QImage m_coverage;
    double m_coverageScale = 0;
    QImage m_frame;
    std::vector<QRgb> m_columns;
};

// The product word: plain white, and during its sweep a bulge of size and
// highlight colour travels across it while the whole word glows in rainbow
// tints. The highlight is the theme's ON colour unless one is set.
class AnimatedZelvaneWord : public QWidget {
    Q_OBJECT
public:
    AnimatedZelvaneWord(const QString &text, double fontSize, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    std::optional<double> shine() const { return m_shine; }
    void setShine(std::optional<double> shine);
    QColor highlightColor() const;
    void setHighlightColor(std::optional<QColor> color);
    void setScale(double scale);
    // The room the word takes at scale 1, whatever the sweep's position.
    QSizeF naturalSize() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The word's width at a sweep position, in pixels at scale 1.
    double naturalWidth(std::optional<double> shine) const;
    // Each character's outline and advance at scale 1: the font does not
    // change, so they are made once.
    struct Glyph {
        QPainterPath outline;
        double advance = 0;
    };
    const std::vector<Glyph> &glyphs() const;

    QString m_text;
    double m_fontSize;
    std::optional<double> m_shine;
    std::optional<QColor> m_highlight;
    double m_scale = 1;
    mutable std::optional<QSizeF> m_natural;
    mutable std::vector<Glyph> m_glyphs;
};

// "Simple. Fast. Zelvane." in one centred row, scaled down to fit its room.
// A click stops the animation where it stands; the next one lets it run on.
class AnimatedSlogan : public QWidget {
    Q_OBJECT
public:
    explicit AnimatedSlogan(double fontSize = 14, double gap = 8, QWidget *parent = nullptr);
    ~AnimatedSlogan() override;

    bool animating() const { return m_animating; }
    // Stops or resumes the animation, as a click does.
    void toggleAnimating();
    // The animation clock's value, 0..1.
    double clockValue() const;
    bool ticking() const { return m_tickTimer != nullptr; }

    AnimatedSloganWord *simpleWord() const { return m_words[0]; }
    AnimatedSloganWord *fastWord() const { return m_words[1]; }
    AnimatedZelvaneWord *zelvaneWord() const { return m_product; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int64_t elapsedMs() const;
    // The clock ticks while the slogan animates and can be seen.
    void updateTicking();
    void tick();
    void layoutWords();
    QSize naturalSize() const;

    double m_gap;
    std::array<AnimatedSloganWord *, 2> m_words{};
    AnimatedZelvaneWord *m_product = nullptr;
    bool m_animating = true;
    bool m_pressed = false;
    // Seen: shown in a window that shows (not minimised), not scrolled away.
    ZelvaneOnScreenWatch *m_onScreen = nullptr;
    // Clock time the cycle started at while running; time into the cycle
    // while stopped.
    int64_t m_startedAtMs = 0;
    int64_t m_stoppedAtMs = 0;
    std::unique_ptr<ClockTimer> m_tickTimer;
};
