// The bridge menu's flows against fake bridges on the test network, with the
// manual clock: opening, the connection test, detection and link-button
// pairing, switching to a saved bridge, adding a bridge by typed address, and
// flows that outlive their menu.
#include "bridge/bridge_profiles.h"
#include "bridge/bridge_selection.h"
#include "bridge/hue_bridge_discovery.h"
#include "bridge/hue_bridge_setup_transport.h"
#include "bridge_menu/bridge_discovery_search.h"
#include "bridge_menu/bridge_menu_controller.h"
#include "bridge/saved_bridge_diagnostics.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "local_sync/local_device_id.h"
#include "local_sync/local_sync_service.h"
#include "store/credential_protection.h"
#include "fakes/fake_bridge.h"
#include "fakes/fake_mdns_responder.h"
#include "fakes/fake_relay.h"
#include "fakes/fake_service.h"
#include "net/hue_bridge_discovery_io.h"
#include "net/hue_http_client.h"
#include "net/network_probe.h"
#include "net/service_client.h"
#include "store/active_bridge.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/record_printers.h"
#include "support/zelvane_test.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Runs BridgeMenuController and HueBridgeDiscoverySearch as coroutines, then checks the menu's
// state, the stored active bridge and profiles, and the requests that the fakes logged. Hooks on
// the controller play the user's part in pages and dialogs. Time comes from a manual clock: a test
// advances it by hand to stop at an exact moment, or starts `pump` to let the event loop move it.
// A spy on the selection revision counts how often a change of bridge is announced. Tests that
// start fakes first require the test network.
QString q(const char *text) { return QString::fromUtf8(text); }

// A pairing attempt is a POST to exactly /api, so zero here means that no new key was asked of
// this bridge.
int postsTo(const FakeBridge &bridge) { return int(bridge.requests("POST", q("/api")).size()); }

class BridgeMenuTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        // This override replaces the base fixture's SetUp, so the base has to be called by hand,
        // before its settings are overridden below.
        ZelvaneTest::SetUp();
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        // No service and no cloud list answer unless a test starts one; no
        // mDNS responder answers, and its windows are short.
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvanePrefs().setString(kHueCloudDiscoveryUrlKey, q("https://192.168.77.9/discovery"));
        hueDiscoveryIoSettings().mdnsService = fakeMdnsUniqueService();
        hueDiscoveryIoSettings().ptrWindowMs = 50;
        // With an empty list the code under test sees no host interface, whatever networks the
        // machine running the test has.
        zelvaneInstallInterfaceLister([] { return QList<HostInterface>{}; });
        clock = &installManualClock();
        // The manual clock moves on only while no exchange waits on its
        // deadline (beyond `idleTimers`, the timers a test keeps running), so
        // a busy machine never makes a quick answer late.
        QObject::connect(&pump, &QTimer::timeout, [this] {
            // Pauses made with sleepFor are counted as sleepers, not timers, so a pairing pause
            // does not hold the clock. With `idleTimers` at 0 one armed timer stops it; at 1 that
            // timer may stay armed and a second one stops it. The step of 250 ms divides 1000
            // evenly, so a pause of 1 s ends after four ticks at exactly 1000 ms, which the tests
            // on attempt spacing rely on.
            if (clock->timers() <= idleTimers)
                clock->advance(250);
        });
    }

    void TearDown() override
    {
        // Stopped before the base fixture is torn down, so that no further tick reaches the clock
        // during that work.
        pump.stop();
        ZelvaneTest::TearDown();
    }

    // Writes the active bridge straight into the preferences: this announces no change, stores no
    // profile and leaves the model untouched. Tests that need one of those do it themselves. The
    // id is stored in upper case while the fake reports lower case, so comparisons have to ignore
    // case. With an empty `key`, the key to use is the one addUser returns.
    static QString makeActive(FakeBridge &bridge, const QString &key = QString())
    {
        const QString userKey = bridge.addUser(key);
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge.host());
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge.bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), userKey);
        return userKey;
    }

    // Records every status line the menu shows.
    static QStringList *recordStatuses(BridgeMenuController &menu)
    {
        // The list lives as long as the menu: the `destroyed` connection deletes it, so the
        // returned pointer must not be used after the menu is gone. Texts set before this call are
        // not in it.
        auto *seen = new QStringList;
        // The text is read from the state while the signal is being emitted, so a status that is
        // replaced a moment later is still recorded.
        QObject::connect(&menu, &BridgeMenuController::statusChanged, &menu,
                         [seen, &menu] { *seen << menu.state().statusText; });
        QObject::connect(&menu, &QObject::destroyed, [seen] { delete seen; });
        return seen;
    }

    // Set by SetUp from the installed clock; the fixture holds a plain pointer and does not delete
    // it.
    ManualClock *clock = nullptr;
    // Stays stopped until a test starts it. Tests that must catch a flow in the middle of a pause
    // leave it stopped and advance the clock themselves.
    QTimer pump;
    // Number of armed timers that may coexist with moving time. A test raises it while a
    // long-lived limit is armed and must put it back to 0, or a request's deadline could run down
    // while its answer is on the way.
    size_t idleTimers = 0;
};

// ---- The detection page's logic ----------------------------------------------

HueDiscoveredBridge candidate(const char *ip, bool verified, const char *model = "V2")
{
    HueDiscoveredBridge bridge;
    bridge.ip = q(ip);
    // Candidates made here share one id and differ by address and flag. The page still counts two
    // of them as two bridges, so its headings go by entries, not by ids.
    bridge.id = q("001788FFFE000001");
    bridge.model = q(model);
    bridge.verified = verified;
    return bridge;
}

// The operation needs 40 s and the page waits 25 s, so the answer arrives after the page has given
// up. The page must then keep its error and its empty result list.
TEST_F(BridgeMenuTest, DiscoverySearchStopsWaitingAfter25SecondsAndIgnoresTheLateAnswer)
{
    bool answered = false;
    HueBridgeDiscoverySearch page([&]() -> QCoro::Task<QList<HueDiscoveredBridge>> {
        co_await zelvaneClock().sleepFor(40000);
        answered = true;
        co_return QList<HueDiscoveredBridge>{candidate("192.168.77.50", true)};
    });
    page.runSearch();
    EXPECT_EQ(page.phase(), HueBridgeDiscoverySearch::Phase::searching);
    // The two advances pin the limit on both sides: still searching at 24999 ms, given up at 25000
    // ms.
    clock->advance(24999);
    EXPECT_TRUE(page.searching()) << "not before 25 s";
    clock->advance(1);
    EXPECT_FALSE(page.searching());
    EXPECT_EQ(page.searchError(), q("Le délai de recherche est dépassé. Aucun résultat fiable ne peut être confirmé. "
                                    "Tu peux réessayer ou indiquer une IP locale."));
    EXPECT_EQ(page.heading(), q("RECHERCHE NON ABOUTIE"));
    // The clock now stands at 45 s, past the operation's 40 s. Its coroutine resumes and sets
    // `answered`, which proves that the unused answer really came.
    clock->advance(20000);
    processPendingEvents();
    EXPECT_TRUE(answered) << "the search itself went on";
    EXPECT_TRUE(page.results().isEmpty()) << "its late answer is not used";
    EXPECT_EQ(page.phase(), HueBridgeDiscoverySearch::Phase::nothingFound);

    // "RECOMMENCER" starts over; this search's answer at 40 s is late too.
    page.runSearch();
    EXPECT_TRUE(page.searching());
    EXPECT_FALSE(page.searchError().has_value());
    // A single jump passes both the new 25 s limit and the 40 s answer. The limit must still take
    // effect first, otherwise the candidate would appear in the results.
    clock->advance(40000);
    processPendingEvents();
    EXPECT_EQ(page.phase(), HueBridgeDiscoverySearch::Phase::nothingFound);
    EXPECT_TRUE(page.results().isEmpty());
}

