// The colour picker and the lamp action parts through their real widgets:
// the two dialogs, the action pair, the picker opened through the shell
// (the wheel's gesture, the confirm disc after a failed send, rename and
// delete) and its pictures for a colour and a white-only lamp.
#include "fakes/fake_bridge.h"
#include "light_screens/color_picker_screen.h"
#include "lights/color_picker_state.h"
#include "link/color_conversions.h"
#include "link/connection_mode.h"
#include "main/navigator_widget.h"
#include "main/screen_shell.h"
#include "main/zelvane_app_widget.h"
#include "support/main_screen_window.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "pimp/pimp_colors.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/picture_checks.h"
#include "support/zelvane_test.h"
#include "widgets/lamp_action_dialog.h"
#include "widgets/lamp_action_widget.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <nlohmann/json.hpp>

namespace {

// Drives the colour picker, its rename and delete dialogs and the action pair through clicks, keys
// and mouse events, with a fake bridge recording what is sent. A test usually calls useBridge if
// it needs one, then showWindow, then openPicker, which starts the opener as a coroutine and keeps
// it in the fixture. The test acts on the widgets, waits for the coroutine's result and compares
// it with the light record, the page depth and the bridge's requests. The window must close before
// those coroutines are released, an order that TearDown keeps.
QString q(const char *text) { return QString::fromUtf8(text); }

// Gives null for a null root, for an unknown name and for a widget of another type than T, so a
// lookup can be checked with one ASSERT_TRUE.
template <typename T = QWidget> T *named(QWidget *root, const char *name)
{
    return root ? root->findChild<T *>(QString::fromUtf8(name)) : nullptr;
}

// The directory is created on each call and a failure is not reported here; it shows when the
// caller's save returns false.
QString shotsDir()
{
    const QString dir = qEnvironmentVariableIsSet("ZELVANE_SHOTS_DIR")
        ? qEnvironmentVariable("ZELVANE_SHOTS_DIR")
        : QDir::current().filePath(QStringLiteral("test-output"));
    QDir().mkpath(dir);
    return dir;
}

// The id is "1" to match the light that useBridge adds and the path that statePath builds. A lamp
// without colour gets a white of 300 mired, about 1,000,000 / 300 = 3333 K.
LightItemPtr makeLight(const char *name, bool colour, bool white)
{
    auto light = std::make_shared<LightItem>();
    light->name = q(name);
    light->id = q("1");
    light->supportsColor = colour;
    light->supportsCt = white;
    light->brightness = 80;
    light->warmth = 40;
    light->on = true;
    light->color = colour ? ArgbColor(0xFF2196F3u) : zelvaneColorFromMired(300);
    return light;
}

// Moves the manual clock in small steps until `done` (the pipeline's pacing
// sleeps on it), letting the sockets work in between.
bool advanceUntil(ManualClock &clock, const std::function<bool()> &done)
{
    // At most 300 steps of 10 ms, so 3 seconds on the manual clock. Small steps let a request
    // finish between two pacing delays, which one big jump would not.
    for (int i = 0; i < 300; ++i) {
        if (done())
            return true;
        clock.advance(10);
        waitUntil(done, 20);
    }
    // Looks once more, as the last step may have met the condition after the loop's own check.
    return done();
}

// Runs a coroutine that waits on the user: started now, its result read later.
template <typename T> struct Pending {
    // Stays empty until the coroutine has finished, so has_value() means that the flow is over,
    // whatever it returned.
    std::optional<T> value;
    QCoro::Task<> task;
};
template <typename T> std::shared_ptr<Pending<T>> start(std::function<QCoro::Task<T>()> make)
{
    auto pending = std::make_shared<Pending<T>>();
    // The lambda captures nothing and takes its inputs as parameters, because parameters are
    // copied into the coroutine's frame while captures would die with this temporary lambda. The
    // pointer p does not own the Pending, so someone must hold the shared_ptr until the coroutine
    // has ended.
    pending->task = [](Pending<T> *p, std::function<QCoro::Task<T>()> m) -> QCoro::Task<> {
        p->value = co_await m();
    }(pending.get(), std::move(make));
    // Lets the dialog or page open before returning, so callers can look for it at once.
    processPendingEvents();
    return pending;
}

class ColorPickerScreenTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
        // Parks the pointer away from the windows, so that no control is drawn hovered in the
        // pictures.
        QCursor::setPos(-100, -100);
    }
    // The order matters: closing the window ends the waiting flows, which still write into their
    // Pending objects; only then may those be freed, and the bridge goes after the flows that may
    // talk to it.
    void TearDown() override
    {
        closeWindow();
        flows.clear();
        bridge.reset();
        ZelvaneTest::TearDown();
    }
    // Closes the window and lets the flows waiting on its screens end.
    void closeWindow()
    {
        app.reset();
        // Widgets released with deleteLater are destroyed now instead of at some later turn of the
        // event loop; the flows waiting on them can then resume in the call below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        processPendingEvents();
    }

    // The window at `size` on a base page; the bridge, when the test needs one.
    QWidget *showWindow(QSize size)
    {
        app = std::make_unique<ZelvaneApp>();
        app->resize(size);
        app->show();
        base = new QWidget;
        base->setObjectName(q("basePage"));
        // The base page is the only one on the navigator, so the depth is 1 here and 2 once the
        // picker is open.
        app->navigator()->replaceAll(base);
        processPendingEvents();
        return base;
    }
    // Makes the stored settings point at the fake bridge: its host, its id in upper case and the
    // key of a user it has just created. Tests call it before showWindow, and statePath is
    // meaningful only afterwards since it contains that key.
    void useBridge()
    {
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvaneSetConnectionMode(HueConnectionMode::local);
        bridge = std::make_unique<FakeBridge>();
        bridge->addLight(q("1"), {{"name", "Salon"}});
        key = bridge->addUser();
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge->host());
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge->bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), key);
    }
    QString statePath() const { return q("/api/") + key + q("/lights/1/state"); }
    // Counts the PUTs on the light's state path whatever their body holds, so a brightness change
    // would count as well.
    int colourSends() const { return int(bridge->requests("PUT", statePath()).size()); }

    // Opens the picker through the shell over the base page.
    template <typename T> std::shared_ptr<T> keep(std::shared_ptr<T> flow)
    {
        // Stored as shared_ptr<void>, which still runs the right destructor, so flows with
        // different result types fit in one list.
        flows.push_back(flow);
        return flow;
    }
    // The flow stays with the fixture until the window has closed: a flow
    // still waiting on a screen is never destroyed under it.
    std::shared_ptr<Pending<ZelvaneLightScreenResult>> openPicker(ZelvaneLightScreenArguments arguments)
    {
        // The arguments are copied into the lambda, as the flow may outlive this call. The base
        // page is read from the fixture when the flow starts, so a test can replace it first.
        auto pending = start<ZelvaneLightScreenResult>([this, arguments]() {
            return zelvaneOpenLightScreen(base, ZelvaneScreenId::colorPicker, arguments);
        });
        // Read only after start has let the page open. It is null if another page is on top, which
        // is why the tests assert on picker before using it.
        picker = qobject_cast<ColorPickerScreen *>(app->navigator()->currentPage());
        flows.push_back(pending);
        return pending;
    }

    std::unique_ptr<ZelvaneApp> app;
    QWidget *base = nullptr;
    ColorPickerScreen *picker = nullptr;
    std::unique_ptr<FakeBridge> bridge;
    QString key;
    // Holds the Pending objects that the coroutines write through plain pointers. Cleared only
    // once closeWindow has let those coroutines end.
    std::vector<std::shared_ptr<void>> flows;
};

