// The personal ambiance editor through the program's window over the fake
// bridge: opened by the main screen's flows, its rows, the colour dialog
// previewing on the row's own lamp (mouse and keyboard), the groups tab, the
// icon grid, delete asking first, the entry cards, and its pictures wide and
// narrow.
#include "ambiance_screens/create_ambiance_screen.h"
#include "ambiances/ambiance_catalogue.h"
#include "base/async.h"
#include "support/picture_checks.h"
#include "ui_lights/six_lights_window.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace {

// The tests start one of the main screen's ambiance flows, find the editor it opens and work it as
// a user would, through clicks and keys on widgets looked up by object name. They then compare
// three things: the editor's own row settings, the PUT requests the fake bridge recorded, and the
// ambiance left in the main screen's state. A flow stays open until the editor is saved, cancelled
// or deleted from, so a test ends it and waits for the flag that start() returned.
class CreateAmbianceScreenTest : public SixLightsWindowTest {
protected:
    MainScreenAmbianceOperations &ops(MainScreen *main) { return zelvaneAmbianceOperations(main->state()); }
    // Starts a flow and tells when it has finished.
    std::shared_ptr<bool> start(QCoro::Task<> task)
    {
        // The flag is shared because the flow may finish after the caller has let go of it; the
        // coroutine keeps its own copy alive.
        auto done = std::make_shared<bool>(false);
        // The lambda captures nothing and takes the task and the flag as parameters. Parameters
        // are kept in the coroutine's frame, whereas captures would be gone with the temporary
        // lambda once it suspends.
        zelvaneSpawn([](QCoro::Task<> inner, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(inner);
            *flag = true;
        }(std::move(task), done), "test");
        // Lets the flow run as far as opening its screen. The flag returned is normally still
        // false at this point.
        processPendingEvents();
        return done;
    }
    // The search is made once and the wait is for the editor to become visible. If none was found
    // the wait runs out after five seconds, a failure is recorded and null comes back, so callers
    // assert on the result.
    CreateAmbianceScreen *screen()
    {
        auto *found = app->findChild<CreateAmbianceScreen *>();
        EXPECT_TRUE(waitUntil([&] { return found && found->isVisible(); }, 5000));
        processPendingEvents();
        return found;
    }
    // A null root gives null, so a search inside a widget that was not found ends in the caller's
    // check. Names are unique within a tab but not in the whole editor, so the root chosen
    // matters.
    template <typename T = QWidget> T *named(QWidget *root, const QString &name)
    {
        return root ? root->findChild<T *>(name) : nullptr;
    }
    template <typename T = QWidget> T *named(QWidget *root, const char *name) { return named<T>(root, q(name)); }
    QString status(QWidget *row) { return named<ZelvaneText>(row, "lightSettingStatus")->sourceText(); }
    // Called after the click that opens the dialog, which works because the dialog does not block
    // that click. A modal window of another type casts to null and the wait goes on; after three
    // seconds the result is null.
    template <typename T> T *dialog()
    {
        T *found = nullptr;
        waitUntil([&] {
            found = qobject_cast<T *>(QApplication::activeModalWidget());
            return found != nullptr;
        }, 3000);
        return found;
    }
    // The pattern takes in PUTs to any path under /api, so a check on the count also catches a
    // command sent to the wrong place.
    QList<FakeRequest> lightPuts() const { return bridge->requests("PUT", q("/api/*")); }
    void save(QImage image, const char *file) { EXPECT_TRUE(image.save(QDir(outputDir()).filePath(q(file)))); }
};