// One unverified address among two is enough to turn the heading from detected bridges into
// addresses to check. A HueDiscoveryException shows its own message, while another exception such
// as runtime_error gets a general text and its "boom" stays hidden.
TEST_F(BridgeMenuTest, DiscoverySearchOutcomesAndHeadings)
{
    struct Case {
        const char *why;
        std::function<QList<HueDiscoveredBridge>()> answer; // throws for a failure
        const char *heading;
        const char *detail;
    };
    const Case cases[] = {
        {"one verified", [] { return QList{candidate("192.168.77.50", true)}; }, "1 BRIDGE DÉTECTÉ", nullptr},
        {"two verified", [] { return QList{candidate("192.168.77.50", true), candidate("192.168.77.51", true)}; },
         "2 BRIDGES DÉTECTÉS", nullptr},
        {"one not verified", [] { return QList{candidate("192.168.77.50", true), candidate("192.168.77.51", false)}; },
         "2 ADRESSE(S) À VÉRIFIER", nullptr},
        {"nothing", [] { return QList<HueDiscoveredBridge>{}; }, "AUCUN BRIDGE DÉTECTÉ",
         "Vérifie que cet appareil et le Bridge utilisent le même réseau, puis recommence."},
        {"discovery failure", []() -> QList<HueDiscoveredBridge> { throw HueDiscoveryException(q("Réseau absent.")); },
         "RECHERCHE NON ABOUTIE", "Réseau absent."},
        {"other failure", []() -> QList<HueDiscoveredBridge> { throw std::runtime_error("boom"); },
         "RECHERCHE NON ABOUTIE",
         "La recherche a échoué. Cela ne prouve pas l’absence de Bridge. Vérifie le réseau ou indique une IP locale."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        HueBridgeDiscoverySearch page([&c]() -> QCoro::Task<QList<HueDiscoveredBridge>> {
            // The short pause makes the operation suspend, so the page goes through its searching
            // state before the answer or the exception arrives.
            co_await zelvaneClock().sleepFor(10);
            co_return c.answer();
        });
        page.runSearch();
        clock->advance(10);
        processPendingEvents();
        ASSERT_FALSE(page.searching());
        EXPECT_EQ(page.heading(), q(c.heading));
        // Rows that end with results leave `detail` null, because the empty-page text is of
        // interest just when there is nothing to list.
        if (c.detail)
            EXPECT_EQ(page.emptyDetail(), q(c.detail));
        // A limit left armed would show up here as one timer, and would also hold back `pump` in a
        // test that uses it.
        EXPECT_EQ(clock->timers(), 0u) << "the limit stops with the answer";
    }
    // With an empty model the line falls back to "Bridge Hue", and an unverified candidate gets a
    // second line saying that local access is not confirmed.
    EXPECT_EQ(HueBridgeDiscoverySearch::resultLine(candidate("192.168.77.51", false, "")),
              q("Bridge Hue · 192.168.77.51\nAccès local non confirmé — association à vérifier"));
}

TEST_F(BridgeMenuTest, DiscoveryPageManualInput)
{
    // The search operation can be null because this test uses the manual field without running a
    // search.
    HueBridgeDiscoverySearch page(nullptr);
    const QString error = q("Indique une IP locale (ex. 192.168.1.20) ou la liste JSON fournie par Hue.");
    // Four kinds of refusal give the same error: an address with three parts, a JSON list without
    // entries, an address outside the private ranges, and plain text.
    for (const char *bad : {"192.168.1", "[]", "8.8.8.8", "pas une adresse"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(page.useManualAddress(q(bad)).has_value());
        EXPECT_EQ(page.manualError(), error);
    }
    // Surrounding blanks are accepted. The result stays unverified, since the page reads the text
    // without contacting the address, and a success clears the error left by the earlier attempts.
    const auto typed = page.useManualAddress(q(" 192.168.1.20 "));
    ASSERT_TRUE(typed.has_value());
    ASSERT_EQ(typed->size(), 1);
    EXPECT_EQ(typed->first().ip, q("192.168.1.20"));
    EXPECT_FALSE(typed->first().verified);
    EXPECT_FALSE(page.manualError().has_value());
    // The same field also takes the JSON list; the address then comes from its `internalipaddress`
    // entry.
    const auto listed = page.useManualAddress(q(R"([{"id":"001788fffe000002","internalipaddress":"192.168.1.21"}])"));
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->first().ip, q("192.168.1.21"));
}

// The code is chosen from the error's status and timeout flag: 401 and 403 mean authorization,
// status 0 with the flag set means timeout, and both 500 and a refused connection without the flag
// count as a connection failure.
TEST(BridgeMenuTexts, LocalFailureTextsByTheErrorsKind)
{
    const struct {
        std::exception_ptr error;
        const char *code;
    } cases[] = {
        {std::make_exception_ptr(HueRequestError(q("HTTP 401 for https://192.168.77.10/api/***/lights"), 401)),
         "BRIDGE_LOCAL_AUTH"},
        {std::make_exception_ptr(HueRequestError(q("HTTP 403 for https://192.168.77.10/api/***/lights"), 403)),
         "BRIDGE_LOCAL_AUTH"},
        {std::make_exception_ptr(HueRequestError(
             q("Bridge Hue inaccessible: pas de réponse complète en 4000 ms (https://192.168.77.10/api/***/lights)"), 0,
             true)),
         "BRIDGE_LOCAL_TIMEOUT"},
        {std::make_exception_ptr(HueRequestError(q("HTTP 500 for https://192.168.77.10/api/***/lights"), 500)),
         "BRIDGE_LOCAL_CONNECTION"},
        {std::make_exception_ptr(HueRequestError(q("Bridge Hue inaccessible: Connection refused"))),
         "BRIDGE_LOCAL_CONNECTION"},
    };
    for (const auto &c : cases) {
        const QString text = zelvaneLocalDiagnosticFailure(c.error);
        EXPECT_TRUE(text.endsWith(q("\n\nCode de diagnostic : ") + q(c.code))) << text.toStdString();
    }
    // The overload taking a kind gives the whole text directly. One kind is compared in full here,
    // while the table checks just the ending with the code.
    EXPECT_EQ(zelvaneLocalDiagnosticFailure(HueLocalFailureKind::authorization),
              q("Le Bridge refuse l’accès local.\n\nQue faire ? Vérifie que tu es sur le même réseau que le Bridge, puis "
                "renouvelle son association dans AJOUTER UN BRIDGE en utilisant le bouton du Bridge.\n\nCode de "
                "diagnostic : BRIDGE_LOCAL_AUTH"));
}

// ---- Detection and pairing ----------------------------------------------------

TEST_F(BridgeMenuTest, FreshInstallFindsPairsAndSavesTheBridgeAnnouncingOnce)
{
    // Follows a first use from an empty store to a saved bridge: cloud list, verification,
    // confirmation, pairing, then the light count. The listed id "x" is not the bridge's own, so
    // the id found in the store at the end has to come from the bridge itself.
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    bridge.addLight(q("1"), {{"name", "Salon"}});
    bridge.addLight(q("2"), {{"name", "Cuisine"}});
    FakeService service;
    service.useAsProgramService();
    zelvanePrefs().setString(kHueCloudDiscoveryUrlKey, service.baseUrl() + q("/discovery"));
    service.script("GET", q("/discovery"),
                   {.body = (q(R"([{"id":"x","internalipaddress":")") + bridge.host() + q(R"("}])")).toUtf8()});
    // The user presses the link button after three refused attempts.
    QObject::connect(&bridge, &FakeHttpServer::requestReceived, &bridge, [&bridge](const FakeRequest &request) {
        // The signal arrives when the request is already logged but not yet answered. At a count
        // of four the button is therefore pressed in time for that same fourth request to succeed,
        // after three refusals.
        if (request.method == "POST" && request.path == q("/api") && postsTo(bridge) == 4)
            bridge.pressLinkButton();
    });

    BridgeMenuController menu;
    QStringList *statuses = recordStatuses(menu);
    QString pageHeading;
    QStringList prompted;
    menu.hooks.showDiscoveryPage =
        [&](HueBridgeSearchOperation search) -> QCoro::Task<std::optional<QList<HueDiscoveredBridge>>> {
        HueBridgeDiscoverySearch page(search);
        // The page's limit stays armed during the whole search. Without this allowance `pump`
        // would see one timer and hold the clock until the search ended.
        idleTimers = 1; // the page's 25 s limit
        page.runSearch();
        // `changed` may be emitted for something other than the end of the search, so the
        // condition is tested again after each wake-up.
        while (page.searching())
            co_await qCoro(&page, &HueBridgeDiscoverySearch::changed);
        // Back to 0 before the pairing and light requests, whose deadlines must hold the clock
        // while they wait for an answer.
        idleTimers = 0;
        pageHeading = page.heading();
        co_return page.results(); // "CONTINUER"
    };
    menu.hooks.confirmPairing = [&](HueDiscoveredBridge found) -> QCoro::Task<bool> {
        prompted << found.displayName();
        co_return true; // "ASSOCIER"
    };
    // Created before the flow starts, so it sees the announcements of both the pairing and the
    // connection test that follows it; together they must give one.
    QSignalSpy announced(&zelvaneBridgeSelectionRevision(), &RevisionNotifier::changed);

    runTask(menu.initialize());
    EXPECT_EQ(menu.state().statusText, q("Aucun Bridge associé. Lance la détection automatique."));
    EXPECT_TRUE(bridge.log().isEmpty()) << "no request without a stored address";

    pump.start(20);
    runTask(menu.showNetworkBridgeDiscovery(), 60000);

    EXPECT_EQ(pageHeading, q("1 BRIDGE DÉTECTÉ"));
    EXPECT_EQ(prompted, QStringList{q("Philips hue")});
    // After refusal n the countdown shows 20 - n: 19, 18 and 17. The fourth attempt succeeds, so
    // 16 must not appear.
    EXPECT_EQ(postsTo(bridge), 4);
    for (const char *countdown : {"Appuie sur le bouton central du Bridge (19 s)…",
                                  "Appuie sur le bouton central du Bridge (18 s)…",
                                  "Appuie sur le bouton central du Bridge (17 s)…"})
        EXPECT_TRUE(statuses->contains(q(countdown))) << countdown;
    EXPECT_FALSE(statuses->contains(q("Appuie sur le bouton central du Bridge (16 s)…")));
    const auto posts = bridge.requests("POST", q("/api"));
    for (int i = 1; i < posts.size(); ++i)
        EXPECT_EQ(posts[i].monotonicMs - posts[i - 1].monotonicMs, 1000) << "attempts 1 s apart on the clock";

    EXPECT_EQ(menu.state().statusText, q("Bridge connecté. ALLER À L’ACCUEIL"));
    EXPECT_EQ(menu.state().connection(), BridgeMenuConnection::piloted);
    EXPECT_EQ(menu.state().lightCount, 2);
    EXPECT_FALSE(menu.state().searching);
    EXPECT_FALSE(menu.state().pairing);
    EXPECT_FALSE(menu.state().pairingSecondsLeft.has_value());
    const ActiveBridge stored = zelvaneActiveBridge();
    ASSERT_TRUE(stored.key.has_value());
    EXPECT_TRUE(bridge.hasUser(*stored.key));
    EXPECT_EQ(stored.address, bridge.host());
    // Stored and reported ids differ in case, hence the conversion before comparing.
    EXPECT_EQ(stored.id.value_or(QString()).toLower(), bridge.bridgeId());
    EXPECT_EQ(zelvanePrefs().getString(q("zelvane_bridge_model")), q("V2"));
    ASSERT_EQ(menu.state().savedBridges.size(), 1);
    EXPECT_EQ(menu.state().savedBridges.first().lightCount, 2);
    EXPECT_EQ(announced.count(), 1) << "one new bridge, one announcement";
}

// Pairing fails in four ways while another bridge is piloted. The failure may change what the menu
// works on, but the stored address, key and model of the piloted bridge must survive, and nothing
// may be announced.
TEST_F(BridgeMenuTest, PairingOutcomes)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Case {
        const char *why;
        const char *answer; // the bridge's answer to every pairing POST; none: the link button is never pressed
        const char *status;
        int posts;
    };
    const Case cases[] = {
        {"never pressed", nullptr, "Association expirée. Appuie sur le bouton du Bridge puis réessaie.", 20},
        {"another bridge error", R"([{"error":{"type":7,"description":"invalid value"}}])",
         "Erreur : invalid value", 1},
        {"an error without description", R"([{"error":{"type":7}}])", "Erreur : Erreur inconnue", 1},
        {"not a list", R"({"success":{"username":"abc"}})", "Réponse inattendue du Bridge Hue", 1},
    };
    pump.start(20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A bridge is piloted; the user pairs another one by its address.
        FakeBridge piloted;
        const QString pilotedKey = makeActive(piloted);
        // A V1 here differs from the V2 that the menu reads from the other bridge, so a model
        // stored too early would be noticed.
        zelvanePrefs().setString(q("zelvane_bridge_model"), q("V1"));
        FakeBridge other;
        if (c.answer)
            other.script("POST", q("/api"), {.body = QByteArray(c.answer)});
        BridgeMenuController menu;
        QStringList *statuses = recordStatuses(menu);
        QSignalSpy announced(&zelvaneBridgeSelectionRevision(), &RevisionNotifier::changed);
        // The blanks around the address must be dropped, as the state is later compared with the
        // bare host.
        menu.setAddressText(q(" ") + other.host() + q(" "));

        runTask(menu.connectBridge(), 60000);

        EXPECT_EQ(menu.state().statusText, q(c.status));
        EXPECT_EQ(postsTo(other), c.posts);
        EXPECT_FALSE(menu.state().pairing);
        EXPECT_EQ(menu.state().bridgeIp, other.host()) << "the menu keeps the new address";
        EXPECT_EQ(menu.state().bridgeModel, q("V2"));
        EXPECT_FALSE(menu.state().paired()) << "so it offers the pairing again";
        const ActiveBridge stored = zelvaneActiveBridge();
        EXPECT_EQ(stored.address, piloted.host());
        EXPECT_EQ(stored.key, pilotedKey);
        EXPECT_EQ(zelvanePrefs().getString(q("zelvane_bridge_model")), q("V1"))
            << "the model of a bridge that was not paired is not stored";
        EXPECT_EQ(announced.count(), 0);
        // Twenty attempts have nineteen pauses between them, hence 19000 ms from first to last.
        // The twentieth refusal brings the countdown to 0 s and ends the run. A different bridge
        // error stops it at the first attempt instead.
        if (c.posts == 20) {
            EXPECT_TRUE(statuses->contains(q("Appuie sur le bouton central du Bridge (0 s)…")));
            const auto posts = other.requests("POST", q("/api"));
            EXPECT_EQ(posts.last().monotonicMs - posts.first().monotonicMs, 19000) << "19 pauses of 1 s";
        }
    }

    // No address at all.
    BridgeMenuController menu;
    // The preferences still hold the piloted address from the last row. The menu reports a missing
    // address all the same, because it goes by its own state and nothing was loaded into it.
    runTask(menu.connectBridge());
    EXPECT_EQ(menu.state().statusText, q("Entrer l’adresse IP du Bridge manuellement"));
}

