// The disco's "MODE & FAVORIS" block through the program's window against
// the fake bridge and the manual clock: a mode tile during a show, a
// favourite card that the running show follows, the rename through its
// dialog, one fold-out open at a time, a beat that repaints only the live
// tile, the keyboard, long names, and pictures.
#include "disco/disco_background_widget.h"
#include "disco/disco_modes_values.h"
#include "disco/disco_modes_widget.h"
#include "disco/disco_page.h"
#include "store/preferences.h"
#include "support/disco_window_fixture.h"
#include "widgets/zelvane_text_widget.h"

#include <QDialog>
#include <QLineEdit>
#include <QPainter>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// It holds no quote or backslash, so the rename test can look for it inside the stored JSON
// exactly as typed.
const QString kLongName = q("Soirée <b>très</b> longue à 32 c"); // 32 characters, markup shown as is

// Takes the values by name, leaving the unnamed fields at their defaults. Callers keep the
// pointer, because the tests compare the active favourite by identity with the object they made.
DiscoFavoritePtr favourite(DiscoFavorite values)
{
    return std::make_shared<DiscoFavorite>(std::move(values));
}

// The finders search by object name at each call, so they follow the window that is open now. A
// pointer kept in a local is good only until app.reset().
class DiscoModesTest : public DiscoWindowTest {
protected:
    DiscoModesFavoritesSection *section() const { return find<DiscoModesFavoritesSection>(q("discoModesFavoritesSection")); }
    DiscoModeChoiceTile *tile(const char *mode) const { return find<DiscoModeChoiceTile>(q("discoModeTile-") + q(mode)); }
    // The list changes inside update(), and settle() runs before returning, so the caller can look
    // at the cards straight away.
    void setFavourites(const DiscoFavoriteList &favorites)
    {
        disco().update([&] { disco().discoFavorites = favorites; });
        settle();
    }
    QString selectionLine() { return find<ZelvaneText>(q("discoActiveSelection"))->sourceText(); }
    // The "on" PUTs to lamp 1 after `origin`: their times and bodies.
    QList<FakeRequest> flashesAfter(qint64 origin)
    {
        // The comparison with origin is strict, and the body must begin with "on":true followed
        // directly by the transition time. A PUT with other fields first, or one that switches the
        // lamp off, is left out.
        QList<FakeRequest> flashes;
        for (const FakeRequest &request : putsTo("1"))
            if (request.monotonicMs > origin && request.bodyText().startsWith(q(R"({"on":true,"transitiontime")")))
                flashes << request;
        return flashes;
    }
};