// ---- The dialogs ----------------------------------------------------------------

TEST_F(ColorPickerScreenTest, TheDeleteDialogIsTrueOnlyForSupprimer)
{
    QWidget *context = showWindow({420, 860});
    const LightItemPtr light = makeLight("Lampe \"bureau\"", true, true);
    enum class Leave { confirm, cancel, escape, contextGone };
    for (Leave leave : {Leave::confirm, Leave::cancel, Leave::escape}) {
        SCOPED_TRACE(int(leave));
        // The lambda refers to locals of the test, so each round waits for its result before
        // moving on.
        auto pending = keep(start<bool>([&]() { return confirmZelvaneDeleteLight(context, light); }));
        auto *dialog = context->findChild<LampDeleteDialog *>();
        ASSERT_TRUE(dialog && dialog->isVisible());
        EXPECT_EQ(named<QLabel>(dialog, "lampDialogTitle")->text(), q("Supprimer la lampe ?"));
        // The quotes inside the lamp's name are kept as they are, giving a quoted name within
        // quotes.
        EXPECT_EQ(named<QLabel>(dialog, "lampDeleteText")->text(), q("Supprimer la lampe \"Lampe \"bureau\"\" ?"));
        if (leave == Leave::confirm)
            EXPECT_TRUE(dialog->grab().save(QDir(shotsDir()).filePath(q("lamp_delete_dialog.png"))));
        if (leave == Leave::confirm)
            named<QAbstractButton>(dialog, "lampDeleteConfirm")->click();
        else if (leave == Leave::cancel)
            named<QAbstractButton>(dialog, "lampDeleteCancel")->click();
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return pending->value.has_value(); }));
        EXPECT_EQ(*pending->value, leave == Leave::confirm);
        // Destroys the closed dialog now; otherwise the next round's findChild could return it
        // instead of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Return on the focused "SUPPRIMER" runs it.
    auto pending = keep(start<bool>([&]() { return confirmZelvaneDeleteLight(context, light); }));
    auto *dialog = context->findChild<LampDeleteDialog *>();
    ASSERT_TRUE(dialog);
    auto *confirm = named<QAbstractButton>(dialog, "lampDeleteConfirm");
    confirm->setFocus();
    QTest::keyClick(confirm, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return pending->value.has_value(); }));
    EXPECT_TRUE(*pending->value);
}

