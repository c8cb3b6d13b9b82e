#pragma once
// The colour picker of one light, pushed full screen: the wheel (colour
// lights) or the white disc (white-only lights), the warmth, the intensity,
// the palette, blink, rename and delete. It closes with the colour the lamp
// took, with "deleted", or without a result. What it does lives in
// `ColorPickerScreenState` (lights/color_picker_state.h); this is its view.
#include "lights/color_picker_state.h"
#include "main/screen_shell.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class ThinHueSlider;
class QLabel;
class ZelvaneText;
class ClockTimer;

// The wheel: a disc painted with the hue turning clockwise from 3 o'clock.
// A press and every drag report the position to the state; the release, the
// end or the cancel of the gesture send the final colour (also for a
// gesture that started outside the disc). With the focus, the arrows turn
// the hue (Left/Right) and the saturation (Up/Down); releasing the key sends.
class ColorWheelWidget : public QWidget {
    Q_OBJECT
public:
    explicit ColorWheelWidget(ColorPickerScreenState &state, QWidget *parent = nullptr);
    void setDiameter(int diameter);
    int diameter() const { return m_diameter; }
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void endGesture();
    ColorPickerScreenState &m_state;
    int m_diameter = 230;
    bool m_dragging = false;
    bool m_keyGesture = false;
};

// A round colour swatch: the preview, the confirm disc (with its check
// mark), a palette colour or the "+".
class ColorDiscButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Mark { none, check, plus };
    ColorDiscButton(int diameter, QColor color, Mark mark, QWidget *parent = nullptr);
    void setColor(QColor color);
    QColor color() const { return m_color; }
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    int m_diameter;
    QColor m_color;
    Mark m_mark;
};

class ColorPickerScreen : public QWidget {
    Q_OBJECT
public:
    // `onResult` hears once what the screen closes with.
    ColorPickerScreen(ZelvaneLightScreenArguments arguments,
                      std::function<void(const ZelvaneLightScreenResult &)> onResult = {}, QWidget *parent = nullptr);
    ~ColorPickerScreen() override;

    ColorPickerScreenState &state() { return *m_state; }
    // The message bar's text ("" when none is shown).
    QString shownMessage() const;

    // The rename flow: the dialog, then the state's rename.
    QCoro::Task<> renameFlow();
    // The confirm disc: closes with the colour once the lamp took it; stays
    // with the error otherwise.
    QCoro::Task<> confirmAndClose();
    // The settings button: "Actions lampe".
    QCoro::Task<> showSelectedLightActions();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    void refresh();
    void showHueError(const QString &text);
    void closeWith(const ZelvaneLightScreenResult &result);
    bool stillShown() const;

    std::unique_ptr<ColorPickerScreenState> m_state;
    std::function<void(const ZelvaneLightScreenResult &)> m_onResult;
    bool m_closing = false;

    ZelvaneText *m_title = nullptr;
    QWidget *m_wheelRow = nullptr;
    ColorDiscButton *m_preview = nullptr;
    ColorWheelWidget *m_wheel = nullptr;
    ColorDiscButton *m_confirm = nullptr;
    ColorDiscButton *m_whiteDisc = nullptr;
    ThinHueSlider *m_warmthSlider = nullptr;
    ZelvaneText *m_intensityText = nullptr;
    ThinHueSlider *m_intensitySlider = nullptr;
    class ZelvaneFootMessage *m_message = nullptr;
};

// The arguments of a picker opened from the main screen's lights: the
// main screen's rename, and its delete asking first with the delete dialog
// over `dialogParent`.
ZelvaneLightScreenArguments zelvaneColorPickerArgumentsFromMain(MainScreenState &state, LightItemPtr light,
                                                                QWidget *dialogParent);
