#pragma once
// The full-width action button of the account screens: a dark violet ground
// under a soft violet glow, a violet outline and a light that runs round the
// outline once per period. The light turns on the program's clock, at most
// 30 steps a second, only while the button is shown and the platform allows
// animations (also while the button is disabled). Without an action the
// button is disabled.
#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class ClockTimer;

class ZelvaneNeonAction : public QAbstractButton {
    Q_OBJECT
public:
    // `phase`: where the light starts on the outline (0..1 of a turn);
    // `periodMs`: the time of one turn.
    ZelvaneNeonAction(char16_t icon, const QString &label, double phase, int periodMs, QWidget *parent = nullptr);
    ~ZelvaneNeonAction() override;

    // The action a press runs; an empty one disables the button.
    void setOnPressed(std::function<void()> onPressed);
    bool hasAction() const { return bool(m_onPressed); }

    const QString &label() const { return m_label; }
    char16_t icon() const { return m_icon; }
    double phase() const { return m_phase; }
    int periodMs() const { return m_periodMs; }
    // The light's position on the outline, 0..1 of a turn.
    double motion() const;
    // Whether the light is turning now.
    bool moving() const { return m_ticker != nullptr; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The button's ground, outline and glow.
    static constexpr QRgb kGround = 0xFF35105C;
    static constexpr QRgb kDisabledGround = 0xFF241A30;
    static constexpr QRgb kOutline = 0xFFAC52FA;
    static constexpr QRgb kGlow = 0xFF9C27FF;
    // Room kept around the button for its glow.
    static constexpr int kGlowMargin = 10;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    // Starts or stops the light as the button's surroundings allow.
    void updateMotion();

    char16_t m_icon;
    QString m_label;
    QString m_shown;
    double m_phase;
    int m_periodMs;
    std::function<void()> m_onPressed;
    // The light's position when it last stopped, and the clock's time when
    // it last started.
    double m_restingMotion;
    int64_t m_startedAtMs = 0;
    std::unique_ptr<ClockTimer> m_ticker;
};

// Whether the platform lets the program animate (its reduced-motion or UI
// effects setting).
bool zelvaneAnimationsAllowed();
// Replaces the platform's answer (tests; an empty reader restores it).
void zelvaneSetAnimationsAllowedReader(std::function<bool()> reader);
