#pragma once
// The shared page parts of the screens that act on one light or group: the
// wide action button, the title row with its close button, the colour orb,
// the rename and delete button styles and the pair of lamp action buttons.
// They hold no state of their own; every one is reachable with Tab and runs
// on Return, Enter and Space.
#include "widgets/text_color.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ZelvaneText;

// Material Icons glyphs of these parts.
namespace lamp_icons {
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t deleteForever = 0xe872;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t flash = 0xe3e7;
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t lightbulb = 0xe0f0;
} // namespace lamp_icons

// Draws one Material Icons glyph centred in `rect`.
class QPainter;
class QRectF;
void zelvaneDrawGlyph(QPainter &painter, const QRectF &rect, char16_t glyph, QColor color, int pixelSize);


// ---- Button styles -----------------------------------------------------------------

struct ZelvaneButtonStyle {
    QColor background;
    QColor text;
};
// A filled button in the ON colour with a text that reads on it.
ZelvaneButtonStyle zelvaneRenameButtonStyle();
// A filled button in 0xFFFF2D95 with a text that reads on it.
ZelvaneButtonStyle zelvaneDeleteButtonStyle();
inline constexpr QRgb kZelvaneDeleteColor = 0xFFFF2D95;
// The text colour of the dialogs' "ANNULER".
inline constexpr QRgb kZelvaneCancelTextColor = 0xFFFF1493;

// A painted button: filled in its style's background (rounded, 20 high at
// least), or a text button (transparent, text in the style's text colour).
// An optional glyph sits left of the label.
class ZelvaneStyledButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { filled, text };
    ZelvaneStyledButton(const QString &label, ZelvaneButtonStyle style, Kind kind = Kind::filled,
                        std::optional<char16_t> glyph = std::nullopt, QWidget *parent = nullptr);
    const QString &label() const { return m_label; }
    // Shows another label (a button whose label tells its state).
    void setLabel(const QString &label);
    // Off: the label is shown as written, never translated.
    void setTranslated(bool translated);
    ZelvaneButtonStyle buttonStyle() const { return m_style; }
    std::optional<char16_t> glyph() const { return m_glyph; }
    // Shows another label, style or glyph (a button whose action toggles).
    void setContent(const QString &label, ZelvaneButtonStyle style, std::optional<char16_t> glyph);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    QString m_label;
    QString m_shown;
    ZelvaneButtonStyle m_style;
    Kind m_kind;
    std::optional<char16_t> m_glyph;
    bool m_translated = true;
};

// ---- The wide action button -----------------------------------------------------------

struct ZelvaneDetailActionOptions {
    bool busy = false;
    QString key;
    std::optional<QColor> textColor;
    // Off: the label is shown as written, never translated.
    bool translated = true;
};

// A wide button framed and lit in the accent colour, the icon at its left
// and the label centred (one line, scaled down to fit). Without an action it
// is disabled: white at 30 % replaces the accent and there is no glow. While
// busy a small progress ring in the accent replaces the icon; busy does not
// disable it.
class ZelvaneDetailActionButton : public QAbstractButton {
    Q_OBJECT
public:
    ZelvaneDetailActionButton(QColor accent, char16_t icon, const QString &label, std::function<void()> action,
                              ZelvaneDetailActionOptions options = {}, QWidget *parent = nullptr);
    ~ZelvaneDetailActionButton() override;

    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    void setAction(std::function<void()> action);
    const QString &label() const { return m_label; }
    // The label's pixel size after fitting it to the width.
    int fittedLabelSize() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateSpinner();
    QColor m_accent;
    char16_t m_icon;
    QString m_label;
    QString m_shown;
    std::function<void()> m_action;
    bool m_busy;
    std::optional<QColor> m_textColor;
    bool m_translated = true;
    int m_spinnerStep = 0;
    int m_spinnerTimer = 0;

protected:
    void timerEvent(QTimerEvent *event) override;
};

ZelvaneDetailActionButton *zelvaneDetailActionButton(QColor accent, char16_t icon, const QString &label,
                                                     std::function<void()> action,
                                                     ZelvaneDetailActionOptions options = {},
                                                     QWidget *parent = nullptr);

// ---- The title row and its close button -------------------------------------------------

// A compact close glyph in 70 % white under the tooltip "Retour", named
// "local-close-button"; a press runs `onClose` (the screen closes its page
// without a result).
QAbstractButton *localCloseButton(QWidget *context, std::function<void()> onClose);

struct LocalPageTitleOptions {
    bool fitTitle = false;
    int fontSize = 20;
    QList<QWidget *> leadingActions;
    int sideWidth = 96;
    std::optional<QColor> titleColor;
    std::optional<int> trailingWidth;
};

// A row of three parts: a box `sideWidth` wide with the leading actions, the
// title centred on one line in the remaining width (cut with "…", or with
// `fitTitle` scaled down to fit and never cut), and a box `trailingWidth`
// wide (`sideWidth` when none) with the close button at its end. The title
// is named "localPageTitle".
QWidget *localPageTitleRow(QWidget *context, const QString &title, std::function<void()> onClose,
                           LocalPageTitleOptions options = {});

// A one-line text scaled down to fit its width, never cut.
class ZelvaneFitText;

// ---- The colour orb ----------------------------------------------------------------

// A large disc filled with a colour, glowing in it, an optional icon centred.
class ZelvaneColorOrb : public QWidget {
    Q_OBJECT
public:
    ZelvaneColorOrb(std::optional<char16_t> icon, QColor color, QWidget *parent = nullptr);
    void setColor(QColor color);
    QColor color() const { return m_color; }
    QSize sizeHint() const override { return {120, 120}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<char16_t> m_icon;
    QColor m_color;
};

QWidget *zelvaneCurrentColorOrb(std::optional<char16_t> icon, QColor color, QWidget *parent = nullptr);

// ---- The lamp action pair ----------------------------------------------------------------

// "RENOMMER" then "SUPPRIMER", of one width, centred in a row that wraps
// under itself when the width is short. The delete action comes first
// although its button comes second. Named "lampRenameButton" and
// "lampDeleteButton".
QWidget *zelvaneLampActionButtons(std::function<void()> deleteAction, std::function<void()> renameAction,
                                  QWidget *parent = nullptr);