TEST_F(CreateAmbianceScreenTest, CreatingPreviewsOnTheRowsOwnLampAndSavesTheIncludedRows)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Two lamps of one name: row 2 still reaches lamp 2.
    bridge->light(q("2"))["name"] = "Salon plafond";
    // The window opens after lamp 2 was renamed, so the light list is loaded with the two equal
    // names already in it.
    MainScreen *main = open(QSize(1280, 720), main_pages::home);
    // The editor is now open and the flow waits for it; `done` turns true once the save near the
    // end has gone through.
    const auto done = start(ops(main).createAmbiance());
    CreateAmbianceScreen *editor = screen();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), q("CRÉER AMBIANCE"));
    EXPECT_EQ(named<ZelvaneStyledButton>(editor, "ambianceSaveButton")->label(), q("SAUVER L’AMBIANCE"));
    EXPECT_FALSE(named(editor, "ambianceDeleteButton")) << "create mode has no delete";
    QWidget *lightsTab = named(editor, "lightsTab");
    ASSERT_TRUE(lightsTab && lightsTab->isVisible());
    EXPECT_FALSE(named(editor, "groupsTab")->isVisible());
    // The rows follow the light list; lamp 1 (the first of the name) comes
    // before lamp 2.
    const LightList &lights = main->state().lights;
    // Rows are numbered by place in the light list, so this turns a lamp id into its row. An
    // unknown id gives the size of the list.
    auto indexOf = [&](const char *id) {
        return int(std::find_if(lights.begin(), lights.end(), [&](const LightItemPtr &l) { return l->id == q(id); })
                   - lights.begin());
    };
    const int second = indexOf("2");
    // The test proves something just in this order: a search by name would stop at lamp 1, so
    // reaching lamp 2 shows that the row knows its own lamp.
    ASSERT_LT(indexOf("1"), second);
    // The row to leave out must not be the one under test: row 5 normally, or row 4 if lamp 2
    // happens to be in row 5.
    const int other = second == 5 ? 4 : 5;
    QWidget *row1 = named(lightsTab, QStringLiteral("lightSettingRow:%1").arg(second));
    QWidget *row5 = named(lightsTab, QStringLiteral("lightSettingRow:%1").arg(other));
    ASSERT_TRUE(row1 && row5);
    // The row starts included and shows the lamp's present brightness in whole percent, so 58.7
    // would read as 59%.
    EXPECT_EQ(status(row1), q("Incluse • ") + QString::number(std::lround(lights[size_t(second)]->brightness)) + q("%"));
    save(expectPicture(app.get(), {q("lightsTab"), q("lightsTabButton"), q("lightSettingRow:0")}),
         "create_ambiance_1280.png");
    save(named(editor, "createAmbianceColumn")->grab().toImage(), "create_ambiance_column_1280.png");

    // A click on the row (not on its box or disc) leaves the lamp out.
    QTest::mouseClick(row5, Qt::LeftButton, {}, QPoint(row5->width() / 2, row5->height() / 2));
    processPendingEvents();
    EXPECT_EQ(status(row5), q("Non incluse"));
    save(row5->grab().toImage(), "create_ambiance_row_left_out.png");
    // Its box from the keyboard: back in, then out again.
    auto *box = named<QAbstractButton>(row5, "lightSettingInclude");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    // Nine characters are just the word, the space and the bullet, which leaves the percentage out
    // of the comparison.
    EXPECT_EQ(status(row5).left(9), q("Incluse •"));
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(status(row5), q("Non incluse"));

    // The keyboard: the row's colour disc opens the dialog; the arrows turn
    // the wheel; Enter confirms.
    auto *disc = named<QAbstractButton>(row1, "lightSettingColor");
    // A key press goes to the widget with the focus, so the disc has to have it before Space can
    // stand in for a click.
    disc->setFocus();
    QTest::keyClick(disc, Qt::Key_Space);
    auto *colors = dialog<AmbianceColorDialog>();
    ASSERT_TRUE(colors);
    EXPECT_EQ(named<ZelvaneText>(colors, "ambianceColorTitle")->sourceText(), q("Salon plafond"));
    auto *wheel = named(colors, "ambianceColorWheel");
    EXPECT_EQ(colors->focusWidget(), wheel) << "the wheel takes the keys first";
    // The right-hand edge at the intensity chosen on the slider: red.
    auto *slider = named<QAbstractSlider>(colors, "ambianceIntensitySlider");
    // End takes the intensity to 100, and it is set before the wheel is clicked because the colour
    // picked depends on both. The expected colour is worked out with the same 100.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);
    QTest::mouseClick(wheel, Qt::LeftButton, {}, QPoint(229, 115));
    EXPECT_EQ(colors->color(), pickFromCircle(QPointF(229, 115), 100).value_or(ArgbColor()));
    // The mask keeps alpha and red and drops green and blue, so a slightly mixed edge colour such
    // as 0xFFFF0300 still counts as red.
    EXPECT_EQ(colors->color().argb & 0xFFFF0000u, 0xFFFF0000u) << "red";
    EXPECT_EQ(named<ZelvaneText>(colors, "ambianceIntensityText")->sourceText(), q("Intensité 100%"));
    // The arrow must carry on from the colour the mouse picked. The step is small enough for red
    // to stay full, which the saved colour is checked for later.
    QTest::keyClick(wheel, Qt::Key_Right);
    EXPECT_NE(colors->color(), pickFromCircle(QPointF(229, 115), 100).value_or(ArgbColor())) << "Right turns the hue";
    save(colors->grab().toImage(), "create_ambiance_colour_dialog.png");
    QTest::keyClick(wheel, Qt::Key_Return);
    paceUntil([&] { return !lightPuts().isEmpty(); });
    // One request although the colour changed twice in the dialog: moving on the wheel sends
    // nothing, and the confirmation sends the final choice.
    ASSERT_EQ(lightPuts().size(), 1);
    // The path carries the lamp's id, which shows that the command did not go to its namesake,
    // lamp 1.
    EXPECT_EQ(lightPuts()[0].path, q("/api/") + key + q("/lights/2/state")) << "row 2's own lamp";
    const nlohmann::json body = nlohmann::json::parse(lightPuts()[0].bodyText().toStdString());
    EXPECT_TRUE(body.contains("xy"));
    // 254 is the top of the Hue brightness scale and so what 100% has to become.
    EXPECT_EQ(body.value("bri", 0), 254);
    // The row takes over the new intensity once the preview has gone through, so the text is
    // waited for and not read at once.
    paceUntil([&] { return status(row1) == q("Incluse • 100%"); });
    EXPECT_EQ(status(row1), q("Incluse • 100%"));

    // Escape in the dialog changes nothing and sends nothing.
    QTest::keyClick(disc, Qt::Key_Space);
    auto *again = dialog<AmbianceColorDialog>();
    ASSERT_TRUE(again);
    // The colour is changed before Escape is pressed, so there is something to throw away; the
    // count of requests then has to stay at one.
    QTest::keyClick(named(again, "ambianceColorWheel"), Qt::Key_Down);
    QTest::keyClick(named(again, "ambianceColorWheel"), Qt::Key_Escape);
    processPendingEvents();
    EXPECT_EQ(lightPuts().size(), 1);

    // Saved under the name typed: the five included rows, in row order.
    const ArgbColor lamp2 = editor->editor().lightSettings()[size_t(second)].color;
    EXPECT_EQ(lamp2.argb & 0xFFFF0000u, 0xFFFF0000u) << "the red the lamp took";
    // The spaces around the name are typed on purpose: the stored ambiance must be called "Soirée"
    // without them.
    named<QLineEdit>(editor, "ambianceNameField")->setText(q("  Soirée "));
    named<QAbstractButton>(editor, "ambianceSaveButton")->click();
    ASSERT_TRUE(waitUntil([&] { return *done; }, 5000));
    const AmbianceItemPtr active = main->state().effects.activeAmbiance;
    ASSERT_TRUE(active);
    EXPECT_EQ(active->name, q("Soirée"));
    EXPECT_TRUE(active->custom);
    // Six lamps less the row left out make five colours.
    ASSERT_EQ(active->colors.size(), 5u);
    // Leaving out a row moves the later ones up by one. With lamp 2 in row 1 and row 5 out, its
    // colour is at index 1; with lamp 2 in row 5 and row 4 out, it is at index 4.
    EXPECT_EQ(active->colors[size_t(second < other ? second : second - 1)], lamp2);
    EXPECT_EQ(main->state().shell.page, main_pages::home);
    EXPECT_EQ(lightPuts().size(), 1) << "saving applies nothing";
}

