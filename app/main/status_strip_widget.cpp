/*
 * Shows the main screen's status text on one elided row, coloured by its tone, and reports a
 * height of 0 while the text is empty. Both state signals lead to refresh, which compares the text
 * with the last one shown and touches the label, colour, tooltip and visibility only when they
 * differ. That stored copy also answers text() and stripHeight().
 */
#include "main/status_strip_widget.h"

#include "main_state/main_screen_state.h"
#include "main_state/status_line.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
constexpr int kHeight = 28;
const QColor kPlain(0xFF, 0xFF, 0xFF, 0xB3);
const QColor kWarning = QColor::fromRgba(0xFFFFAB40u);
const QColor kError = QColor::fromRgba(0xFFFF5252u);

QColor toneColor(ZelvaneStatusTone tone)
{
    switch (tone) {
    case ZelvaneStatusTone::error:
        return kError;
    case ZelvaneStatusTone::warning:
        return kWarning;
    case ZelvaneStatusTone::plain:
        break;
    }
    return kPlain;
}
} // namespace

StatusStrip::StatusStrip(MainScreenState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("mainStatusStrip"));
    // Promises Qt that paintEvent covers the whole widget, which its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    m_text = new ZelvaneText(QString(), {}, this);
    m_text->setObjectName(QStringLiteral("mainStatusText"));
    m_text->setComposite(true);
    m_text->setMaxLines(1);
    m_text->setOverflow(ZelvaneText::Overflow::Ellipsis);
    // Lets the layout squeeze the label below its text's width, so a long status does not force
    // the strip wider.
    m_text->setMinimumWidth(1);
    m_text->setTextFormat(Qt::PlainText);
    QFont font = m_text->font();
    font.setPixelSize(13);
    m_text->setFont(font);
    row->addWidget(m_text, 1);
    connect(&state.status, &MainScreenPart::changed, this, &StatusStrip::refresh);
    connect(&state, &MainScreenState::changed, this, &StatusStrip::refresh);
    refresh();
}

QString StatusStrip::text() const { return m_shown; }

int StatusStrip::stripHeight() const { return m_shown.isEmpty() ? 0 : kHeight; }

void StatusStrip::refresh()
{
    const QString text = m_state.status.statusText;
    if (text == m_shown)
        return;
    // The height only switches between 0 and 28, so one non-empty text replacing another needs no
    // new layout.
    const bool heightMoved = text.isEmpty() != m_shown.isEmpty();
    // Stored before updateGeometry, because stripHeight reads it.
    m_shown = text;
    m_text->setSourceText(text);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, toneColor(zelvaneStatusTone(text)));
    m_text->setPalette(palette);
    setToolTip(zelvanePlainToolTip(text));
    setAccessibleName(text);
    setVisible(!text.isEmpty());
    if (heightMoved)
        updateGeometry();
    update();
}

void StatusStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(0xFF111218u));
    painter.fillRect(QRect(0, 0, width(), 1), QColor(255, 255, 255, 31));
}