// Cancelling changes the state at once, but the suspended run learns of it when its pause ends. It
// must then finish without another request.
TEST_F(BridgeMenuTest, CancelledPairingStopsAtItsNextStep)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    BridgeMenuController menu;
    menu.setAddressText(bridge.host());
    bool done = false;
    // The menu and the flag are passed as parameters because the lambda object is gone after this
    // statement: a coroutine keeps its parameters, while captures would dangle after the first
    // suspension.
    [](BridgeMenuController &m, bool &flag) -> QCoro::Task<> {
        co_await m.connectBridge();
        flag = true;
    }(menu, done);
    // `pump` is not running, so the run stays in its first pause for as long as the checks below
    // need.
    ASSERT_TRUE(waitUntil([&] { return clock->sleepers() == 1; }, 30000)) << "waiting after the first refusal";
    EXPECT_EQ(menu.state().pairingSecondsLeft, 19);
    // This call returns without the clock moving: it sees the run in progress and sends nothing.
    runTask(menu.connectBridge());
    EXPECT_EQ(postsTo(bridge), 1) << "one pairing run at a time";
    menu.cancelPairing();
    EXPECT_FALSE(menu.state().pairing);
    EXPECT_EQ(menu.state().statusText, q("Appuyez sur le bouton du Bridge"));
    // Ends the pause of 1 s. The request count is checked after the run has finished, so a late
    // second attempt would be counted.
    clock->advance(1000);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(postsTo(bridge), 1);
}