TEST_F(CreateAmbianceScreenTest, GroupsTabAndIconsInTheNarrowFrame)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open(QSize(420, 860), main_pages::home);
    const auto done = start(ops(main).createAmbiance());
    CreateAmbianceScreen *editor = screen();
    ASSERT_TRUE(editor);
    save(expectPicture(app.get(), {q("lightsTabButton"), q("groupsTabButton"), q("lightSettingRow:0")}),
         "create_ambiance_420.png");
    save(named(editor, "createAmbianceColumn")->grab().toImage(), "create_ambiance_column_420.png");
    // The column has to fit the window's width, or its right-hand side would be cut off in the
    // narrow frame.
    EXPECT_LE(named(editor, "createAmbianceColumn")->width(), 420);

    // Every row out, then a group's tap brings its lamps back and unfolds it.
    for (int i = 0; i < 6; ++i)
        editor->editor().setIncluded(size_t(i), false);
    // Both tabs exist all the time and one of them is hidden, so the checks below look at
    // visibility and not at presence.
    named<QAbstractButton>(editor, "groupsTabButton")->click();
    processPendingEvents();
    QWidget *groupsTab = named(editor, "groupsTab");
    EXPECT_TRUE(groupsTab->isVisible());
    EXPECT_FALSE(named(editor, "lightsTab")->isVisible());
    auto *salon = named<QAbstractButton>(groupsTab, "ambianceGroupCard:Salon");
    ASSERT_TRUE(salon);
    EXPECT_EQ(named<ZelvaneText>(salon, "ambianceGroupCount")->sourceText(), q("2 lumière(s)"));
    salon->setFocus();
    QTest::keyClick(salon, Qt::Key_Return);
    processPendingEvents();
    EXPECT_EQ(editor->editor().expandedGroupName, q("Salon"));
    // A reference and not a copy, so the reads after later taps see the editor as it is then.
    const AmbianceEditor &state = editor->editor();
    // The lookup by name gives an optional row number. It can be used here because the lamps keep
    // their different names in this test.
    const size_t ceiling = *state.settingForName(q("Salon plafond"));
    const size_t kitchen = *state.settingForName(q("Cuisine"));
    const size_t office = *state.settingForName(q("Bureau"));
    const QString ceilingRow = QStringLiteral("lightSettingRow:%1").arg(ceiling);
    QWidget *shown = named(groupsTab, ceilingRow);
    // Searched for inside the groups tab, since the hidden lights tab has rows with the same
    // object names.
    ASSERT_TRUE(shown && shown->isVisible());
    EXPECT_EQ(status(shown).left(9), q("Incluse •"));
    EXPECT_TRUE(state.lightSettings()[*state.settingForName(q("Salon lampadaire"))].included);
    // The kitchen lamp is not in Salon and must stay out: a group's tap brings back its own lamps
    // and no others.
    EXPECT_FALSE(state.lightSettings()[kitchen].included);
    // The card is looked up again and not taken from `salon`, so the check also holds if unfolding
    // has rebuilt the list.
    EXPECT_TRUE(named(groupsTab, "ambianceGroupCard:Salon")->hasFocus()) << "the focus stays on the card";
    // Tab goes from the card into its rows.
    QWidget *salonCard = named(groupsTab, "ambianceGroupCard:Salon");
    const auto salonGroup = std::find_if(state.visibleGroups().begin(), state.visibleGroups().end(),
                                         [&](const AmbianceEditorGroup &g) { return g.name == q("Salon"); });
    ASSERT_NE(salonGroup, state.visibleGroups().end());
    QWidget *firstRow = named(groupsTab, QStringLiteral("lightSettingRow:%1").arg(state.groupRows(*salonGroup).front()));
    ASSERT_TRUE(firstRow);
    // The first stop after the card has to be the include box of its first row, otherwise the
    // keyboard would pass over the rows just unfolded.
    EXPECT_EQ(salonCard->nextInFocusChain(), named(firstRow, "lightSettingInclude"));
    // Opening a second group closes the first. Its rows are then gone from the tab and not just
    // hidden, so the search for the ceiling row finds nothing.
    named<QAbstractButton>(groupsTab, "ambianceGroupCard:Nuit")->click();
    processPendingEvents();
    EXPECT_EQ(editor->editor().expandedGroupName, q("Nuit"));
    EXPECT_FALSE(named(groupsTab, ceilingRow)) << "Salon folded";
    EXPECT_TRUE(named(groupsTab, QStringLiteral("lightSettingRow:%1").arg(office)));
    save(named(editor, "createAmbianceColumn")->grab().toImage(), "create_ambiance_groups_420.png");

    // The "+" disc shows the extra icons; a tap selects one.
    QWidget *grid = named(editor, "ambianceIconGrid");
    // The nine buttons include the "+" disc itself, as it is one of the grid's own buttons.
    EXPECT_EQ(grid->findChildren<QAbstractButton *>().size(), 9);
    named<QAbstractButton>(grid, "ambianceIconMore")->click();
    processPendingEvents();
    EXPECT_EQ(grid->findChildren<QAbstractButton *>().size(), 60);
    // With the extra icons shown the grid has to grow downwards and stay inside the column.
    EXPECT_LE(grid->geometry().right(), named(editor, "createAmbianceColumn")->width());
    const uint32_t eco = zelvaneAmbianceIconGlyph("eco");
    // An icon's button is named after its glyph in lower-case hex, filled up to four digits with
    // zeros, so 0xa1b would be "ambianceIcon:0a1b".
    named<QAbstractButton>(grid, QStringLiteral("ambianceIcon:%1").arg(eco, 4, 16, QLatin1Char('0')))->click();
    EXPECT_EQ(editor->editor().selectedIcon, eco);
    save(named(editor, "createAmbianceColumn")->grab().toImage(), "create_ambiance_icons_420.png");

    // "ANNULER" closes without a result: nothing stored.
    named<QAbstractButton>(editor, "ambianceCancelButton")->click();
    // Cancelling has to end the flow as well as close the screen; the flag shows that the
    // coroutine has run to its end.
    ASSERT_TRUE(waitUntil([&] { return *done; }, 5000));
    EXPECT_FALSE(main->state().effects.activeAmbiance);
}

