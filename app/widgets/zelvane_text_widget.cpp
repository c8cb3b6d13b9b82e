/*
 * Keeps French source texts beside the widgets that show them and derives the displayed text from
 * them. Labels and input decorations refresh when the published texts signal a new revision, while
 * tooltips are translated when set and again just before they appear. Text setters store their
 * value and then call rebuild() or apply(). A label with a line limit lays out and paints its own
 * text; otherwise QLabel does.
 */
#include "widgets/zelvane_text_widget.h"

#include "localization/published_texts.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

QString translatedShared(const std::optional<QString> &french)
{
    // An absent text gives a null string without a lookup.
    return french ? PublishedTexts::instance().text(*french, zelvaneSharedTextIds()) : QString();
}

void followTranslations(QObject *receiver, const std::function<void()> &refresh)
{
    // The receiver is the connection's context object, so the connection ends with it and the
    // callback cannot run on a destroyed widget.
    QObject::connect(&PublishedTexts::instance().revision(), &RevisionNotifier::changed, receiver, refresh);
}

} // namespace

QString zelvanePlainToolTip(const QString &text)
{
    // Qt tooltips detect markup by themselves. Text that looks like markup is escaped so that its
    // tags appear as typed; other text passes unchanged.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

// --- ZelvaneText -----------------------------------------------------------

ZelvaneText::ZelvaneText(const QString &sourceText, const QStringList &textIds, QWidget *parent)
    : QLabel(parent), m_sourceText(sourceText), m_textIds(textIds)
{
    setTextFormat(Qt::PlainText);
    followTranslations(this, [this] { rebuild(); });
    rebuild();
}

void ZelvaneText::setSourceText(const QString &sourceText)
{
    m_sourceText = sourceText;
    rebuild();
}

void ZelvaneText::setTextIds(const QStringList &textIds)
{
    m_textIds = textIds;
    rebuild();
}

void ZelvaneText::setComposite(bool composite)
{
    m_composite = composite;
    rebuild();
}

void ZelvaneText::setFirstCharacterOnly(bool firstOnly)
{
    m_firstCharacterOnly = firstOnly;
    rebuild();
}

void ZelvaneText::setMaxLines(int lines)
{
    // A negative count becomes 0, no limit. The text stays the same, so the new size and the
    // repaint have to be requested here.
    m_maxLines = std::max(0, lines);
    updateGeometry();
    update();
}

void ZelvaneText::setOverflow(Overflow overflow)
{
    m_overflow = overflow;
    updateGeometry();
    update();
}

void ZelvaneText::rebuild()
{
    setText(zelvaneTranslatedText(m_sourceText, m_textIds,
                                  {.composite = m_composite, .firstCharacterOnly = m_firstCharacterOnly}));
}

bool ZelvaneText::limitsLines() const
{
    // Decides whether this class paints instead of QLabel. An unwrapped label with an ellipsis
    // counts as limited even when maxLines is 0; a wrapped one needs a positive maxLines.
    return m_overflow != Overflow::Visible && (m_maxLines > 0 || (!wordWrap() && m_overflow == Overflow::Ellipsis));
}

// Without wrapping the limit is one line, whatever maxLines says. When limitsLines() is true the
// result is at least 1.
int ZelvaneText::lineLimit() const { return wordWrap() ? m_maxLines : 1; }

int ZelvaneText::cappedHeight(int height) const
{
    if (!limitsLines() || lineLimit() <= 0)
        return height;
    const QMargins margins = contentsMargins();
    // With a line spacing of 18, a limit of 2 and no margins, a height of 72 becomes 36, while one
    // of 18 stays.
    const int lines = fontMetrics().lineSpacing() * lineLimit() + 2 * margin() + margins.top() + margins.bottom();
    return std::min(height, lines);
}

QSize ZelvaneText::sizeHint() const
{
    QSize size = QLabel::sizeHint();
    size.setHeight(cappedHeight(size.height()));
    return size;
}

QSize ZelvaneText::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    // Lets a layout squeeze a one-line label down to about two ellipses, where QLabel would ask
    // for the width of its text.
    if (limitsLines() && m_overflow == Overflow::Ellipsis && !wordWrap())
        size.setWidth(std::min(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) * 2));
    size.setHeight(cappedHeight(size.height()));
    return size;
}

int ZelvaneText::heightForWidth(int width) const { return cappedHeight(QLabel::heightForWidth(width)); }