// Prepared candidates skip the search, so this test needs no network. Declining to choose must
// leave no address in the menu and must not lead to the pairing question.
TEST_F(BridgeMenuTest, SeveralCandidatesAndNoChoiceChangeNothing)
{
    BridgeMenuController menu;
    QList<HueDiscoveredBridge> offered;
    menu.hooks.chooseCandidate = [&](QList<HueDiscoveredBridge> candidates)
        -> QCoro::Task<std::optional<HueDiscoveredBridge>> {
        offered = candidates;
        co_return std::nullopt; // "ANNULER"
    };
    bool prompted = false;
    menu.hooks.confirmPairing = [&](HueDiscoveredBridge) -> QCoro::Task<bool> {
        prompted = true;
        co_return false;
    };
    const QList<HueDiscoveredBridge> two{candidate("192.168.77.50", true), candidate("192.168.77.51", true)};
    QList<bool> searching;
    // The flag is recorded at each signal. The expected pair shows that searching is switched on
    // once and off once, even though the user cancels.
    QObject::connect(&menu, &BridgeMenuController::activityChanged, [&] { searching << menu.state().searching; });
    HueDiscoverBridgeOptions prepared{.preparedCandidates = two};
    runTask(menu.discoverBridge(prepared));
    EXPECT_EQ(offered, two);
    EXPECT_FALSE(prompted);
    EXPECT_EQ(searching, (QList<bool>{true, false}));
    EXPECT_EQ(menu.state().statusText, q("Recherche automatique des Bridges Hue..."));
    EXPECT_FALSE(menu.state().bridgeIp.has_value());

    // An empty prepared list.
    HueDiscoverBridgeOptions none{.preparedCandidates = QList<HueDiscoveredBridge>{}};
    // An empty list still counts as prepared: the outcome is the text for no bridge found.
    runTask(menu.discoverBridge(none));
    EXPECT_EQ(menu.state().statusText,
              q("Aucun Bridge trouvé. Vérifie que le téléphone et le Bridge utilisent le même réseau Wi-Fi."));
}

// ---- Opening, the connection test, saved bridges --------------------------------

TEST_F(BridgeMenuTest, OpeningReconnectsTheSavedBridgeWithoutAnnouncingAChange)
{
    // Opening a menu on a stored bridge tests the connection and creates the missing profile, but
    // the choice itself is unchanged. Hence zero announcements, which would otherwise stop work
    // running on the bridge.
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    bridge.addLight(q("1"), {{"name", "Salon"}});
    makeActive(bridge);
    QSignalSpy announced(&zelvaneBridgeSelectionRevision(), &RevisionNotifier::changed);
    pump.start(20);

    BridgeMenuController menu;
    QStringList *statuses = recordStatuses(menu);
    runTask(menu.initialize(), 60000);
    EXPECT_EQ(statuses->value(0), q("Reconnexion automatique Hue..."));
    EXPECT_EQ(menu.state().statusText, q("Bridge connecté - 1 lumière(s) trouvée(s)"));
    EXPECT_EQ(menu.state().connection(), BridgeMenuConnection::piloted);
    EXPECT_EQ(postsTo(bridge), 0) << "no pairing";
    ASSERT_EQ(menu.state().savedBridges.size(), 1) << "the stored bridge became a profile";
    EXPECT_EQ(menu.state().savedBridges.first().lightCount, 1);

    // Testing the piloted bridge again changes nothing that is stored.
    EXPECT_TRUE(runTask(menu.readLightCount(), 60000));
    EXPECT_EQ(announced.count(), 0) << "a connection test does not stop what runs on the bridge";

    // A refused key.
    zelvanePrefs().setString(q("zelvane_application_key"), q("unknownkey123"));
    BridgeMenuController refused;
    // Loads the stored bridge without testing it: the status says that it is saved, and the
    // request comes with readLightCount.
    runTask(refused.loadSavedBridge(false, false));
    EXPECT_EQ(refused.state().statusText, q("Hub enregistré"));
    EXPECT_FALSE(runTask(refused.readLightCount(), 60000));
    EXPECT_EQ(refused.state().statusText, q("Bridge refuse la connexion"));
    EXPECT_TRUE(refused.state().diagnosticText.endsWith(q("BRIDGE_LOCAL_AUTH")));
    EXPECT_EQ(refused.state().connection(), BridgeMenuConnection::unreachable);
}