TEST_F(CreateAmbianceScreenTest, ARefusedPreviewIsSaidAndTheRowKeepsTheChosenColour)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open(QSize(420, 860), main_pages::home);
    const auto done = start(ops(main).createAmbiance());
    CreateAmbianceScreen *editor = screen();
    ASSERT_TRUE(editor);
    // The id is read from the list because the lamp in row 0 need not be number 1.
    const LightItemPtr lamp = main->state().lights[0];
    // Set before the dialog is opened, so that the first preview already meets the refusal. The
    // error comes in the body of the reply, in the form a Hue bridge uses.
    bridge->script("PUT", q("/api/") + key + q("/lights/") + lamp->id + q("/state"),
                   {.body = R"([{"error":{"type":201,"address":"/lights/1/state/xy","description":"device is off"}}])"});
    named<QAbstractButton>(named(editor, "lightSettingRow:0"), "lightSettingColor")->click();
    auto *colors = dialog<AmbianceColorDialog>();
    ASSERT_TRUE(colors);
    QTest::mouseClick(named(colors, "ambianceColorWheel"), Qt::LeftButton, {}, QPoint(115, 215));
    // Read before OK is clicked, while the dialog is sure to be there.
    const ArgbColor chosen = colors->color();
    named<QAbstractButton>(colors, "ambianceColorOk")->click();
    paceUntil([&] { return !editor->shownMessage().isEmpty(); });
    // The user is shown the bridge's own description, word for word.
    EXPECT_EQ(editor->shownMessage(), q("device is off"));
    // A refused preview does not undo the choice: the row still has the colour, and saving would
    // keep it.
    EXPECT_EQ(editor->editor().lightSettings()[0].color, chosen);
    save(app->grab().toImage(), "create_ambiance_refused_420.png");
    named<QAbstractButton>(editor, "ambianceCancelButton")->click();
    ASSERT_TRUE(waitUntil([&] { return *done; }, 5000));
}

