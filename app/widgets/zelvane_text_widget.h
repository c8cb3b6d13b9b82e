#pragma once
// Display elements for the program's French texts: each carries its French
// text and its text ids and shows the published translation in the chosen
// language (localization/published_texts.h). Texts are always shown as
// plain text: a translation or an assembled text never becomes markup.
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <optional>

// A label bound to the translations: rebuilt whenever a publication is
// accepted or a language is chosen.
class ZelvaneText : public QLabel {
    Q_OBJECT
public:
    enum class Overflow { Clip, Ellipsis, Visible };

    explicit ZelvaneText(const QString &sourceText = {}, const QStringList &textIds = {}, QWidget *parent = nullptr);

    const QString &sourceText() const { return m_sourceText; }
    void setSourceText(const QString &sourceText);
    const QStringList &textIds() const { return m_textIds; }
    void setTextIds(const QStringList &textIds);
    // Translate piece by piece (status lines, messages built from pieces).
    bool composite() const { return m_composite; }
    void setComposite(bool composite);
    // Show only the first user-perceived character (weekday initials).
    bool firstCharacterOnly() const { return m_firstCharacterOnly; }
    void setFirstCharacterOnly(bool firstOnly);
    // At most this many lines (0: no limit); what does not fit is cut or
    // ends with an ellipsis, as `overflow` says.
    int maxLines() const { return m_maxLines; }
    void setMaxLines(int lines);
    Overflow overflow() const { return m_overflow; }
    void setOverflow(Overflow overflow);

    // Recomputes the shown text.
    void rebuild();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool limitsLines() const;
    int lineLimit() const;
    int cappedHeight(int height) const;

    QString m_sourceText;
    QStringList m_textIds;
    bool m_composite = false;
    bool m_firstCharacterOnly = false;
    int m_maxLines = 0;
    Overflow m_overflow = Overflow::Clip;
};

// A widget's tooltip given in French and translated each time it is shown
// (with the shared id list). An absent message leaves no tooltip.
class ZelvaneTooltip : public QObject {
    Q_OBJECT
public:
    ZelvaneTooltip(QWidget *target, const std::optional<QString> &message);

    const std::optional<QString> &message() const { return m_message; }
    void setMessage(const std::optional<QString> &message);
    // The tooltip as it would show now.
    QString shownText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    QPointer<QWidget> m_target;
    std::optional<QString> m_message;
};

// A tool button whose tooltip is a translated French text.
class ZelvaneIconButton : public QToolButton {
    Q_OBJECT
public:
    explicit ZelvaneIconButton(const std::optional<QString> &tooltip = std::nullopt, QWidget *parent = nullptr);
    void setFrenchToolTip(const std::optional<QString> &tooltip) { m_tooltip->setMessage(tooltip); }
    const std::optional<QString> &frenchToolTip() const { return m_tooltip->message(); }

private:
    ZelvaneTooltip *m_tooltip;
};

// Decoration around an input: a label shown as given, the hint (the
// editor's placeholder) and the error text under it, both translated.
// Absent hint or error texts show nothing.
class ZelvaneInputDecoration : public QWidget {
    Q_OBJECT
public:
    explicit ZelvaneInputDecoration(QWidget *editor, QWidget *parent = nullptr);

    QWidget *editor() const { return m_editor; }
    void setLabelText(const QString &label);
    void setHintText(const std::optional<QString> &hint);
    void setErrorText(const std::optional<QString> &error);
    QString shownHint() const;
    QString shownError() const;

private:
    void apply();
    QWidget *m_editor;
    QLabel *m_label;
    QLabel *m_error;
    std::optional<QString> m_hint;
    std::optional<QString> m_errorText;
};

// A tooltip text that Qt shows literally, markup or not.
QString zelvanePlainToolTip(const QString &text);