void ZelvaneText::paintEvent(QPaintEvent *event)
{
    if (!limitsLines() || text().isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int limit = lineLimit();
    const QFontMetrics metrics = fontMetrics();
    QString shown = text();
    // An unwrapped label shows one line, so text after a line break stays on it.
    if (!wordWrap())
        shown.replace(u'\n', u' ');

    // Lay the text out line by line, up to the limit.
    QTextLayout layout(shown, font());
    QTextOption option;
    option.setWrapMode(wordWrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    QStringList lines;
    qsizetype lastStart = 0;
    bool cut = false;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how much text the line takes, so it must be set before the start and
        // length are read.
        line.setLineWidth(area.width());
        // A valid line beyond the limit only proves that text is left over; it is not kept.
        if (lines.size() == limit) {
            cut = true;
            break;
        }
        lastStart = line.textStart();
        lines.append(shown.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    // An unwrapped text can be too wide without ever producing a second line, so the width is
    // checked as well.
    if (!lines.isEmpty() && metrics.horizontalAdvance(lines.last()) > area.width())
        cut = true;
    if (cut && m_overflow == Overflow::Ellipsis && !lines.isEmpty()) {
        // The last line is rebuilt from all the remaining text. elidedText() adds an ellipsis only
        // to text that is too wide, and the wrapped line alone would usually fit.
        QString rest = shown.mid(lastStart);
        rest.replace(u'\n', u' ');
        lines.last() = metrics.elidedText(rest, Qt::ElideRight, area.width());
    }

    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.setClipRect(area);
    const int lineHeight = metrics.lineSpacing();
    const int total = lineHeight * int(lines.size());
    int y = area.top();
    // In an area 50 high, two lines of 18 start 7 down. The offset never goes below 0, so text
    // that is too tall keeps its first line visible.
    if (alignment() & Qt::AlignVCenter)
        y += std::max(0, (area.height() - total) / 2);
    else if (alignment() & Qt::AlignBottom)
        y += std::max(0, area.height() - total);
    // The vertical alignment is already in y, so only the horizontal part is passed on.
    const int horizontal = int(alignment() & Qt::AlignHorizontal_Mask);
    for (const QString &line : std::as_const(lines)) {
        painter.drawText(QRect(area.left(), y, area.width(), lineHeight), horizontal | Qt::AlignVCenter,
                         line.endsWith(u'\n') ? line.chopped(1) : line);
        y += lineHeight;
    }
}

// --- ZelvaneTooltip --------------------------------------------------------

ZelvaneTooltip::ZelvaneTooltip(QWidget *target, const std::optional<QString> &message)
    : QObject(target), m_target(target), m_message(message)
{
    // The target is also this object's parent, so the filter is deleted with the widget it
    // watches.
    target->installEventFilter(this);
    apply();
}

void ZelvaneTooltip::setMessage(const std::optional<QString> &message)
{
    m_message = message;
    apply();
}

QString ZelvaneTooltip::shownText() const { return translatedShared(m_message); }

void ZelvaneTooltip::apply()
{
    if (m_target)
        m_target->setToolTip(m_message ? zelvanePlainToolTip(shownText()) : QString());
}

bool ZelvaneTooltip::eventFilter(QObject *watched, QEvent *event)
{
    // Translated when Qt reads it, so it shows the language in force.
    if (watched == m_target && event->type() == QEvent::ToolTip)
        apply();
    // The event is not consumed: the target handles it next and reads the tooltip just set.
    return QObject::eventFilter(watched, event);
}

// --- ZelvaneIconButton -----------------------------------------------------

ZelvaneIconButton::ZelvaneIconButton(const std::optional<QString> &tooltip, QWidget *parent)
    : QToolButton(parent), m_tooltip(new ZelvaneTooltip(this, tooltip))
{
    setAutoRaise(true);
}

// --- ZelvaneInputDecoration ------------------------------------------------

ZelvaneInputDecoration::ZelvaneInputDecoration(QWidget *editor, QWidget *parent)
    : QWidget(parent), m_editor(editor), m_label(new QLabel(this)), m_error(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setObjectName(QStringLiteral("inputLabel"));
    m_label->hide();
    m_error->setTextFormat(Qt::PlainText);
    m_error->setObjectName(QStringLiteral("inputError"));
    m_error->setWordWrap(true);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, QColor(0xFF, 0x52, 0x52));
    m_error->setPalette(errorPalette);
    m_error->hide();
    layout->addWidget(m_label);
    // The layout makes this widget the editor's parent, so the editor is destroyed with the
    // decoration.
    layout->addWidget(editor);
    layout->addWidget(m_error);
    // apply() is not called yet, so a placeholder the editor already has stays until a hint or
    // error is set or a revision arrives.
    followTranslations(this, [this] { apply(); });
}

void ZelvaneInputDecoration::setLabelText(const QString &label)
{
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
}

void ZelvaneInputDecoration::setHintText(const std::optional<QString> &hint)
{
    m_hint = hint;
    apply();
}

void ZelvaneInputDecoration::setErrorText(const std::optional<QString> &error)
{
    m_errorText = error;
    apply();
}

QString ZelvaneInputDecoration::shownHint() const { return translatedShared(m_hint); }
QString ZelvaneInputDecoration::shownError() const { return translatedShared(m_errorText); }

void ZelvaneInputDecoration::apply()
{
    const QString hint = shownHint();
    // The supported editors share no placeholder interface, so each type is tried in turn. An
    // editor of another type gets no hint.
    if (auto *line = qobject_cast<QLineEdit *>(m_editor))
        line->setPlaceholderText(hint);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(m_editor))
        plain->setPlaceholderText(hint);
    else if (auto *rich = qobject_cast<QTextEdit *>(m_editor))
        rich->setPlaceholderText(hint);
    else if (auto *combo = qobject_cast<QComboBox *>(m_editor))
        combo->setPlaceholderText(hint);
    m_error->setText(shownError());
    // Visibility follows whether an error is present, not its text: a present but empty error
    // still shows its label.
    m_error->setVisible(m_errorText.has_value());
}