// In remote mode the lights are read through the relay, which answers from the fake bridge's data
// without adding to its log. The log therefore shows just what was sent to the bridge directly,
// and it must stay empty.
TEST_F(BridgeMenuTest, ATestThroughTheRelayReportsTheRemoteRoute)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    bridge.addLight(q("1"), {{"name", "Salon"}});
    bridge.addLight(q("2"), {{"name", "Bureau"}});
    FakeService service;
    service.useAsProgramService();
    FakeRelay relay(service);
    relay.serveFrom(&bridge);
    makeActive(bridge);
    zelvaneSetConnectionMode(HueConnectionMode::remote);
    pump.start(20);

    BridgeMenuController menu;
    runTask(menu.loadSavedBridge(false, false));
    EXPECT_TRUE(runTask(menu.readLightCount(), 60000));
    EXPECT_EQ(menu.state().statusText, q("Bridge connecté via API distante - 2 lumière(s) trouvée(s)"));
    EXPECT_EQ(menu.state().diagnosticText, q("OK - API distante (2 lumière(s))"));
    EXPECT_TRUE(bridge.log().isEmpty()) << "no CLIP v2 detection, nothing on the local network: " << [&] {
        std::string seen;
        for (const FakeRequest &request : bridge.log())
            seen += request.method.toStdString() + " " + request.target.toStdString() + " ("
                    + request.header("user-agent").toStdString() + ") ";
        return seen;
    }();

    // The relay fails: its own diagnostic is the status and the diagnostic.
    relay.answerAlways({.status = 502, .body = "{}"});
    EXPECT_FALSE(runTask(menu.readLightCount(), 60000));
    // For a relay failure the menu shows one text in both places, unlike the local refusal, which
    // has a short status and a longer diagnostic.
    EXPECT_EQ(menu.state().statusText, menu.state().diagnosticText);
    EXPECT_TRUE(menu.state().statusText.contains(q("Code de diagnostic")));
    EXPECT_EQ(menu.state().connection(), BridgeMenuConnection::unreachable);
}

// The requested page opens in a later turn of the event loop, after initialize has finished. The
// stored bridge is loaded but not tested, so its state stays at awaiting a test and its log stays
// empty.
TEST_F(BridgeMenuTest, OpeningForTheSavedBridgesOrHubProSkipsTheReconnect)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    const QString key = makeActive(bridge);
    // The profile is stored beforehand because makeActive writes the active bridge alone, and
    // these pages concern saved bridges.
    runTask(zelvaneRememberPrivateBridgeProfile(key, bridge.bridgeId().toUpper(), bridge.host(), q("V2")));
    struct Case {
        const char *why;
        BridgeMenuOptions options;
        const char *opened;
    };
    const Case cases[] = {
        {"saved bridges", {.openSavedBridges = true}, "list"},
        {"Hub Pro wins", {.openSavedBridges = true, .openHubPro = true}, "hubpro"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        BridgeMenuController menu(c.options);
        QStringList opened;
        menu.hooks.openSavedBridges = [&] { opened << q("list"); };
        menu.hooks.openHubPro = [&] { opened << q("hubpro"); };
        runTask(menu.initialize());
        EXPECT_EQ(menu.state().statusText, q("Hub enregistré"));
        EXPECT_EQ(menu.state().connection(), BridgeMenuConnection::awaitingTest);
        EXPECT_TRUE(opened.isEmpty()) << "after the first frame";
        // Runs the queued opening. With both options set, exactly one page opens, the one for the
        // Hub Pro.
        processPendingEvents();
        EXPECT_EQ(opened, QStringList{q(c.opened)});
        EXPECT_TRUE(bridge.log().isEmpty()) << "no reconnect";
    }
    // Closed before the first frame: nothing opens.
    BridgeMenuController closing(BridgeMenuOptions{.openSavedBridges = true});
    bool opened = false;
    closing.hooks.openSavedBridges = [&] { opened = true; };
    runTask(closing.initialize());
    // Closing happens between the end of initialize and the queued opening, so the opening has to
    // check for it when its turn comes.
    closing.close();
    processPendingEvents();
    EXPECT_FALSE(opened);
}

// The stored address no longer answers and the cloud list offers another one. The stored key may
// go to the new address just when the bridge there has the stored id; with a different id, or none
// stored, the menu stays with the old choice.
TEST_F(BridgeMenuTest, ASavedBridgeAtANewAddressIsFoundAgainOnlyByItsId)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Case {
        const char *why;
        bool sameId;
        bool idStored;
        bool reconnects;
    };
    const Case cases[] = {
        {"same bridge at a new address", true, true, true},
        {"no stored id: no candidate qualifies", true, false, false},
        {"another bridge", false, true, false},
    };
    pump.start(20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Profiles saved by an earlier row would give the menu further known bridges, so each row
        // starts without them.
        zelvanePrefs().remove(kPrivateBridgeProfilesKey);
        auto old = std::make_unique<FakeBridge>();
        FakeBridge::Options options;
        if (c.sameId)
            options.bridgeId = old->bridgeId();
        FakeBridge found(options);
        found.addLight(q("1"), {{"name", "Salon"}});
        const QString key = makeActive(*old);
        // The found bridge accepts the stored key in all rows. A key sent to it by mistake would
        // therefore work, and the rows without a reconnect show that the id check decides and not
        // a refusal.
        found.addUser(key);
        // Without a stored id there is nothing to compare, so even the right bridge does not
        // qualify.
        if (!c.idStored)
            zelvanePrefs().remove(q("zelvane_bridge_id"));
        const QString oldHost = old->host();
        // Nothing answers at the stored address any more (the address stays
        // this test's, so no other suite's fake takes it meanwhile).
        old->script("*", q("*"), {.drop = true});
        FakeService service;
        service.useAsProgramService();
        zelvanePrefs().setString(kHueCloudDiscoveryUrlKey, service.baseUrl() + q("/discovery"));
        service.script("GET", q("/discovery"),
                       {.body = (q(R"([{"id":"x","internalipaddress":")") + found.host() + q(R"("}])")).toUtf8()});
        QSignalSpy announced(&zelvaneBridgeSelectionRevision(), &RevisionNotifier::changed);

        BridgeMenuController menu;
        QStringList *statuses = recordStatuses(menu);
        // One call covers the failed attempt at the old address, the new detection and, where the
        // id matches, the reconnection.
        runTask(menu.initialize(), 60000);

        EXPECT_TRUE(statuses->contains(q("Adresse du Bridge modifiée. Nouvelle détection automatique…")));
        EXPECT_FALSE(menu.state().searching);
        bool keySent = false;
        // A key can travel in the path of the older API or in the `hue-application-key` header of
        // the newer one, so both places are searched.
        for (const FakeRequest &request : found.log())
            keySent = keySent || request.target.contains(key) || request.header("hue-application-key") == key.toUtf8();
        if (c.reconnects) {
            EXPECT_EQ(menu.state().statusText, q("Bridge connecté - 1 lumière(s) trouvée(s)"));
            EXPECT_EQ(zelvaneActiveBridge().address, found.host());
            EXPECT_EQ(announced.count(), 1) << "the stored address changed once";
        } else {
            EXPECT_EQ(menu.state().statusText, q("Le Bridge enregistré n’a pas pu être reconnecté. Aucune clé n’a été "
                                                 "essayée sur un autre Bridge."));
            EXPECT_FALSE(keySent);
            EXPECT_EQ(zelvaneActiveBridge().address, oldHost);
            EXPECT_EQ(announced.count(), 0);
        }
    }
}

