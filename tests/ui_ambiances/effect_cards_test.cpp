// The effect cards on a main screen set up against the fake bridge: what
// they show idle and running, their buttons and chips driving the effects,
// and pictures at a wide and a narrow width.
#include "ambiance_screens/effect_cards_widget.h"
#include "ambiances/ambiance_support.h"
#include "main/app_theme.h"
#include "support/picture_checks.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_panel.h"

#include <QAbstractButton>
#include <QDir>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

namespace {

QString shotsDir() { return ambianceShotsDir(); }

// Each test builds its own page on the fixture's `state`. The page is a local of the test body, so
// its widgets are destroyed before TearDown runs.
class EffectCardsTest : public AmbianceBridgeTest {
protected:
    // The fonts go in before any page is built, so the text is measured and drawn with them in
    // every picture. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        AmbianceBridgeTest::SetUp();
        ASSERT_TRUE(zelvaneInstallAppFonts());
    }
    // The cards on a dark page of `width`, all three unfolded one below the
    // other (each card alone, as the column shows the open one).
    std::unique_ptr<ZelvanePanel> page(int width)
    {
        // The host is the Qt parent of the layout and of the three cards, so releasing the
        // returned pointer deletes them all. Dropping it early would leave the widget pointers a
        // test has looked up dangling.
        auto host = std::make_unique<ZelvanePanel>(QColor(0xFF0B0C10));
        auto *column = new QVBoxLayout(host.get());
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(14);
        column->addWidget(new MagicZoneControlsCard(*state, host.get()));
        column->addWidget(new MagicHueOneControlsCard(*state, host.get()));
        column->addWidget(new MultiMagicOneControlsCard(*state, host.get()));
        // The stretch takes the spare height, which keeps the cards packed at the top of the tall
        // host.
        column->addStretch(1);
        host->resize(width, 1300);
        host->show();
        processPendingEvents();
        return host;
    }
    // Gives null when no child has that name and type, so a misspelled name crashes at the callers
    // that use the result without an assertion.
    template <typename T> T *find(QWidget *root, const char *name) { return root->findChild<T *>(q(name)); }
    // Asks each card to reread what it shows, then drains the event queue. Tests call it after an
    // effect starts or stops and before they read labels or take pictures.
    void refreshAll(QWidget *root)
    {
        for (auto *card : root->findChildren<MagicZoneControlsCard *>())
            card->refresh();
        for (auto *card : root->findChildren<MagicHueOneControlsCard *>())
            card->refresh();
        for (auto *card : root->findChildren<MultiMagicOneControlsCard *>())
            card->refresh();
        processPendingEvents();
    }
};

// The steps build on each other: the two groups picked by the chips stay selected and are what the
// multi effect runs on later, and that effect is left running so the next one has something to
// replace.
TEST_F(EffectCardsTest, TheCardsStartTuneAndStopTheEffects)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    auto host = page(600);
    auto *magicButton = find<ZelvaneStyledButton>(host.get(), "magicZoneToggleButton");
    ASSERT_TRUE(magicButton);
    EXPECT_EQ(magicButton->label(), q("DÉMARRER MAGIC ZONE"));
    EXPECT_TRUE(magicButton->isEnabled());
    auto *line = find<QLabel>(host.get(), "magicZoneBrightnessLine");
    // The level shows in two places, this line and the slider's own value label; both must read
    // 80% on a fresh page.
    EXPECT_EQ(line->toolTip(), q("80% · ALL LIGHTS"));
    EXPECT_EQ(find<EffectSliderRow>(host.get(), "magicZoneBrightnessSlider")->findChild<QLabel *>(q("effectSliderValue"))->text(),
              q("80%"));

    // ZADAZ AZIVA DIV needs two groups with lamps: the chips select them.
    auto *multiButton = find<ZelvaneStyledButton>(host.get(), "multiMagicOneToggleButton");
    // The button is checked at zero, one and two selected groups; only the second chip may enable
    // it.
    EXPECT_FALSE(multiButton->isEnabled());
    find<QAbstractButton>(host.get(), "multiMagicOneChip:Salon")->click();
    processPendingEvents();
    EXPECT_FALSE(multiButton->isEnabled()) << "one group";
    find<QAbstractButton>(host.get(), "multiMagicOneChip:Bureau")->click();
    processPendingEvents();
    EXPECT_TRUE(multiButton->isEnabled());
    EXPECT_TRUE(find<QWidget>(host.get(), "multiMagicOneZoneCard:Bureau"));
    const QImage idle = expectPicture(host.get(), {q("magicZoneToggleButton"), q("multiMagicOneZoneCard:Salon")});
    EXPECT_TRUE(idle.save(QDir(shotsDir()).filePath(q("effect_cards_idle_600.png"))));

    magicButton->click();
    refreshAll(host.get());
    ASSERT_TRUE(zelvaneMagicZone().isRunning());
    EXPECT_EQ(magicButton->label(), q("STOP MAGIC ZONE"));
    EXPECT_TRUE(posted().contains(q("info: MAGIC ZONE activé sur ALL LIGHTS")));
    EXPECT_TRUE(expectPicture(host.get(), {q("magicZoneToggleButton")})
                    .save(QDir(shotsDir()).filePath(q("effect_cards_magic_zone_running_600.png"))));
    // The same button stops what it started, so its label must go back to the starting text.
    magicButton->click();
    refreshAll(host.get());
    EXPECT_FALSE(zelvaneMagicZone().isRunning());
    EXPECT_EQ(magicButton->label(), q("DÉMARRER MAGIC ZONE"));

    multiButton->click();
    refreshAll(host.get());
    ASSERT_TRUE(zelvaneMagicZone().isMultiHueOneRunning());
    EXPECT_EQ(multiButton->label(), q("STOP ZADAZ AZIVA DIV"));
    EXPECT_TRUE(expectPicture(host.get(), {q("multiMagicOneToggleButton")})
                    .save(QDir(shotsDir()).filePath(q("effect_cards_multi_running_600.png"))));

    auto *hueOneButton = find<ZelvaneStyledButton>(host.get(), "magicHueOneToggleButton");
    // Pressed while the multi effect still runs and without stopping it first. The multi button's
    // return to its start label shows that the new effect replaced the old one.
    hueOneButton->click();
    refreshAll(host.get());
    ASSERT_TRUE(zelvaneMagicZone().isHueOneRunning()) << "one effect at a time";
    EXPECT_EQ(hueOneButton->label(), q("STOP VOVIR ARU VID"));
    EXPECT_EQ(multiButton->label(), q("DÉMARRER ZADAZ AZIVA DIV"));

    // The narrow frame: nothing cut, nothing wider than the window.
    host->resize(400, 1500);
    processPendingEvents();
    refreshAll(host.get());
    EXPECT_TRUE(expectPicture(host.get(), {q("magicHueOneToggleButton"), q("multiMagicOneZoneCard:Bureau")})
                    .save(QDir(shotsDir()).filePath(q("effect_cards_running_400.png"))));
    // With 16 px margins on both sides, a 400 px host leaves 368 px for a card; a card that
    // refused to shrink would exceed the host's width.
    EXPECT_LE(host->findChild<QWidget *>(q("multiMagicOneControlsCard"))->width(), 400);
}