TEST_F(DiscoModesTest, StormTileDuringAShowClearsTheFavouriteAndRestartsTheBeats)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    const DiscoFavoritePtr soiree = favourite({.name = q("Soirée"), .mode = q("party")});
    setFavourites({soiree});
    // Applied before the start, so the show begins in "party" with an active favourite. The storm
    // click then has both a mode and a favourite to replace.
    ops().applyDiscoFavorite(soiree);
    startManualShow();
    advance(1600);
    settle();
    // A guard for the later check of 0: without a beat counted here, the restart could not be told
    // from a counter that never moved.
    ASSERT_GT(disco().discoBeatIndex, 0);

    EXPECT_EQ(section()->modesPanel(), nullptr) << "built when first unfolded";
    click("discoModeToggleButton");
    ASSERT_TRUE(section()->modesPanel());
    EXPECT_EQ(section()->modeToggle()->secondLine(), q("Soirée"));
    EXPECT_EQ(selectionLine(), q("Favori : Soirée"));
    EXPECT_TRUE(tile("party")->isLive());

    click("discoModeTile-storm");
    EXPECT_EQ(model().effects.discoMode, q("storm"));
    // No time is advanced between the click and this line, so the first beat of the new mode
    // cannot have moved the counter yet.
    EXPECT_EQ(disco().discoBeatIndex, 0);
    EXPECT_EQ(disco().discoActiveFavorite, nullptr);
    EXPECT_EQ(selectionLine(), q("Mode : ORAGE"));
    EXPECT_EQ(section()->modeToggle()->secondLine(), q("Orage"));
    EXPECT_TRUE(tile("storm")->isSelected() && tile("storm")->isLive());
    EXPECT_FALSE(tile("party")->isSelected());
    // The tile fades to the beat's colour in 140 ms on the program's clock.
    EXPECT_TRUE(tile("storm")->fading());
    // The fade moves only with the manual clock. 140 ms plus a margin of 40 gives 180 ms, enough
    // for it to end.
    advance(DiscoModeChoiceTile::kFadeMs + 40);
    settle();
    EXPECT_FALSE(tile("storm")->fading());
    // The expected colour is worked out from the beat index and power of this moment, not from a
    // fixed value, because the show goes on beating while the tile fades.
    EXPECT_EQ(tile("storm")->background(),
              discoModeLiveColor(q("storm"), q("storm"), disco().discoBeatIndex, disco().discoColorPower));

    // Stopped, the chosen tile is grey with the accent border.
    click("discoStartStopButton");
    // The stop has to finish before the clock moves again; the change to grey is a fade too and
    // needs its own 180 ms below.
    settleStop();
    settle();
    advance(DiscoModeChoiceTile::kFadeMs + 40);
    settle();
    EXPECT_FALSE(tile("storm")->isLive());
    // Chosen and unchosen tiles rest on different greys, so after a stop the selection can still
    // be read from the background alone.
    EXPECT_EQ(tile("storm")->background().rgba(), 0xFF3A3A3A);
    EXPECT_EQ(tile("party")->background().rgba(), 0xFF111111);
}

TEST_F(DiscoModesTest, FavouriteCardAppliesItsSettingsAndTheShowFollows)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    // Each value differs from what the running show uses, so the summary line and the lamp
    // commands can both show whether it was taken. The second favourite sets only a name and a
    // tempo and serves as the card that must stay unselected.
    const DiscoFavoritePtr calme =
        favourite({.name = q("Calme"), .bpm = 60, .brightness = 30, .lampBatch = 0.5, .mode = q("police")});
    const DiscoFavoritePtr fete = favourite({.name = q("Fête"), .bpm = 150});
    setFavourites({calme, fete});
    // Started before any favourite is applied: the test is about a show that is already beating
    // when its settings change.
    startManualShow();
    advance(1200);
    settle();
    ASSERT_GE(flashesAfter(0).size(), 2);
    // The brightness before the click is the full 254, which makes the later 76 a real change.
    EXPECT_TRUE(flashesAfter(0).last().bodyText().contains(q(R"("bri":254)")));

    click("discoFavoriteToggleButton");
    const QList<DiscoFavoriteCard *> cards = section()->favoritesPanel()->cards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->title()->name(), q("Calme"));
    // The mode, 60 BPM, 30% and the 0.5 shown as "Lampes 50%" come from the favourite above. The
    // other figures are the defaults of the fields it leaves out.
    EXPECT_EQ(cards[0]->summary()->sourceText(),
              q("Police  60 BPM  x1.0\nLum 30%  Coul 100%  Smooth 0\nFlash 200 ms · Rafale 1  Lampes 50%"));
    EXPECT_FALSE(cards[0]->isSelected());

    cards[0]->click();
    settle();
    // Read from the manual clock after the click has settled, so flashes sent under the old
    // settings fall at or before this time and are filtered out.
    const qint64 appliedAt = clock->monotonicMillis();
    EXPECT_EQ(disco().discoActiveFavorite, calme);
    EXPECT_TRUE(cards[0]->isSelected());
    EXPECT_FALSE(cards[1]->isSelected());
    EXPECT_EQ(selectionLine(), q("Favori : Calme"));
    EXPECT_EQ(model().effects.discoMode, q("police"));
    // The running show takes the favourite: 60 BPM at 30 % brightness.
    advance(3500);
    settle();
    const QList<FakeRequest> after = flashesAfter(appliedAt);
    // 60 BPM is one beat every 1000 ms, so 3500 ms has room for three flashes. The checks below
    // index up to the third and need this assertion first.
    ASSERT_GE(after.size(), 3);
    // 30% of 254 is 76.2, sent as the whole number 76. Each flash after the click must carry it,
    // not just the last one.
    for (const FakeRequest &flash : after)
        EXPECT_TRUE(flash.bodyText().contains(q(R"("bri":76)"))) << flash.bodyText().toStdString();
    // The gap is taken between the second and third flashes, so a first beat still placed by the
    // old 150 or default tempo does not count. The bound of 900 leaves 100 ms of slack under the
    // expected 1000.
    EXPECT_GE(after[2].monotonicMs - after[1].monotonicMs, 900) << "one beat a second";
}