// A bridge that is already saved needs no link button if its key works locally. A key starting
// with "remote_" counts as usable through the relay alone, so that bridge is offered for pairing
// like an unknown one.
TEST_F(BridgeMenuTest, AChosenBridgeSavedWithALocalKeyIsSwitchedToWithoutPairing)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Case {
        const char *why;
        bool relayOnlyKey;
        const char *bridgeId;
    };
    const Case cases[] = {{"local key: switched to", false, "001788fffe00a001"},
                          {"relay-only key: paired", true, "001788fffe00a002"}};
    pump.start(20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        zelvanePrefs().remove(kPrivateBridgeProfilesKey);
        FakeBridge piloted;
        makeActive(piloted);
        FakeBridge::Options savedOptions;
        savedOptions.bridgeId = q(c.bridgeId);
        FakeBridge saved(savedOptions);
        saved.addLight(q("1"), {{"name", "Bureau"}});
        // An empty argument leaves the choice of key to the fake; the other row asks for the one
        // with the "remote_" prefix.
        const QString key = saved.addUser(c.relayOnlyKey ? q("remote_abcdef0123456789") : QString());
        runTask(zelvaneRememberPrivateBridgeProfile(key, saved.bridgeId().toUpper(), saved.host(), q("V2")));
        QSignalSpy announced(&zelvaneBridgeSelectionRevision(), &RevisionNotifier::changed);

        BridgeMenuController menu;
        int prompts = 0;
        menu.hooks.confirmPairing = [&](HueDiscoveredBridge) -> QCoro::Task<bool> {
            ++prompts;
            co_return false; // "PLUS TARD"
        };
        // The candidate comes from a real inspection of the fake, so it carries the bridge's own
        // id and model, as a search result would.
        const auto found = runTask(zelvaneInspectLocalBridge(saved.host()), 30000);
        ASSERT_TRUE(found.has_value());
        HueDiscoverBridgeOptions prepared{.preparedCandidates = QList{*found}};
        runTask(menu.discoverBridge(prepared), 60000);

        EXPECT_FALSE(menu.state().searching);
        // No pairing request is expected in either row: the first has a usable key, and in the
        // second the user declines the question.
        EXPECT_EQ(postsTo(saved), 0);
        if (c.relayOnlyKey) {
            EXPECT_EQ(prompts, 1);
            EXPECT_EQ(menu.state().statusText, q("Bridge Hue trouvé. Association nécessaire."));
            EXPECT_EQ(zelvaneActiveBridge().address, piloted.host());
            EXPECT_EQ(announced.count(), 0);
        } else {
            EXPECT_EQ(prompts, 0);
            EXPECT_EQ(menu.state().statusText, q("Bridge connecté - 1 lumière(s) trouvée(s)"));
            EXPECT_EQ(zelvaneActiveBridge().address, saved.host());
            EXPECT_EQ(zelvaneActiveBridge().key, key);
            EXPECT_EQ(announced.count(), 1);
        }
    }
}

// A key provider that never gives a key: nothing can be sealed.
class NoKeyProvider : public CredentialKeyProvider {
public:
    // Returning nullopt says that no key could be obtained, so storing an application key fails;
    // the test below uses this to make an activation stop early.
    QCoro::Task<std::optional<QList<QByteArray>>> obtainKeys() override { co_return std::nullopt; }
};

// Activation stores the chosen bridge, announces it once, tests it and points the local sharing at
// it. If the key cannot be stored, it has to stop before the announcement and before the first
// request.
TEST_F(BridgeMenuTest, ActivatingASavedBridge)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge piloted;
    makeActive(piloted);
    FakeBridge saved;
    saved.addLight(q("1"), {{"name", "Bureau"}});
    // Set before the activation, so that the sharing takes this known device id, which can then be
    // compared exactly.
    zelvanePrefs().setString(kZelvaneLocalDeviceIdKey, q("zelvane-1-2"));
    HuePrivateBridgeProfile profile;
    profile.id = saved.bridgeId().toUpper();
    profile.ip = saved.host();
    profile.applicationKey = saved.addUser();
    profile.name = q("Hue Bureau");
    // The saved model, the light count of 3 and the disabled flag all differ from what the
    // activation should leave behind: V2 read from the bridge, one light, and enabled.
    profile.model = q("PRO");
    profile.customName = q("Mon bureau");
    profile.lightCount = 3;
    profile.enabled = false;
    QSignalSpy announced(&zelvaneBridgeSelectionRevision(), &RevisionNotifier::changed);
    pump.start(20);

    BridgeMenuController menu;
    QStringList *statuses = recordStatuses(menu);
    runTask(menu.activateSavedBridge(profile), 60000);
    EXPECT_EQ(statuses->value(0), q("Connexion à ") + profile.displayName() + q("..."));
    EXPECT_EQ(menu.state().statusText, q("Bridge connecté - 1 lumière(s) trouvée(s)"));
    EXPECT_EQ(zelvaneActiveBridge().address, saved.host());
    EXPECT_EQ(zelvanePrefs().getString(q("zelvane_bridge_model")), q("V2")) << "the test read the bridge's own model";
    EXPECT_EQ(menu.state().bridgeModel, q("V2"));
    EXPECT_EQ(announced.count(), 1);
    ASSERT_EQ(menu.state().savedBridges.size(), 1);
    EXPECT_TRUE(menu.state().savedBridges.first().enabled) << "the piloted bridge is always enabled";
    EXPECT_EQ(menu.state().savedBridges.first().customName, q("Mon bureau"));
    EXPECT_EQ(hueLocalSync().groupKey(), profile.id) << "the LAN sharing follows the bridge";
    EXPECT_EQ(hueLocalSync().deviceId(), q("zelvane-1-2"));
    EXPECT_FALSE(hueLocalSync().enabled()) << "without being switched on";

    // A key that cannot be stored: nothing is announced and nothing is tested.
    FakeBridge unsaved;
    // The copy is given its own id, address and key. Otherwise it would be the bridge that is
    // piloted already, and the failure would leave no visible difference.
    HuePrivateBridgeProfile other = profile;
    other.id = unsaved.bridgeId().toUpper();
    other.ip = unsaved.host();
    other.applicationKey = unsaved.addUser();
    // Installed after the first activation, which needed a working provider to store its key.
    zelvaneInstallCredentialKeyProvider(std::make_unique<NoKeyProvider>());
    runTask(menu.activateSavedBridge(other), 60000);
    EXPECT_EQ(menu.state().statusText, q("Impossible d’activer ce Bridge"));
    // The count still stands at the 1 of the first activation, so the failed one announced
    // nothing, and the first bridge remains the active one.
    EXPECT_EQ(announced.count(), 1);
    EXPECT_TRUE(unsaved.log().isEmpty());
    EXPECT_EQ(zelvaneActiveBridge().address, saved.host());
}