TEST_F(CreateAmbianceScreenTest, EditingAsksBeforeDeleting)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open(QSize(1280, 720), main_pages::home);
    // Gives the test a stored personal ambiance to edit. It becomes the active one at once, so the
    // next line can read it without waiting.
    ops(main).saveCurrentAmbiance();
    const AmbianceItemPtr stored = main->state().effects.activeAmbiance;
    ASSERT_TRUE(stored);
    const auto done = start(ops(main).editCustomAmbiance(stored));
    CreateAmbianceScreen *editor = screen();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), q("MODIFIER AMBIANCE"));
    EXPECT_EQ(named<QLineEdit>(editor, "ambianceNameField")->text(), q("New ambiance 1"));
    EXPECT_EQ(named<ZelvaneStyledButton>(editor, "ambianceSaveButton")->label(), q("ENREGISTRER LES MODIFS"));
    save(expectPicture(app.get(), {q("lightsTab")}), "edit_ambiance_1280.png");
    save(named(editor, "createAmbianceColumn")->grab().toImage(), "edit_ambiance_column_1280.png");

    // The button asks and deletes nothing yet; the flow goes on until the question is answered
    // with yes.
    named<QAbstractButton>(editor, "ambianceDeleteButton")->click();
    auto *question = dialog<AmbianceDeleteDialog>();
    ASSERT_TRUE(question);
    EXPECT_EQ(named<ZelvaneText>(question, "ambianceDeleteText")->sourceText(),
              q("« New ambiance 1 » sera définitivement effacée."));
    save(question->grab().toImage(), "edit_ambiance_delete_question.png");
    named<QAbstractButton>(question, "ambianceDeleteCancel")->click();
    processPendingEvents();
    EXPECT_FALSE(*done) << "ANNULER keeps the ambiance and the editor";
    EXPECT_TRUE(editor->isVisible());

    named<QAbstractButton>(editor, "ambianceDeleteButton")->click();
    // The first question has been answered, so this one is a new dialog and has to be fetched
    // again.
    question = dialog<AmbianceDeleteDialog>();
    ASSERT_TRUE(question);
    named<QAbstractButton>(question, "ambianceDeleteConfirm")->click();
    // Confirming ends the editor too, with no further click on save or cancel.
    ASSERT_TRUE(waitUntil([&] { return *done; }, 5000));
    const AmbianceList &list = main->state().lightsModel.ambiances;
    // The list is searched for the very item that was stored, so another ambiance of the same name
    // would not hide a failed deletion.
    EXPECT_EQ(std::find(list.begin(), list.end(), stored), list.end());
    // The deleted ambiance was also the running one, so it must not stay behind as active.
    EXPECT_FALSE(main->state().effects.activeAmbiance);
}