TEST_F(DiscoModesTest, RenameThroughTheDialogStoresTheName)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    const DiscoFavoritePtr calme = favourite({.name = q("Calme")});
    setFavourites({calme});
    ops().saveDiscoFavoritesToStorage();
    click("discoFavoriteToggleButton");
    // value(0) gives null for an empty list where an index would be out of range, so the assertion
    // can report a missing card.
    DiscoFavoriteCard *card = section()->favoritesPanel()->cards().value(0);
    ASSERT_TRUE(card);

    card->editButton()->click();
    QDialog *dialog = nullptr;
    // The lambda assigns and tests in one expression: it stores what findChild returns, and a null
    // pointer keeps the wait going. Once the wait succeeds, dialog is set for the lines below.
    ASSERT_TRUE(waitUntil([&] { return (dialog = app->window()->findChild<QDialog *>(q("discoFavoriteRenameDialog"))); }));
    EXPECT_EQ(dialog->parentWidget(), main->window()) << "parented to the window";
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal) << "opened with open()";
    auto *field = dialog->findChild<QLineEdit *>(q("discoFavoriteRenameField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), q("Calme"));
    field->setText(kLongName);
    dialog->findChild<QAbstractButton *>(q("discoFavoriteRenameConfirm"))->click();
    // The name is watched on the shared favourite itself, since the card and the test hold the
    // same object.
    ASSERT_TRUE(waitUntil([&] { return calme->name == kLongName; }));
    settle();
    // The searched text is {"name":" followed by the name and a closing quote. It therefore also
    // requires the name to be the first key of the stored object and its markup to be stored
    // unescaped.
    EXPECT_TRUE(zelvanePrefs().getString(q("zelvane_disco_favorites_v1"))->contains(q(R"({"name":")") + kLongName + q("\"")));
    EXPECT_EQ(card->title()->name(), kLongName);
    // The pointer was taken before the rename. Cards have to be updated in place, or the keyboard
    // focus and any held pointer would be lost with the old widget.
    EXPECT_EQ(section()->favoritesPanel()->cards().value(0), card) << "the card is kept";
}