// Four addresses fail for different reasons and lead to the same notice, after which the choices
// are offered again. The menu must keep no address, and no pairing request may reach the two fakes
// that do answer.
TEST_F(BridgeMenuTest, ATypedAddressThatIsNoBridgeIsNotVerified)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge notABridge;
    // The fake answers as usual but with another model id, so an answer alone is not enough to
    // pass as a bridge.
    notABridge.config()["modelid"] = "XYZ123";
    FakeBridge noId;
    noId.config().erase("bridgeid");
    FakeBridge silent;
    silent.script("*", q("*"), {.drop = true});
    struct Case {
        QString address;
        const char *why;
    };
    const Case cases[] = {
        {notABridge.host(), "a device that is not a Hue bridge"},
        {noId.host(), "no bridge id"},
        {q("8.8.8.8"), "not a private address"},
        {silent.host(), "nothing answers"},
    };
    pump.start(20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        BridgeMenuController menu;
        QStringList choices{q("ip")};
        int offered = 0;
        menu.hooks.chooseAddOption = [&]() -> QCoro::Task<std::optional<QString>> {
            ++offered;
            // The first offer picks "ip"; the second finds the list empty and returns nullopt,
            // which ends the loop of choices. That makes two offers in total.
            co_return choices.isEmpty() ? std::nullopt : std::optional<QString>(choices.takeFirst());
        };
        menu.hooks.askBridgeAddress = [&]() -> QCoro::Task<std::optional<QString>> { co_return q(" ") + c.address; };
        QStringList notices;
        menu.hooks.showNotice = [&](QString title, QString text) -> QCoro::Task<> {
            notices << title << text;
            co_return;
        };
        runTask(menu.showAddBridgeOptions(), 60000);
        EXPECT_EQ(notices, (QStringList{q("BRIDGE NON VÉRIFIÉ"),
                                        q("Cette adresse ne permet pas de joindre un Bridge. Dans le navigateur, "
                                          "utilise la connexion Philips Hue ou vérifie l’accès au réseau local.")}));
        EXPECT_EQ(offered, 2) << "the page of choices comes back";
        EXPECT_FALSE(menu.state().bridgeIp.has_value());
        EXPECT_TRUE(postsTo(notABridge) + postsTo(noId) == 0);
    }

    // The QR choice only shows its message; an empty address is ignored.
    BridgeMenuController menu;
    // Three offers follow one another: the QR choice, the address choice with blanks as input, and
    // then nothing, which leaves the page.
    QStringList choices{q("qr"), q("ip")};
    menu.hooks.chooseAddOption = [&]() -> QCoro::Task<std::optional<QString>> {
        co_return choices.isEmpty() ? std::nullopt : std::optional<QString>(choices.takeFirst());
    };
    menu.hooks.askBridgeAddress = []() -> QCoro::Task<std::optional<QString>> { co_return q("  "); };
    bool noticed = false;
    menu.hooks.showNotice = [&](QString, QString) -> QCoro::Task<> {
        noticed = true;
        co_return;
    };
    QStringList messages;
    // The duration is joined to the text, so a single comparison checks both the wording and the
    // 4000 ms.
    menu.hooks.showMessage = [&](QString text, int ms) { messages << text + q(" ") + QString::number(ms); };
    runTask(menu.showAddBridgeOptions());
    EXPECT_EQ(messages, QStringList{q("Sur cet appareil, ouvre Zelvane dans le navigateur pour utiliser la webcam. 4000")});
    EXPECT_FALSE(noticed);
}

// The page hands over typed addresses unverified. The menu inspects them before it offers pairing,
// and an address that fails gives a notice instead. In all four rows the piloted bridge stays
// stored and no pairing request is sent.
TEST_F(BridgeMenuTest, AnAddressTypedOnTheDiscoveryPageIsOfferedOnlyOnceItAnswersAsABridge)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge piloted;
    const QString pilotedKey = makeActive(piloted);
    runTask(zelvaneRememberPrivateBridgeProfile(pilotedKey, piloted.bridgeId().toUpper(), piloted.host(), q("V2")));
    // The dereference relies on the profile saved just before. This copy later stands for the
    // piloted bridge's entry in the list of saved bridges.
    const HuePrivateBridgeProfile pilotedProfile = *zelvaneFindPrivateBridgeProfile({.ip = piloted.host()});
    FakeBridge other;
    FakeBridge notABridge;
    notABridge.config()["modelid"] = "XYZ123";
    FakeBridge silent;
    silent.script("*", q("*"), {.drop = true});
    struct Case {
        QString typed; // in the page's manual field
        const char *why;
        bool bridge;
    };
    const Case cases[] = {
        {silent.host(), "nothing answers", false},
        {notABridge.host(), "a device that is not a Hue bridge", false},
        {q(R"([{"id":"001788fffe0000ff","internalipaddress":")") + silent.host() + q(R"("}])"),
         "a Hue list whose entry does not answer", false},
        {q(" ") + other.host(), "a Hue bridge", true},
    };
    pump.start(20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        BridgeMenuController menu;
        // Loads the piloted bridge first, so that the failing rows can check that the menu returns
        // to, or stays on, its address and key.
        runTask(menu.loadSavedBridge(false, false));
        // The page's own logic: the search found nothing, the user typed an
        // address and pressed "VÉRIFIER CETTE ADRESSE".
        menu.hooks.showDiscoveryPage =
            [&](HueBridgeSearchOperation search) -> QCoro::Task<std::optional<QList<HueDiscoveredBridge>>> {
            HueBridgeDiscoverySearch page(search);
            // The search is not started: the page serves just to turn the typed text into
            // candidates, or into nullopt when it cannot be read.
            co_return page.useManualAddress(c.typed);
        };
        QList<HueDiscoveredBridge> offered;
        menu.hooks.confirmPairing = [&](HueDiscoveredBridge found) -> QCoro::Task<bool> {
            offered << found; // "BRIDGE HUE TROUVÉ"
            co_return false;  // "PLUS TARD"
        };
        QStringList notices;
        menu.hooks.showNotice = [&](QString title, QString) -> QCoro::Task<> {
            notices << title;
            co_return;
        };
        QSignalSpy announced(&zelvaneBridgeSelectionRevision(), &RevisionNotifier::changed);

        runTask(menu.showNetworkBridgeDiscovery(), 60000);

        EXPECT_EQ(zelvaneActiveBridge().address, piloted.host()) << "the piloted bridge stays stored";
        EXPECT_EQ(zelvaneActiveBridge().key, pilotedKey);
        EXPECT_EQ(announced.count(), 0);
        EXPECT_EQ(postsTo(other) + postsTo(notABridge) + postsTo(silent), 0);
        if (c.bridge) {
            ASSERT_EQ(offered.size(), 1);
            // The typed candidate was unverified, so a true flag here, with the bridge's own id,
            // comes from the menu's inspection.
            EXPECT_TRUE(offered.first().verified);
            EXPECT_EQ(offered.first().id.value_or(QString()).toLower(), other.bridgeId());
            EXPECT_TRUE(notices.isEmpty());
            EXPECT_EQ(menu.state().statusText, q("Bridge Hue trouvé. Association nécessaire."));
        } else {
            EXPECT_TRUE(offered.isEmpty()) << "no BRIDGE HUE TROUVÉ";
            EXPECT_EQ(notices, QStringList{q("BRIDGE NON VÉRIFIÉ")});
            EXPECT_EQ(menu.state().bridgeIp, piloted.host());
            EXPECT_EQ(menu.state().applicationKey, pilotedKey);
        }
        // While the menu works on the new bridge, "MES BRIDGES" still shows the
        // stored one as the piloted bridge, which cannot be disabled.
        EXPECT_TRUE(menu.isSavedBridgeActive(pilotedProfile));
        runTask(menu.setSavedBridgeEnabled(pilotedProfile, false));
        EXPECT_EQ(menu.state().statusText, q("Le Hub piloté doit rester actif. Pilote d’abord un autre Hub."));
        EXPECT_TRUE(zelvaneFindPrivateBridgeProfile({.ip = piloted.host()})->enabled);
    }
}

