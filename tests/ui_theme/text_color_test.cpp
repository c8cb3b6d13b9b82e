// Text colours set through the palette below the window's style sheet: a
// colour changed by a refresh stays when the window is styled again (a
// theme change, a page moved to another frame), on screen as well.
#include "main/app_theme.h"
#include "main/home_controls_widget.h"
#include "main/material_icons.h"
#include "support/zelvane_test.h"
#include "widgets/zelvane_text_widget.h"

#include <QApplication>
#include <functional>
#include <QImage>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Each channel must be within 40 on its own. For the red used below, that means red above 215 and
// green and blue below 72, which no grey or white pixel meets.
int pixelsNear(const QImage &image, QColor color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) < 40 && std::abs(c.green() - color.green()) < 40
                && std::abs(c.blue() - color.blue()) < 40)
                ++count;
        }
    return count;
}

TEST(TextColor, ARefreshedColourOutlivesARestyle)
{
    zelvaneInstallAppFonts();
    const ZelvaneTheme theme = zelvaneAppTheme();
    QWidget window;
    // Palette and sheet are both set on the window, so the card's own colour has to hold against
    // what it inherits from them.
    window.setPalette(theme.palette);
    window.setStyleSheet(theme.styleSheet);
    window.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&window);
    auto *card = new HomeMenuCard(material_icons::lightbulb, QStringLiteral("LIGHTS / GROUPES"));
    layout->addWidget(card);
    card->setSubtitle(QStringLiteral("2 lumière(s)"));
    window.resize(360, 120);
    window.show();
    QApplication::processEvents();

    const QColor red(0xFF, 0x20, 0x20);
    card->setColors(Qt::black, red, 1.0);
    QApplication::processEvents();
    // The colour must have arrived before any restyle, or the loop below would test nothing.
    ASSERT_EQ(card->titleText()->palette().color(QPalette::WindowText), red);

    struct Restyle {
        const char *what;
        std::function<void()> run;
    };
    // Being declared after the window, this frame is destroyed before it. The last restyle takes
    // the card out again, so the frame does not delete it.
    QWidget otherFrame(&window);
    otherFrame.setStyleSheet(QStringLiteral("QWidget#none { }"));
    // The order matters, since the third step undoes the second. The added space changes the
    // sheet's text but none of its rules. setParent hides the card, hence the show after it.
    const Restyle restyles[] = {
        {"window sheet set again", [&] { window.setStyleSheet(theme.styleSheet + QStringLiteral(" ")); }},
        {"moved to another frame", [&] { card->setParent(&otherFrame); card->show(); }},
        {"moved back", [&] { layout->addWidget(card); }},
    };
    for (const Restyle &restyle : restyles) {
        restyle.run();
        QApplication::processEvents();
        EXPECT_EQ(card->titleText()->palette().color(QPalette::WindowText), red) << restyle.what;
        // The palette can be right while the sheet still decides what is painted, so the pixels
        // are counted too.
        EXPECT_GT(pixelsNear(card->titleText()->grab().toImage(), red), 20) << restyle.what;
    }

    // A second refresh to another colour holds the same way.
    card->setColors(Qt::black, Qt::white, 1.0);
    window.setStyleSheet(theme.styleSheet);
    QApplication::processEvents();
    EXPECT_EQ(card->titleText()->palette().color(QPalette::WindowText), QColor(Qt::white));
    // None of the old red may remain once the title has turned white.
    EXPECT_EQ(pixelsNear(card->titleText()->grab().toImage(), red), 0);
}

} // namespace