TEST_F(ColorPickerScreenTest, TheRenameDialogGivesTheTrimmedText)
{
    QWidget *context = showWindow({420, 860});
    const LightItemPtr light = makeLight("Salon", true, false);
    struct Case {
        const char *typed;
        // Also used as the object name to look up, so it must match the button's name exactly.
        const char *press; // the button, or none for Escape
        std::optional<QString> given;
    };
    // A blank text that is confirmed gives an empty string, while cancel and Escape give no value,
    // so the caller can tell the two apart. An unchanged name is still handed back.
    const Case cases[] = {
        {"  Cuisine  ", "lampRenameConfirm", q("Cuisine")},
        {"   ", "lampRenameConfirm", q("")},
        {"Salon", "lampRenameConfirm", q("Salon")},
        {"Cuisine", "lampRenameCancel", std::nullopt},
        {"Cuisine", nullptr, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        auto pending =
            keep(start<std::optional<QString>>([&]() { return showZelvaneRenameLightDialog(context, light); }));
        // A QPointer turns null when the dialog is destroyed, so the check after Enter can detect
        // a dialog that went away instead of touching freed memory.
        QPointer<LampRenameDialog> dialog = context->findChild<LampRenameDialog *>();
        ASSERT_TRUE(dialog && dialog->isVisible());
        QLineEdit *field = dialog->field();
        EXPECT_EQ(field->text(), q("Salon")) << "the present name";
        if (c.press && q(c.typed) == q("  Cuisine  "))
            EXPECT_TRUE(dialog->grab().save(QDir(shotsDir()).filePath(q("lamp_rename_dialog.png"))));
        EXPECT_TRUE(field->hasFocus() || QApplication::focusWidget() == field) << "focused at once";
        field->setText(q(c.typed));
        // Enter in the field does not confirm.
        QTest::keyClick(field, Qt::Key_Return);
        processPendingEvents();
        EXPECT_FALSE(pending->value.has_value()) << "Enter confirmed";
        ASSERT_TRUE(dialog && dialog->isVisible());
        if (c.press)
            named<QAbstractButton>(dialog, c.press)->click();
        else
            QTest::keyClick(field, Qt::Key_Escape);
        // Two optionals are nested here: the outer one says that the flow has ended, the inner one
        // whether a name was given. A cancelled dialog therefore has a value, and that value is
        // nullopt.
        ASSERT_TRUE(waitUntil([&] { return pending->value.has_value(); }));
        EXPECT_EQ(*pending->value, c.given);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ColorPickerScreenTest, TheActionPairRunsDeleteFromItsFirstArgument)
{
    QWidget *context = showWindow({420, 860});
    QStringList ran;
    // Delete is the first argument although its button stands second in the row; swapping the two
    // callbacks would still compile.
    QWidget *pair = zelvaneLampActionButtons([&] { ran << q("delete"); }, [&] { ran << q("rename"); }, context);
    pair->resize(400, pair->heightForWidth(400));
    pair->show();
    processPendingEvents();
    auto *rename = named<QAbstractButton>(pair, "lampRenameButton");
    auto *remove = named<QAbstractButton>(pair, "lampDeleteButton");
    ASSERT_TRUE(rename && remove);
    EXPECT_EQ(rename->width(), remove->width());
    EXPECT_LT(rename->x(), remove->x()) << "RENOMMER first";
    EXPECT_EQ(rename->y(), remove->y());
    remove->click();
    rename->click();
    remove->setFocus();
    QTest::keyClick(remove, Qt::Key_Enter);
    processPendingEvents();
    // The clicks run delete, then rename, and the keypad's Enter on the focused button runs delete
    // again.
    EXPECT_EQ(ran, (QStringList{q("delete"), q("rename"), q("delete")}));
    // A short row wraps: one under the other, still centred.
    pair->resize(200, pair->heightForWidth(200));
    processPendingEvents();
    EXPECT_GT(remove->y(), rename->y());
    // Both buttons have the same width, so centring each on its own line gives them the same x.
    EXPECT_EQ(remove->x(), rename->x());
}

// ---- The picker ---------------------------------------------------------------------

TEST_F(ColorPickerScreenTest, TheWheelSendsLiveWhileDraggedAndOnceOnRelease)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    useBridge();
    // Installed before the picker opens, so the pacing of its sends is measured on this clock from
    // the start.
    ManualClock &clock = installManualClock();
    showWindow({420, 860});
    const LightItemPtr light = makeLight("Salon", true, true);
    auto pending = openPicker({.light = light, .initialColor = light->color});
    ASSERT_TRUE(picker);
    auto *wheel = named<ColorWheelWidget>(picker, "color-selection-wheel");
    ASSERT_TRUE(wheel && wheel->isVisible());
    const QPointF centre(wheel->width() / 2.0, wheel->height() / 2.0);
    // Two pixels inside the edge, so that rounding cannot put a point of the gesture outside the
    // disc.
    const double r = wheel->width() / 2.0 - 2;
    // Follows Qt's rules for mouse events: a move names no button but reports the left one as
    // held, a release names the left button with none held any more. sendEvent delivers it before
    // returning.
    auto mouse = [&](QEvent::Type type, QPointF at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, wheel->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          held, Qt::NoModifier);
        QApplication::sendEvent(wheel, &event);
    };
    // Widget y grows downwards, so growing angles run clockwise: rim(0) is at the right and
    // rim(90) is centre + (0, r), the bottom.
    auto rim = [&](double degrees) {
        const double a = degrees * M_PI / 180.0;
        return centre + QPointF(r * std::cos(a), r * std::sin(a));
    };
    mouse(QEvent::MouseButtonPress, rim(0));
    // Twenty moves of 4.5 degrees end at 90, and 20 x 20 ms makes 400 ms, which is two windows of
    // 200 ms and so two live sends.
    for (int step = 1; step <= 20; ++step) {
        clock.advance(20); // 400 ms in all
        mouse(QEvent::MouseMove, rim(step * 4.5));
        // A bridge that answers at once.
        ASSERT_TRUE(waitUntil([&] { return !picker->state().sending(); }));
    }
    EXPECT_EQ(colourSends(), 2) << "one live colour per 200 ms window";
    const ArgbColor last = picker->state().selected();
    EXPECT_EQ(last, zelvaneColorFromHsv(90, r / (wheel->width() / 2.0), 0.8)) << "the bottom of the wheel is hue 90, clockwise from the right";
    mouse(QEvent::MouseButtonRelease, rim(90));
    ASSERT_TRUE(advanceUntil(clock, [&] { return colourSends() == 3 && !picker->state().sending(); }));
    // Passes well beyond another 200 ms window, so a live colour that was still queued would show
    // up as a fourth send.
    clock.advance(1000);
    processPendingEvents();
    EXPECT_EQ(colourSends(), 3) << "the final colour; the waiting live one was dropped";
    const auto body = nlohmann::json::parse(bridge->requests("PUT", statePath()).back().body.toStdString());
    // The body is compared with the same conversion applied to the selected colour, with a small
    // tolerance for rounding in the JSON.
    const auto xy = zelvaneXyFromColor(last);
    EXPECT_NEAR(body["xy"][0].get<double>(), xy[0], 1e-4);
    EXPECT_NEAR(body["xy"][1].get<double>(), xy[1], 1e-4);
    EXPECT_EQ(light->color, last);
    // A gesture that starts outside the disc changes nothing, yet its
    // release sends once.
    mouse(QEvent::MouseButtonPress, QPointF(1, 1));
    mouse(QEvent::MouseButtonRelease, QPointF(1, 1));
    ASSERT_TRUE(advanceUntil(clock, [&] { return colourSends() == 4; }));
    EXPECT_EQ(picker->state().selected(), last);
}