// Link reports reach the menu directly, so no network is needed. A report without failures means
// success just when it follows one with failures; by itself it does not say that the bridge has
// answered.
TEST_F(BridgeMenuTest, TheMenuFollowsTheProgramsLinkForThePilotedBridgeOnly)
{
    zelvanePrefs().setString(q("zelvane_bridge_ip"), q("192.168.77.91"));
    zelvanePrefs().setString(q("zelvane_bridge_id"), q("001788FFFE0000E1"));
    zelvanePrefs().setString(q("zelvane_application_key"), q("cle-du-bridge-pilote"));
    const BridgeLinkReport down{.unreachable = true, .failedReads = 3};
    const BridgeLinkReport up{};
    const BridgeLinkReport failingOnce{.failedReads = 1};
    // A failing read counted and then reset says the bridge answered again.
    BridgeMenuController menu;
    runTask(menu.loadSavedBridge(false, false));
    EXPECT_EQ(menu.state().connection(), BridgeMenuConnection::awaitingTest);
    // No failure came before this report, so the state still waits for a test.
    menu.followBridgeLink(up);
    EXPECT_EQ(menu.state().connection(), BridgeMenuConnection::awaitingTest) << "no word of a success yet";
    menu.followBridgeLink(down);
    EXPECT_EQ(menu.state().connection(), BridgeMenuConnection::unreachable);
    // The repeated report changes nothing, and the one after it, with its count back at zero, is
    // the recovery that makes the state piloted.
    menu.followBridgeLink(down);
    menu.followBridgeLink(up);
    EXPECT_EQ(menu.state().connection(), BridgeMenuConnection::piloted);
    menu.updateDiagnosticState([](BridgeMenuState &s) { s.lastTestOk = false; }); // the menu's own test failed
    // One failed read is enough to make the next clean report a recovery, even though the link was
    // not called unreachable. It then overrides the failed result of the menu's own test.
    menu.followBridgeLink(failingOnce);
    menu.followBridgeLink(up);
    EXPECT_EQ(menu.state().connection(), BridgeMenuConnection::piloted);

    // After a bridge change, what was said of the old link is not a success
    // of the new bridge.
    menu.followBridgeLink(down);
    // The announcement makes the menu forget the failures reported before it. The next clean
    // report therefore has nothing to recover from, and the unreachable state remains.
    zelvaneNotifyBridgeSelectionChanged();
    menu.followBridgeLink(up);
    EXPECT_EQ(menu.state().connection(), BridgeMenuConnection::unreachable);

    // A bridge the menu works on besides the piloted one does not follow it.
    menu.updateDiagnosticState([](BridgeMenuState &s) {
        s.bridgeIp = q("192.168.77.92");
        s.bridgeId = q("001788FFFE0000E2");
        s.lastTestOk = true;
    });
    // The menu now works on another address and id than the stored ones, so a failure of the
    // piloted bridge's link must not touch the successful result set just above.
    menu.followBridgeLink(down);
    EXPECT_EQ(menu.state().connection(), BridgeMenuConnection::piloted);
}

// ---- Flows that outlive their menu or a bridge choice ------------------------------

TEST_F(BridgeMenuTest, AMenuDestroyedDuringATestChangesNothingAfterwards)
{
    // Destroys a menu at two moments of a running flow: during a request, where the test still
    // finishes and updates the stored profile, and during a pairing pause, where the run has to
    // end without another request.
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    bridge.addLight(q("1"), {{"name", "Salon"}});
    bridge.addLight(q("2"), {{"name", "Entrée"}});
    const QString key = makeActive(bridge);
    runTask(zelvaneRememberPrivateBridgeProfile(key, bridge.bridgeId().toUpper(), bridge.host(), q("V2")));
    // The answer is complete but held back until released, which fixes the moment at which the
    // menu is destroyed. The script applies once, so later reads of the lights are answered
    // normally.
    bridge.scriptOnce("GET", q("/api/") + key + q("/lights"),
                      {.body = QByteArray::fromStdString(bridge.lights().dump()), .hang = true});

    auto menu = std::make_unique<BridgeMenuController>();
    runTask(menu->loadSavedBridge(false, false));
    bool done = false;
    bool result = false;
    [](BridgeMenuController &m, bool &flag, bool &ok) -> QCoro::Task<> {
        ok = co_await m.readLightCount();
        flag = true;
    }(*menu, done, result);
    // Waits until the request has reached the bridge; destroying the menu earlier would test a
    // flow that had not started its request.
    ASSERT_TRUE(waitUntil([&] { return bridge.hangingCount() == 1; }, 30000));
    menu.reset();
    bridge.releaseHangs();
    // The clock starts moving after the answer has been released, so the time spent in the held
    // request cannot count against its deadline.
    pump.start(20);
    ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
    // The coroutine reports success although its menu is gone, so what it needs after the request
    // cannot depend on the menu still existing.
    EXPECT_TRUE(result);
    const auto profile = zelvaneFindPrivateBridgeProfile({.ip = bridge.host()});
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->lightCount, 2) << "the stored profile still follows the test";

    // A pairing run whose menu closes while it waits for the link button
    // sends nothing more.
    FakeBridge other;
    auto pairing = std::make_unique<BridgeMenuController>();
    pairing->setAddressText(other.host());
    // The pause after the first refusal must last until the menu has been destroyed, so the clock
    // may not move by itself from here on.
    pump.stop();
    bool pairingDone = false;
    [](BridgeMenuController &m, bool &flag) -> QCoro::Task<> {
        co_await m.connectBridge();
        flag = true;
    }(*pairing, pairingDone);
    ASSERT_TRUE(waitUntil([&] { return clock->sleepers() == 1; }, 30000));
    pairing.reset();
    // Five seconds would be enough for several more attempts at 1 s each, yet the count has to
    // stay at the one sent before the menu closed.
    clock->advance(5000);
    ASSERT_TRUE(waitUntil([&] { return pairingDone; }));
    EXPECT_EQ(postsTo(other), 1);
}

// A test started for one bridge ends after another has been chosen. Its result belongs to the old
// choice, so it may write neither the active bridge nor a profile, and it must leave the menu's
// test result unset.
TEST_F(BridgeMenuTest, ATestThatOutlivesTheBridgeChoiceOverwritesNothing)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge first;
    first.addLight(q("1"), {{"name", "Salon"}});
    FakeBridge second;
    const QString firstKey = makeActive(first);
    // Holds the answer to the first bridge's light request, so that the change of bridge falls
    // between the request and its result.
    first.scriptOnce("GET", q("/api/") + firstKey + q("/lights"),
                     {.body = QByteArray::fromStdString(first.lights().dump()), .hang = true});
    BridgeMenuController menu;
    runTask(menu.loadSavedBridge(false, false));
    bool done = false;
    [](BridgeMenuController &m, bool &flag) -> QCoro::Task<> {
        co_await m.readLightCount();
        flag = true;
    }(menu, done);
    ASSERT_TRUE(waitUntil([&] { return first.hangingCount() == 1; }, 30000));

    // Another screen chooses the second bridge meanwhile.
    const QString secondKey = makeActive(second);
    // Comes after the preferences were written, because makeActive announces nothing; whoever
    // reacts to the announcement then reads the second bridge.
    zelvaneNotifyBridgeSelectionChanged();
    first.releaseHangs();
    pump.start(20);
    ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
    EXPECT_EQ(zelvaneActiveBridge().address, second.host());
    EXPECT_EQ(zelvaneActiveBridge().key, secondKey);
    // makeActive stores no profile, so an empty list proves that the test which ended late did not
    // add one.
    EXPECT_TRUE(zelvaneLoadPrivateBridgeProfiles().isEmpty()) << "no profile written for the old choice";
    EXPECT_FALSE(menu.state().lastTestOk.has_value()) << "the dropped test sets no result";
}

} // namespace