TEST_F(CreateAmbianceScreenTest, TheEntryCardsRunTheirFlows)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open(QSize(420, 860), main_pages::home);
    // The cards get a window of their own: they work on the main screen's state and need not sit
    // inside the main window.
    auto host = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(host.get());
    QAbstractButton *create = createAmbianceMenuCard(main->state(), host.get());
    QAbstractButton *random = randomAmbianceMenuCard(main->state(), host.get());
    QAbstractButton *keep = saveCurrentAmbianceMenuCard(main->state(), host.get());
    for (QAbstractButton *card : {create, random, keep})
        column->addWidget(card);
    host->resize(400, 260);
    host->show();
    processPendingEvents();
    save(expectPicture(host.get(), {q("randomAmbianceMenuCard"), q("saveCurrentAmbianceMenuCard")}),
         "ambiance_entry_cards_400.png");

    // Saving comes first because it leaves an active ambiance behind, and the wait after the
    // random card reads that ambiance's name without a null check.
    keep->setFocus();
    QTest::keyClick(keep, Qt::Key_Return);
    ASSERT_TRUE(main->state().effects.activeAmbiance);
    EXPECT_EQ(main->state().effects.activeAmbiance->name, q("New ambiance 1"));

    random->click();
    paceUntil([&] { return main->state().effects.activeAmbiance->name == q("Random Hue"); });
    EXPECT_EQ(main->state().effects.activeAmbiance->name, q("Random Hue"));
    // One command for each of the six lamps, and none from the save before, so storing the present
    // state sends nothing.
    EXPECT_EQ(lightPuts().size(), 6);

    // The editor opens in the main window although the card sits in the separate host, which is
    // why screen() can find it under `app`.
    create->click();
    CreateAmbianceScreen *editor = screen();
    ASSERT_TRUE(editor);
    // Closes the editor so that its flow is not left waiting when the test ends.
    named<QAbstractButton>(editor, "ambianceCancelButton")->click();
    processPendingEvents();
}

} // namespace