TEST_F(DiscoModesTest, OneFoldOutOpenAtATime)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    struct Step {
        const char *button;
        bool modes;
        bool favorites;
        bool backgrounds;
    };
    // After the first opening, the next six steps cover each switch from one fold-out to another,
    // in both directions: modes to favourites, favourites to backgrounds, backgrounds to modes,
    // and the three reverse ones. The last step closes what is open. Each row relies on the state
    // left by the row before, so the order matters.
    const Step steps[] = {
        {"discoModeToggleButton", true, false, false},
        {"discoFavoriteToggleButton", false, true, false},   // favourites close the modes
        {"discoBackgroundToggleButton", false, false, true}, // backgrounds close the favourites
        {"discoModeToggleButton", true, false, false},       // modes close the backgrounds
        {"discoBackgroundToggleButton", false, false, true},
        {"discoFavoriteToggleButton", false, true, false},
        {"discoModeToggleButton", true, false, false},       // modes close the favourites
        {"discoModeToggleButton", false, false, false},      // closing leaves all closed
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.button);
        click(step.button);
        EXPECT_EQ(disco().discoModesOpen, step.modes);
        EXPECT_EQ(disco().discoFavoritesOpen, step.favorites);
        EXPECT_EQ(disco().discoBackgroundsOpen, step.backgrounds);
        // The null test comes first because a panel does not exist until it is first unfolded. On
        // the first step there is no favourites panel yet, and that counts as not visible.
        EXPECT_EQ(section()->modesPanel() && section()->modesPanel()->isVisible(), step.modes);
        EXPECT_EQ(section()->favoritesPanel() && section()->favoritesPanel()->isVisible(), step.favorites);
        EXPECT_EQ(find(q("discoBackgroundsPanel"))->isVisible(), step.backgrounds);
        EXPECT_EQ(section()->modeToggle()->isOpen(), step.modes);
        EXPECT_EQ(section()->favoriteToggle()->isOpen(), step.favorites);
    }
    // The panels were built once and kept.
    DiscoModesPanel *modes = section()->modesPanel();
    // The table ended with everything closed, so this click opens the modes again. A rebuilt panel
    // would show up as another pointer here or as a second child in the count that follows.
    click("discoModeToggleButton");
    EXPECT_EQ(section()->modesPanel(), modes);
    EXPECT_EQ(app->findChildren<DiscoModesPanel *>().size(), 1);

    // No favourite: the panel holds only its line.
    click("discoFavoriteToggleButton");
    EXPECT_TRUE(section()->favoritesPanel()->emptyLine()->isVisible());
    EXPECT_EQ(section()->favoritesPanel()->emptyLine()->sourceText(), q("Aucun favori enregistre"));
    EXPECT_TRUE(section()->favoritesPanel()->cards().isEmpty());
    // A favourite recorded meanwhile shows as a card, the line goes.
    click("discoRecordFavoriteButton");
    ASSERT_EQ(section()->favoritesPanel()->cards().size(), 1);
    EXPECT_FALSE(section()->favoritesPanel()->emptyLine()->isVisible());
    EXPECT_TRUE(section()->favoritesPanel()->cards()[0]->isSelected());
}

TEST_F(DiscoModesTest, ABeatRepaintsOnlyTheLiveTile)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Tall enough for all tiles to be in view at once. A tile scrolled out of sight gets no paint
    // events, so its unchanged count would prove nothing.
    open({1280, 2400});
    click("discoModeToggleButton");
    click("discoModeTile-police");
    startManualShow();
    // Lets the start of the show and the 140 ms fade from the click pass before the counts are
    // taken, so only beats can add paints afterwards.
    advance(1200);
    settle();
    const QList<DiscoModeChoiceTile *> tiles = section()->modesPanel()->tiles();
    for (DiscoModeChoiceTile *each : tiles)
        ASSERT_FALSE(each->visibleRegion().isEmpty()) << each->objectName().toStdString() << " is out of sight";
    QHash<DiscoModeChoiceTile *, int64_t> before;
    for (DiscoModeChoiceTile *each : tiles)
        before[each] = each->paints();
    const int64_t beat = disco().discoBeatIndex;
    advance(1000);
    settle();
    // Without at least one new beat, the police tile would have had no reason to repaint and the
    // loop below would test nothing.
    ASSERT_GE(disco().discoBeatIndex, beat + 1);
    for (DiscoModeChoiceTile *each : tiles) {
        SCOPED_TRACE(each->objectName().toStdString());
        if (each->mode() == q("police"))
            EXPECT_GT(each->paints(), before[each]);
        else
            EXPECT_EQ(each->paints(), before[each]);
    }
    EXPECT_TRUE(tile("police")->isLive());
    // Between beats, nothing repaints.
    settle();
    const int64_t quiet = tile("police")->paints();
    processPendingEvents();
    EXPECT_EQ(tile("police")->paints(), quiet);
}

