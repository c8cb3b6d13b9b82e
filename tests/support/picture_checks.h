#pragma once
// What a user notices at first sight in a picture of a window: the parts the
// frame must show are there and shown, no one-line text is cut short, and
// the picture is not blank. Screen tests that save a picture check the same
// frame with these. (Header only: the screen suites alone link the widgets.)
#include "widgets/zelvane_text_widget.h"

#include <QDir>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QRegion>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

// Each name is carried by a widget of `window` that is shown and at least
// partly in sight: inside the window and not scrolled or clipped away by the
// widgets that hold it.
inline void expectShown(QWidget *window, const QStringList &names)
{
    for (const QString &name : names) {
        const QList<QWidget *> found = window->findChildren<QWidget *>(name);
        const bool shown = std::any_of(found.begin(), found.end(), [window](QWidget *widget) {
            const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
            return widget->isVisibleTo(window) && !widget->visibleRegion().isEmpty()
                && window->rect().intersects(inWindow);
        });
        EXPECT_TRUE(shown) << name.toStdString() << (found.isEmpty() ? " is missing" : " is not shown in the window");
    }
}

// Every shown label that keeps its text on its lines (no word wrap) is wide
// enough for its widest line. A label that elides on purpose shows the "…"
// in a text that fits, or is a ZelvaneText that ends with an ellipsis.
inline void expectNoTextCut(QWidget *window)
{
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(window) || label->text().isEmpty() || label->wordWrap())
            continue;
        if (auto *text = qobject_cast<ZelvaneText *>(label); text && text->overflow() == ZelvaneText::Overflow::Ellipsis)
            continue;
        const QFontMetrics metrics(label->font());
        int widest = 0;
        for (const QString &line : label->text().split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const int room = label->contentsRect().width() - 2 * label->margin();
        EXPECT_LE(widest, room) << "cut: \"" << label->text().toStdString() << "\" ("
                                << label->objectName().toStdString() << ", " << widest << " px in " << room << ")";
    }
}

// More than one flat colour: at least 1 % of the pixels differ from the most
// common one.
inline void expectNotBlank(const QImage &image)
{
    ASSERT_FALSE(image.isNull());
    QHash<QRgb, int> counts;
    int samples = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2, ++samples)
            ++counts[image.pixel(x, y)];
    int commonest = 0;
    for (int count : counts)
        commonest = std::max(commonest, count);
    EXPECT_GE(samples - commonest, samples / 100) << "a blank picture";
}

// The window's one style sheet styles all it holds: no widget below `window`
// (its dialogs too) carries a sheet of its own. Setting a sheet on a widget
// styles it and every widget below it again; a refresh that does so polishes
// again each time.
inline void expectOnlyTheWindowStyled(QWidget *window)
{
    for (QWidget *widget : window->findChildren<QWidget *>())
        EXPECT_TRUE(widget->styleSheet().isEmpty())
            << widget->metaObject()->className() << " \"" << widget->objectName().toStdString()
            << "\" has a style sheet of its own: " << widget->styleSheet().left(80).toStdString();
}

// The three checks on a frame of `window`; returns the picture.
inline QImage expectPicture(QWidget *window, const QStringList &names)
{
    const QImage image = window->grab().toImage();
    expectNotBlank(image);
    expectShown(window, names);
    expectNoTextCut(window);
    return image;
}

// Where the screen suites save their pictures: $ZELVANE_SHOTS_DIR, else
// "test-output" in the current folder (made when missing).
inline QString zelvanePictureDir()
{
    const QString dir = qEnvironmentVariableIsSet("ZELVANE_SHOTS_DIR") ? qEnvironmentVariable("ZELVANE_SHOTS_DIR")
                                                                       : QDir::current().filePath(QStringLiteral("test-output"));
    QDir().mkpath(dir);
    return dir;
}