TEST_F(ColorPickerScreenTest, ConfirmAfterAFailedSendStaysWithTheError)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    useBridge();
    showWindow({1280, 720});
    const LightItemPtr light = makeLight("Salon", true, true);
    auto pending = openPicker({.light = light, .initialColor = light->color});
    ASSERT_TRUE(picker);
    ASSERT_EQ(app->navigator()->depth(), 2);
    // The refusal applies to each PUT on this path until clearScripts, so it meets both the
    // palette click and the confirm that follows.
    bridge->script("PUT", statePath(),
                   {.body = R"([{"error":{"type":201,"address":"/lights/1/state/xy","description":"device is off"}}])"});
    // Red from the palette: refused, said.
    named<QAbstractButton>(picker, "colorPickerPalette5")->click();
    ASSERT_TRUE(waitUntil([&] { return !picker->shownMessage().isEmpty(); }, 10000));
    EXPECT_EQ(picker->state().selected(), ArgbColor(0xFFF44336u));
    auto *confirm = named<QAbstractButton>(picker, "color-confirm-right");
    ASSERT_TRUE(confirm);
    // The palette click has already sent, so only a count above this one proves that the confirm
    // disc tried again.
    const int before = int(bridge->requests("PUT", statePath()).size());
    confirm->click();
    ASSERT_TRUE(waitUntil([&] { return int(bridge->requests("PUT", statePath()).size()) > before; }, 10000));
    processPendingEvents();
    EXPECT_EQ(picker->shownMessage(), q("device is off"));
    EXPECT_EQ(app->navigator()->depth(), 2) << "still on the picker";
    EXPECT_FALSE(pending->value.has_value());
    // Still the blue from makeLight, while the picker's own selection is already red.
    EXPECT_EQ(light->color, ArgbColor(0xFF2196F3u)) << "the record keeps what the lamp has";

    // The lamp takes it the second time: the caller gets that colour.
    bridge->clearScripts();
    // Confirmed by the keyboard this time, so the disc is shown to work with Space as well as with
    // a click.
    confirm->setFocus();
    QTest::keyClick(confirm, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return pending->value.has_value(); }, 10000));
    EXPECT_EQ(pending->value->color, ArgbColor(0xFFF44336u));
    EXPECT_EQ(light->color, ArgbColor(0xFFF44336u));
    EXPECT_FALSE(pending->value->action.has_value());
    EXPECT_EQ(app->navigator()->depth(), 1);
}