TEST_F(DiscoModesTest, KeyboardReachesEveryTileAndCard)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    setFavourites({favourite({.name = q("Un")}), favourite({.name = q("Deux"), .bpm = 90})});
    auto *modeToggle = find(q("discoModeToggleButton"));
    modeToggle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(modeToggle, Qt::Key_Space);
    settle();
    ASSERT_TRUE(disco().discoModesOpen) << "Space opens the modes";
    // Tab: the nine tiles in order, then the favourites button.
    QStringList walked;
    QWidget *focus = modeToggle;
    // Each Tab goes to the widget that has the focus now, so the walk moves on one stop per turn.
    // Ten turns make the nine tiles and the button after them.
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        walked << focus->objectName();
    }
    EXPECT_EQ(walked.join(u',').toStdString(), std::string("discoModeTile-classic,discoModeTile-chill,discoModeTile-strobe,discoModeTile-flash,"
                                   "discoModeTile-random,discoModeTile-party,discoModeTile-fire,discoModeTile-storm,"
                                   "discoModeTile-police,discoFavoriteToggleButton"));
    // Return and Enter run a tile.
    tile("fire")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tile("fire"), Qt::Key_Return);
    settle();
    EXPECT_EQ(model().effects.discoMode, q("fire"));
    tile("chill")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tile("chill"), Qt::Key_Enter);
    settle();
    EXPECT_EQ(model().effects.discoMode, q("chill"));

    // The favourites: Return opens them; Tab goes through each card and its edit button.
    auto *favoriteToggle = find(q("discoFavoriteToggleButton"));
    favoriteToggle->setFocus(Qt::TabFocusReason);
    // Opening the favourites folds the modes away. Their hidden tiles no longer take part in the
    // Tab order, so the next stop is the first card.
    QTest::keyClick(favoriteToggle, Qt::Key_Return);
    settle();
    ASSERT_TRUE(disco().discoFavoritesOpen);
    const QList<DiscoFavoriteCard *> cards = section()->favoritesPanel()->cards();
    ASSERT_EQ(cards.size(), 2);
    QList<QWidget *> order;
    focus = favoriteToggle;
    // Two cards with two stops each, the card and its edit button, make four Tabs.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
        order << focus;
    }
    EXPECT_EQ(order, (QList<QWidget *>{cards[0], cards[0]->editButton(), cards[1], cards[1]->editButton()}));
    QTest::keyClick(cards[1], Qt::Key_Space);
    settle();
    EXPECT_EQ(disco().discoActiveFavorite, cards[1]->favorite());
    // The tempo of the second favourite shows that Space applied its settings and did not merely
    // select the card.
    EXPECT_DOUBLE_EQ(disco().discoBpm, 90);
    // Enter on the edit button opens the rename dialog; Escape leaves it.
    cards[0]->editButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cards[0]->editButton(), Qt::Key_Enter);
    QDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = app->window()->findChild<QDialog *>(q("discoFavoriteRenameDialog"))); }));
    // Escape closes the dialog without confirming, so the stored name must be the one the
    // favourite was made with.
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle();
    EXPECT_EQ(cards[0]->favorite()->name, q("Un"));
}