TEST_F(EffectCardsTest, SlidersStoreOnReleaseAndLabelsFollow)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    auto host = page(600);
    auto *row = find<EffectSliderRow>(host.get(), "magicHueOneColorSlider");
    ASSERT_TRUE(row);
    EffectSlider *slider = row->slider();
    slider->setFocus();
    slider->setValue(slider->maximum());
    slider->triggerAction(QAbstractSlider::SliderMove);
    // Setting the value from code is not a drag, so the move and release signals are emitted by
    // hand. The release matters here because the stored value is checked below.
    Q_EMIT slider->sliderMoved(slider->maximum());
    Q_EMIT slider->sliderReleased();
    refreshAll(host.get());
    EXPECT_EQ(row->label(), q("360°"));
    // The right end is stored as the fraction 1.0, which the label shows as 1.0 × 360 = 360°.
    EXPECT_EQ(hueGetDouble(q("zelvane_magic_hue_one_color_v1")), 1.0);

    find<QAbstractButton>(host.get(), "multiMagicOneChip:Salon")->click();
    processPendingEvents();
    // Looked up after the chip click, since the click is what brings up the group's card.
    auto *zone = host->findChild<QWidget *>(q("multiMagicOneZoneCard:Salon"));
    ASSERT_TRUE(zone);
    // The slider's name does not include the group, so the search starts from the Salon card and
    // not from the page.
    auto *zoneColor = zone->findChild<EffectSliderRow *>(q("zoneColorSlider"));
    // Only a move is sent, with no release: the label has to follow during the drag.
    Q_EMIT zoneColor->slider()->sliderMoved(zoneColor->slider()->maximum());
    refreshAll(host.get());
    EXPECT_EQ(zoneColor->label(), q("0°")) << "a zone at the right end is back at 0°";
}

} // namespace

namespace {

// Unlike the other tests, this one uses the column that holds the tiles and decides which card is
// unfolded.
TEST_F(EffectCardsTest, TheEffectAmbiancesUnfoldOneCardAtATime)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    auto host = std::make_unique<ZelvanePanel>(QColor(0xFF0B0C10));
    auto *column = new QVBoxLayout(host.get());
    auto *cards = new EffectAmbianceCards(*state, host.get());
    column->addWidget(cards);
    column->addStretch(1);
    host->resize(600, 1100);
    host->show();
    processPendingEvents();
    EXPECT_FALSE(cards->magicZoneCard()->isVisible());
    auto *hueOneTile = find<QAbstractButton>(host.get(), "effectTileMagicHueOne");
    hueOneTile->setFocus();
    QTest::keyClick(hueOneTile, Qt::Key_Return);
    // The key press is given up to two seconds to take effect, while the clicks below are checked
    // after a single pass of events.
    EXPECT_TRUE(waitUntil([&] { return cards->magicHueOneCard()->isVisible(); }, 2000)) << "Return runs a tile";
    // The other card is still open at this point, so this one click must both unfold its own card
    // and fold that one.
    find<QAbstractButton>(host.get(), "effectTileMagicZone")->click();
    processPendingEvents();
    EXPECT_TRUE(cards->magicZoneCard()->isVisible());
    EXPECT_FALSE(cards->magicHueOneCard()->isVisible()) << "at most one card open";
    // The open card is also recorded in the shared model, not just in the widget's visibility.
    EXPECT_TRUE(ops().model.magicZoneControlsOpen);
    EXPECT_TRUE(expectPicture(host.get(), {q("effectTileMultiMagicOne"), q("magicZoneToggleButton")})
                    .save(QDir(shotsDir()).filePath(q("effect_ambiances_column_600.png"))));
    find<QAbstractButton>(host.get(), "effectTileMagicZone")->click();
    processPendingEvents();
    EXPECT_FALSE(cards->magicZoneCard()->isVisible()) << "a second tap folds it";
}

} // namespace