// What the user does in the dialogs of a picker, as the user does it.
void answerRenameDialog(QWidget *over, const QString &name)
{
    LampRenameDialog *dialog = nullptr;
    // The lookup is repeated because the dialog may open a little later. A failed ASSERT returns
    // from this helper only, not from the test that called it.
    ASSERT_TRUE(waitUntil([&] { return (dialog = over->findChild<LampRenameDialog *>()) && dialog->isVisible(); }));
    dialog->field()->setText(name);
    named<QAbstractButton>(dialog, "lampRenameConfirm")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
void answerDeleteDialog(QWidget *over, bool confirm)
{
    LampDeleteDialog *dialog = nullptr;
    // findChild searches the whole tree below the widget, so callers can pass the window itself
    // and need not know which page is the dialog's parent.
    ASSERT_TRUE(waitUntil([&] { return (dialog = over->findChild<LampDeleteDialog *>()) && dialog->isVisible(); }));
    named<QAbstractButton>(dialog, confirm ? "lampDeleteConfirm" : "lampDeleteCancel")->click();
    // Lets the flow see the answer before the closed dialog is destroyed, so a following call
    // cannot pick up the old one.
    processPendingEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ColorPickerScreenTest, RenameAndDeleteWithoutTheMainScreensOperations)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    useBridge();
    showWindow({420, 860});
    const LightItemPtr light = makeLight("Salon", true, true);
    auto pending = openPicker({.light = light, .initialColor = light->color});
    ASSERT_TRUE(picker);
    // The light itself, without "/state": rename is a PUT and delete a DELETE on this path, so
    // colour sends are not counted among them.
    const QString lightPath = q("/api/") + key + q("/lights/1");
    auto title = [&] { return named<QLabel>(picker, "colorPickerTitle")->text(); };

    // Through the actions dialog: it closes, then the rename dialog opens.
    named<QAbstractButton>(picker, "colorPickerActions")->click();
    processPendingEvents();
    auto *actions = picker->findChild<QDialog *>(q("lampActionsDialog"));
    ASSERT_TRUE(actions && actions->isVisible());
    EXPECT_EQ(named<QLabel>(actions, "lampDialogTitle")->text(), q("Actions lampe"));
    // Looked up inside the dialog, since the picker has a lampRenameButton of its own, which the
    // later steps use.
    named<QAbstractButton>(actions, "lampRenameButton")->click();
    // Scripted before the name is confirmed, as the request follows at once. The hang holds the
    // answer back, so the record can be seen to change before the bridge has replied.
    bridge->script("PUT", lightPath, {.body = R"([{"success":{"/lights/1/name":"Cuisine"}}])", .hang = true});
    answerRenameDialog(picker, q("  Cuisine "));
    ASSERT_TRUE(waitUntil([&] { return !bridge->requests("PUT", lightPath).isEmpty(); }));
    EXPECT_EQ(light->name, q("Cuisine")) << "before the bridge answered";
    bridge->releaseHangs();
    bridge->clearScripts();
    ASSERT_TRUE(waitUntil([&] { return named<QLabel>(picker, "colorPickerTitle")->text() == q("COULEUR (Cuisine)"); }));
    processPendingEvents();
    EXPECT_EQ(title(), q("COULEUR (Cuisine)"));
    EXPECT_EQ(picker->shownMessage(), QString());

    // Refused by the bridge (an error list inside HTTP 200), then without a
    // bridge: the name goes back and the picker says why.
    struct Refusal {
        const char *why;
        // No answer stands for the case without a bridge: the application key is removed, and the
        // request count must then stay as it was.
        std::optional<FakeResponse> answer;
        QString message;
    };
    const Refusal refusals[] = {
        {"error list", FakeResponse{.body = R"([{"error":{"type":7,"address":"/lights/1/name","description":"invalid value"}}])"},
         q("Renommage impossible")},
        {"HTTP 500", FakeResponse{.status = 500, .body = "oops"}, q("Renommage impossible")},
        {"no bridge", std::nullopt, q("Bridge non connecté")},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.why);
        if (r.answer)
            bridge->script("PUT", lightPath, *r.answer);
        else
            zelvanePrefs().remove(q("zelvane_application_key"));
        const int before = int(bridge->requests("PUT", lightPath).size());
        named<QAbstractButton>(picker, "lampRenameButton")->click();
        answerRenameDialog(picker, q("Bureau"));
        // The first two refusals give the same message, so the message alone could not tell the
        // second from the first. Waiting for one more request and for the name to go from "Bureau"
        // back to "Cuisine" ties the check to this round.
        if (r.answer) {
            ASSERT_TRUE(waitUntil([&] { return int(bridge->requests("PUT", lightPath).size()) == before + 1; }));
            ASSERT_TRUE(waitUntil([&] { return light->name == q("Cuisine"); }));
        }
        ASSERT_TRUE(waitUntil([&] { return picker->shownMessage() == r.message; }));
        EXPECT_EQ(light->name, q("Cuisine"));
        EXPECT_EQ(title(), q("COULEUR (Cuisine)"));
        EXPECT_EQ(int(bridge->requests("PUT", lightPath).size()), before + (r.answer ? 1 : 0));
        bridge->clearScripts();
    }
    // The last refusal took the key away; the deletes below need it again to reach the bridge.
    zelvanePrefs().setString(q("zelvane_application_key"), key);

    // Delete: asked first; cancelled sends nothing, refused stays with the
    // message, confirmed closes with "deleted". The light stays in its lists.
    named<QAbstractButton>(picker, "lampDeleteButton")->click();
    answerDeleteDialog(app.get(), false);
    EXPECT_TRUE(bridge->requests("DELETE", lightPath).isEmpty());
    bridge->script("DELETE", lightPath, {.status = 500, .body = "oops"});
    named<QAbstractButton>(picker, "lampDeleteButton")->click();
    answerDeleteDialog(app.get(), true);
    ASSERT_TRUE(waitUntil([&] { return picker->shownMessage() == q("Suppression impossible"); }));
    EXPECT_EQ(app->navigator()->depth(), 2);
    bridge->clearScripts();
    named<QAbstractButton>(picker, "lampDeleteButton")->click();
    answerDeleteDialog(app.get(), true);
    ASSERT_TRUE(waitUntil([&] { return pending->value.has_value(); }));
    EXPECT_EQ(pending->value->action, ZelvaneLampActionResult::deleted);
    EXPECT_FALSE(pending->value->color.has_value());
    EXPECT_EQ(app->navigator()->depth(), 1);
    // Three dialogs but two requests: the cancelled one sent nothing, the refused and the accepted
    // one sent one each.
    EXPECT_EQ(bridge->requests("DELETE", lightPath).size(), 2);
}