TEST_F(DiscoModesTest, LongNamesElideAndNeverWidenTheColumn)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    for (const QSize size : {QSize(1280, 720), QSize(420, 860)}) {
        SCOPED_TRACE(size.width());
        open(size);
        // Measured before any favourite exists, as the width to compare with once the long name is
        // on the page.
        const int panelWidth = find(q("discoBpmMicroPanel"))->width();
        const DiscoFavoritePtr longOne = favourite({.name = kLongName});
        setFavourites({longOne, favourite({.name = q("Court")})});
        // Being active, the favourite also puts its long name outside the cards, so those places
        // are tested for widening as well.
        ops().applyDiscoFavorite(longOne);
        click("discoFavoriteToggleButton");
        DiscoFavoriteCard *card = section()->favoritesPanel()->cards().value(0);
        ASSERT_TRUE(card);
        // With plain text, the <b> in the name appears as characters. Automatic detection could
        // read it as rich text.
        EXPECT_EQ(card->title()->textFormat(), Qt::PlainText);
        EXPECT_EQ(card->title()->name(), kLongName) << "shown as stored, untranslated";
        EXPECT_EQ(find(q("discoBpmMicroPanel"))->width(), panelWidth) << "the column keeps its width";
        EXPECT_LE(card->geometry().right(), section()->favoritesPanel()->width());
        // name() stays complete at both widths while text() is what is painted. The narrow frame
        // has to shorten it with an ellipsis; the wide one has room for all 32 characters.
        if (size.width() == 420)
            EXPECT_TRUE(card->title()->text().endsWith(q("…"))) << card->title()->text().toStdString();
        else
            EXPECT_EQ(card->title()->text(), kLongName);
        // Measures the painted text in the label's own font: ending in an ellipsis is not enough
        // if the shortened text were still too wide.
        EXPECT_LE(card->title()->fontMetrics().horizontalAdvance(card->title()->text()),
                  card->title()->contentsRect().width());
        // The window goes before the next size opens one, so finds by object name cannot meet
        // widgets of the earlier window.
        app.reset();
    }
}

// The panels' glow drawn from a small glow's corners and sides is the glow
// drawn whole.
TEST(DiscoGlowTest, PiecesMatchTheWholeGlow)
{
    // A very tall panel stretches the sides, a flat one gives them little height, and a small
    // square leaves the corners hardly any room between them.
    for (const QSize size : {QSize(716, 2747), QSize(300, 90), QSize(40, 40)}) {
        SCOPED_TRACE(size.width());
        // The colour is partly transparent, so two pieces that overlapped by a pixel would blend
        // twice there and give a different value from the whole glow.
        const QColor colour(0, 245, 245, 115);
        QImage whole(size, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        // The temporary painter ends with this statement, so the image is finished before it is
        // compared.
        QPainter(&whole).drawPixmap(0, 0, discoGlowPixmap(size, 22, colour, 8));
        QImage pieces(size, QImage::Format_ARGB32_Premultiplied);
        pieces.fill(Qt::transparent);
        QPainter painter(&pieces);
        painter.setRenderHint(QPainter::Antialiasing);
        discoDrawGlow(painter, size, 22, colour, 8);
        // The painter must let go of the image before the comparison. The comparison allows no
        // tolerance: one pixel of difference fails.
        painter.end();
        EXPECT_EQ(pieces, whole);
    }
}

TEST_F(DiscoModesTest, Pictures)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    for (const QSize size : {QSize(1280, 720), QSize(1459, 820), QSize(420, 860)}) {
        SCOPED_TRACE(size.width());
        open(size);
        const QString wide = QString::number(size.width());
        const DiscoFavoritePtr longOne = favourite({.name = kLongName, .bpm = 128, .brightness = 80, .mode = q("storm")});
        setFavourites({longOne, favourite({.name = q("Apéro"), .lampBatch = 0.5, .mode = q("chill")})});
        ops().applyDiscoFavorite(longOne);
        startManualShow();
        click("discoModeToggleButton");
        // At 128 BPM a beat lasts about 469 ms, so 700 ms is longer than one beat and the pictures
        // show a show under way.
        advance(700);
        settle();
        scrollTo(find(q("discoModeToggleButton")));
        savePicture(q("disco_modes_") + wide + q("_open.png"), {q("discoModeToggleButton"), q("discoModeTile-classic")});
        scrollTo(tile("police"));
        savePicture(q("disco_modes_") + wide + q("_tiles.png"), {q("discoModeTile-police")});
        click("discoFavoriteToggleButton");
        scrollTo(find(q("discoFavoriteToggleButton")));
        savePicture(q("disco_favorites_") + wide + q("_open.png"), {q("discoFavoriteToggleButton"), q("discoFavoritesPanel")});
        click("discoStartStopButton");
        // The stop finishes before the window is destroyed, so no work of one size is left over
        // for the next.
        settleStop();
        app.reset();
    }
}
} // namespace