TEST_F(ColorPickerScreenTest, RenameAndDeleteThroughTheMainScreen)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    useBridge();
    // A second light, so that the list can be seen to lose only the deleted one.
    bridge->addLight(q("2"), {{"name", "Entrée"}});
    // The main screen, set up on the bridge's lights.
    showWindow({1280, 720});
    MainScreen *main = showMainScreen(*app, {1280, 720});
    // The picker now opens over the main screen instead of the plain base page.
    base = main;
    MainScreenState &state = main->state();
    ASSERT_TRUE(waitUntil([&] { return state.lights.size() == 2; }, 30000));
    // Found by id, as the test does not rely on the order in which the lights arrive.
    const auto salon =
        std::find_if(state.lights.begin(), state.lights.end(), [](const LightItemPtr &l) { return l->id == q("1"); });
    ASSERT_NE(salon, state.lights.end());
    // A copy of the shared pointer, not the iterator: the delete below takes the entry out of the
    // list, which would invalidate the iterator, while this keeps the record alive.
    const LightItemPtr light = *salon;
    auto pending = openPicker(zelvaneColorPickerArgumentsFromMain(state, light, base));
    ASSERT_TRUE(picker);

    named<QAbstractButton>(picker, "lampRenameButton")->click();
    answerRenameDialog(picker, q("Cuisine"));
    ASSERT_TRUE(waitUntil([&] { return bridge->light(q("1"))["name"] == "Cuisine"; }));
    EXPECT_EQ(light->name, q("Cuisine")) << "the main screen's own record";
    ASSERT_TRUE(waitUntil([&] { return named<QLabel>(picker, "colorPickerTitle")->text() == q("COULEUR (Cuisine)"); }));

    named<QAbstractButton>(picker, "lampDeleteButton")->click();
    answerDeleteDialog(app.get(), true);
    ASSERT_TRUE(waitUntil([&] { return pending->value.has_value(); }));
    EXPECT_EQ(pending->value->action, ZelvaneLampActionResult::deleted);
    // Unlike the picker opened with no main screen behind it, a delete here also removes the light
    // from the list.
    ASSERT_EQ(state.lights.size(), 1u);
    EXPECT_EQ(state.lights.front()->name, q("Entrée"));
    EXPECT_FALSE(bridge->requests("DELETE", q("/api/") + key + q("/lights/1")).isEmpty());
}

TEST_F(ColorPickerScreenTest, TheKeyboardReachesEveryControl)
{
    showWindow({420, 860});
    const LightItemPtr light = makeLight("Salon", true, true);
    // Pure red has hue 0 and full saturation, the starting point for the arrow key check further
    // down.
    auto pending = openPicker({.light = light, .initialColor = ArgbColor(0xFFFF0000u)});
    ASSERT_TRUE(picker);
    auto *wheel = named<QWidget>(picker, "color-selection-wheel");
    wheel->setFocus(Qt::TabFocusReason);
    processPendingEvents();
    QStringList reached;
    for (int i = 0; i < 40; ++i) {
        QWidget *focus = QApplication::focusWidget();
        // The walk ends when the focus comes back to the wheel; the first round starts there and
        // must not stop. The limit of 40 keeps a broken chain from looping for ever.
        if (!focus || (i > 0 && focus == wheel))
            break;
        // Focus may pass through widgets outside the picker; those are stepped over but not
        // recorded.
        if (picker->isAncestorOf(focus))
            reached << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    for (const char *name : {"color-selection-wheel", "color-confirm-right", "colorPickerWarmth", "colorPickerBlink",
                             "colorPickerIntensity", "colorPickerPalette0", "colorPickerPalette11", "lampRenameButton",
                             "lampDeleteButton", "retourButton", "colorPickerActions", "local-close-button"})
        EXPECT_TRUE(reached.contains(q(name))) << name << " is not in the Tab chain: " << reached.join(q(", ")).toStdString();
    for (const char *name : {"color-preview-left", "colorPickerPaletteAdd"})
        EXPECT_FALSE(reached.contains(q(name))) << name << " does nothing and takes no focus";

    // The arrows turn the wheel: a quarter turn clockwise from red.
    wheel->setFocus(Qt::TabFocusReason);
    // Nine presses for 90 degrees, so 10 degrees for each key press. The tolerance below allows
    // for the rounding of the colour to 8 bits per channel.
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(wheel, Qt::Key_Right);
    float h = 0, s = 0, v = 0;
    QColor::fromRgba(picker->state().selected().argb).getHsvF(&h, &s, &v);
    EXPECT_NEAR(h * 360, 90, 1.5);
    EXPECT_NEAR(s, 1, 0.01);
    // Return on the confirm disc runs it (no bridge here: it stays and says so).
    auto *confirm = named<QWidget>(picker, "color-confirm-right");
    confirm->setFocus(Qt::TabFocusReason);
    QTest::keyClick(confirm, Qt::Key_Return);
    // This test never calls useBridge, so the send cannot succeed and the picker must stay open
    // with the reason.
    ASSERT_TRUE(waitUntil([&] { return picker->shownMessage() == q("Bridge Hue non connecté"); }));
    EXPECT_EQ(app->navigator()->depth(), 2);
}

TEST_F(ColorPickerScreenTest, WhatEachKindOfLampShows)
{
    struct Case {
        const char *kind;
        bool colour, white;
        // The two lists are checked differently: a shown widget must exist and be visible, an
        // absent one must not have been created at all, so hiding it would fail.
        QStringList shown, absent;
    };
    const Case cases[] = {
        {"colour and white", true, true,
         {q("colorPickerTabColors"), q("colorPickerTabWhites"), q("color-selection-wheel"), q("colorPickerWarmth"),
          q("colorPickerPalette"), q("lampActionButtons")},
         {q("color-confirm-white"), q("colorPickerBrightnessOnly")}},
        {"colour only", true, false, {q("color-selection-wheel"), q("colorPickerPalette"), q("lampActionButtons")},
         {q("colorPickerTabColors"), q("colorPickerWarmth"), q("color-confirm-white")}},
        {"white only", false, true, {q("color-confirm-white"), q("colorPickerWarmth"), q("lampActionButtons")},
         {q("colorPickerTabColors"), q("color-selection-wheel"), q("colorPickerPalette")}},
        {"neither", false, false, {q("colorPickerBrightnessOnly"), q("colorPickerIntensity"), q("colorPickerBlink")},
         {q("color-selection-wheel"), q("color-confirm-white"), q("colorPickerWarmth"), q("lampActionButtons")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        showWindow({420, 860});
        const LightItemPtr light = makeLight("Salon", c.colour, c.white);
        auto pending = openPicker({.light = light, .initialColor = light->color});
        ASSERT_TRUE(picker);
        for (const QString &name : c.shown) {
            auto *widget = picker->findChild<QWidget *>(name);
            // isVisibleTo asks whether the widget would show if the picker did, so the check does
            // not depend on the window being mapped.
            EXPECT_TRUE(widget && widget->isVisibleTo(picker)) << name.toStdString();
        }
        for (const QString &name : c.absent)
            EXPECT_FALSE(picker->findChild<QWidget *>(name)) << name.toStdString();
        if (auto *only = named<QLabel>(picker, "colorPickerBrightnessOnly"))
            EXPECT_EQ(only->text(), q("Luminosité uniquement"));
        // Ends this round's flow and removes its widgets, so the next kind of lamp starts with a
        // new window.
        closeWindow();
    }
}

TEST_F(ColorPickerScreenTest, ClosedWithoutAResult)
{
    showWindow({420, 860});
    const LightItemPtr light = makeLight("Salon", false, true);
    for (const char *how : {"local-close-button", "retourButton", "escape"}) {
        SCOPED_TRACE(how);
        // All three rounds share one window, so each also shows that the picker can be opened
        // again after the last way of leaving it.
        auto pending = openPicker({.light = light, .initialColor = light->color});
        ASSERT_TRUE(picker);
        if (q(how) == q("escape")) {
            picker->setFocus();
            QTest::keyClick(picker, Qt::Key_Escape);
        } else {
            named<QAbstractButton>(picker, how)->click();
        }
        ASSERT_TRUE(waitUntil([&] { return pending->value.has_value(); }));
        // Leaving gives a result with neither a colour nor an action, which is how the opener
        // tells it from a confirm or a delete.
        EXPECT_FALSE(pending->value->color.has_value());
        EXPECT_FALSE(pending->value->action.has_value());
        EXPECT_EQ(app->navigator()->depth(), 1);
    }
}

TEST_F(ColorPickerScreenTest, PicturesOfAColourAndAWhiteOnlyLamp)
{
    for (QSize size : {QSize(1280, 720), QSize(420, 860)}) {
        for (bool colour : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(size.width()).arg(colour).toStdString());
            showWindow(size);
            // The long name puts the title under pressure at both widths, above all in the narrow
            // window.
            const LightItemPtr light =
                makeLight(colour ? "Suspension du salon au-dessus de la grande table" : "Spot cuisine", colour, true);
            light->supportsColor = colour;
            auto pending = openPicker({.light = light, .initialColor = light->color});
            ASSERT_TRUE(picker);
            processPendingEvents();
            QStringList names{q("colorPickerTitle"), q("local-close-button"), q("colorPickerBlink"),
                              q("colorPickerIntensity")};
            // Only the widgets that this kind of lamp has are named: a white-only lamp has no
            // wheel, and its confirm button is a different one.
            if (colour)
                names << q("color-preview-left") << q("color-selection-wheel") << q("color-confirm-right");
            else
                names << q("color-confirm-white") << q("colorPickerWarmth");
            const QImage image = expectPicture(app.get(), names);
            EXPECT_TRUE(image.save(QDir(shotsDir()).filePath(
                QStringLiteral("color_picker_%1_%2x%3.png")
                    .arg(colour ? q("colour") : q("white"))
                    .arg(size.width())
                    .arg(size.height()))));
            if (colour) {
                // The wheel's gradient turns clockwise from 3 o'clock: red at
                // the right, yellow-green at the bottom, blue at the top.
                auto *wheel = named<QWidget>(picker, "color-selection-wheel");
                const QImage disc = wheel->grab().toImage();
                // Taken from the grabbed image rather than the widget, as the two differ in pixels
                // on a scaled display.
                const int r = disc.width() / 2;
                auto at = [&](double degrees) {
                    const double a = degrees * M_PI / 180.0;
                    // Four pixels inside the edge, where the saturation is almost full but the
                    // smoothed border is not sampled.
                    return QColor(disc.pixel(int(r + std::cos(a) * (r - 4)), int(r + std::sin(a) * (r - 4))));
                };
                EXPECT_GT(at(0).red(), 200);
                EXPECT_LT(at(0).blue(), 120);
                // Sampled at 100 rather than 90 to be clearly on the green side: pure hue 100 is
                // about (85, 255, 0), and hue 260 below is about (85, 0, 255). The bounds leave
                // room for the slightly lower saturation inside the rim.
                EXPECT_GT(at(100).green(), 150) << "a quarter turn clockwise: yellow to green";
                EXPECT_LT(at(100).blue(), 130);
                EXPECT_GT(at(260).blue(), 180) << "three quarters: blue";
                EXPECT_LT(at(260).red(), 150);
            }
            closeWindow();
            // Nobody answered the picker here, so the value can only come from the window closing
            // under it; pending still holds the result afterwards.
            EXPECT_TRUE(pending->value.has_value()) << "the opener heard the picker go";
        }
    }
}

} // namespace
