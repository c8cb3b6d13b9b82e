// CPU cost of one live sync (read + merge) of a bridge with 60 lights and 30
// groups: the answers are taken once from the fake bridge over the test
// network, then decoded and merged again and again with the network wait
// left out. Run (no root needed; see bench/README.md):
//   bash scripts/build.sh && cd build && unshare -rn sh -c 'ip link set lo up && ip addr add 192.168.77.1/24 dev lo && exec ./bench/bench_live_sync'
#include "bench_support.h"
#include "fakes/fake_bridge.h"
#include "fakes/fake_clip_v2.h"
#include "fakes/test_pki.h"
#include "link/hue_api_engine.h"
#include "link/light_capabilities.h"
#include "link/color_conversions.h"
#include "link/hue_http.h"
#include "net/hue_http_client.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

namespace {

// The three sizes hang together: group g takes lights 2g-1 and 2g, so kLights must be at least 2 *
// kGroups. With 60 and 30 every light is in exactly one group. An even kRounds merges both states
// equally often, 1000 times each.
constexpr int kLights = 60;
constexpr int kGroups = 30;
constexpr int kRounds = 2000;

// Only the difference of two readings means anything. Time the thread spends waiting is not
// counted, so other processes hardly move the figure.
double threadCpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

// Undecoded answer bodies. The keys are the very paths the readers in cpuMicrosPerSync receive;
// they look them up with at(), which throws for a path that was not captured.
struct Answers {
    std::map<QString, QString> v1; // "/lights", "/groups"
    std::map<QString, QString> v2; // "/light", "/grouped_light"
};

Answers capture(const QString &host, const QString &key)
{
    Answers answers;
    const QString base = QStringLiteral("http://") + host + QStringLiteral("/api/") + key;
    for (const QString &path : {QStringLiteral("/lights"), QStringLiteral("/groups")})
        answers.v1[path] = runTask(hueHttpGetString(base + path));
    // The v1 requests carry the key in the URL, the v2 ones in this header.
    HueRequestHeaders headers;
    headers.insert(QStringLiteral("hue-application-key"), key);
    for (const QString &path : {QStringLiteral("/light"), QStringLiteral("/grouped_light")})
        answers.v2[path] = runTask(hueHttpRequest(QStringLiteral("https://") + host + QStringLiteral("/clip/v2/resource")
                                                      + path,
                                                  {.requestHeaders = headers}))
                               .body;
    return answers;
}

// Records as the light read of the bridge link builds them.
void buildRecords(const QString &lightsAnswer, const QString &groupsAnswer, LightList &lights, GroupList &groups)
{
    const HueJson v1Lights = *hueDecodeJson(lightsAnswer);
    // Groups list their members by light id, while GroupItem is given names here, so the lights
    // must be read first: ids "5" and "6" of group 3 become "Lampe 5" and "Lampe 6". An id absent
    // from the lights answer yields an empty name.
    std::map<QString, QString> names;
    for (auto it = v1Lights.begin(); it != v1Lights.end(); ++it) {
        const HueJson &object = it.value();
        auto light = std::make_shared<LightItem>();
        light->id = QString::fromStdString(it.key());
        light->name = hueStringMember(object, "name").value_or(QStringLiteral("Lumière Hue"));
        light->color = zelvaneColorFromHueLight(object);
        light->minCt = zelvaneMinCt(object);
        light->maxCt = zelvaneMaxCt(object);
        names[light->id] = light->name;
        lights.push_back(light);
    }
    const HueJson v1Groups = *hueDecodeJson(groupsAnswer);
    for (auto it = v1Groups.begin(); it != v1Groups.end(); ++it) {
        QStringList members;
        for (const auto &id : it.value()["lights"])
            members << names[QString::fromStdString(id.get<std::string>())];
        groups.push_back(std::make_shared<GroupItem>(hueStringMember(it.value(), "name").value_or(QString()), false,
                                                     members, QString::fromStdString(it.key())));
    }
}

// Decodes and merges the two states in turn, so every merge changes records.
double cpuMicrosPerSync(const Answers (&states)[2], bool v1Only, const HueIdMap &groupIds, const HueIdMap &lightIds,
                        LightList &lights, GroupList &groups)
{
    HueCurrentState target;
    // Both readers capture this by reference, so setting it before a read selects the state for
    // that whole read.
    int turn = 0;
    // The captures live in the lambda object, not in the coroutine's frame; as named locals the
    // two readers outlast every runTask below.
    auto v1Reader = [&](QString path) -> QCoro::Task<QString> { co_return states[turn].v1.at(path); };
    // Unlike v1Reader, which hands over text, this one decodes, so the v2 decoding falls inside
    // the timed span.
    auto v2Reader = [&](QString path) -> QCoro::Task<HueJson> {
        auto decoded = hueDecodeJson(states[turn].v2.at(path));
        if (!decoded || !decoded->is_object())
            throw HueFormatError(QStringLiteral("Réponse Hue V2 invalide"));
        co_return std::move(*decoded);
    };
    int changed = 0;
    const double start = threadCpuMicros();
    for (int round = 0; round < kRounds; ++round) {
        turn = round % 2;
        const HueBridgeLiveSnapshot snapshot =
            runTask(HueBridgeLiveSnapshot::read(groupIds, lightIds, v1Only, v1Reader, v2Reader));
        changed += snapshot.applyTo(lights, groups, target) ? 1 : 0;
    }
    const double elapsed = threadCpuMicros() - start;
    // One merge without a change is tolerated: 1999 of 2000 passes silently. Fewer means the
    // figure includes merges with nothing to do; it is still returned and the exit code does not
    // change.
    if (changed < kRounds - 1)
        std::fprintf(stderr, "warning: only %d of %d merges changed something\n", changed, kRounds);
    return elapsed / kRounds;
}

} // namespace

// Fills the fake bridge, waits for the id mappings, captures its answers before and after changing
// every light, then times the merges from those captures alone. Exits with 2 outside the test
// network, 1 when the mapping fails or a goal is missed, 0 otherwise.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!inTestNetwork()) {
        std::fprintf(stderr, "needs the private test network (see bench/README.md)\n");
        return 2;
    }
    QTemporaryDir dir;
    const BenchProgramScope programScope; // before the preference folder goes
    zelvaneOpenPreferences(dir.filePath(QStringLiteral("preferences.json")));
    zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));

    FakeBridge bridge;
    FakeClipV2 clipV2(bridge);
    // Even lights start on, and every third one is in "ct" mode: light 6 is on in "ct", light 1
    // off in "xy".
    for (int i = 1; i <= kLights; ++i)
        bridge.addLight(QString::number(i), {{"name", QStringLiteral("Lampe %1").arg(i).toStdString()},
                                             {"state", {{"on", i % 2 == 0}, {"colormode", i % 3 ? "xy" : "ct"}}}});
    for (int g = 1; g <= kGroups; ++g)
        bridge.addGroup(QString::number(g), QStringLiteral("Pièce %1").arg(g),
                        {QString::number(2 * g - 1), QString::number(2 * g)});
    const QString key = bridge.addUser();
    const QString host = bridge.host();
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_ip"), host);
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_id"), bridge.bridgeId().toUpper());

    // Has to finish before the two id maps are read below; the size check then confirms that it
    // filled them.
    runTask(hueEnsureV2Mappings(host, key));
    const HueIdMap lightIds = zelvaneV1ToV2LightIds(host);
    const HueIdMap groupIds = zelvaneV1ToV2GroupIds(host);
    // The group map is expected to hold one entry more than the groups added here, 31 for 30.
    if (int(lightIds.size()) != kLights || int(groupIds.size()) != kGroups + 1) {
        std::fprintf(stderr, "CLIP v2 detection failed (%zu lights, %zu groups mapped)\n", lightIds.size(),
                     groupIds.size());
        return 1;
    }

    Answers states[2];
    states[0] = capture(host, key);
    // Edits the bridge's own records in place so that every light differs between the captures.
    // The brightness is set before xy, which is computed from the new value: 254 becomes 100 with
    // x 0.3, anything else becomes 254 with x 0.454.
    for (auto it = bridge.lights().begin(); it != bridge.lights().end(); ++it) {
        auto &state = it.value()["state"];
        state["on"] = !state["on"].get<bool>();
        state["bri"] = state["bri"].get<int>() == 254 ? 100 : 254;
        state["xy"] = {0.2 + 0.001 * state["bri"].get<int>(), 0.3};
    }
    states[1] = capture(host, key);

    LightList lights;
    GroupList groups;
    buildRecords(states[0].v1.at(QStringLiteral("/lights")), states[0].v1.at(QStringLiteral("/groups")), lights,
                 groups);

    QElapsedTimer wall;
    wall.start();
    // The bridge still holds the second state, so applying this snapshot moves the records there
    // and round 0 below, which uses the first state, finds differences. The wall time is taken
    // before applyTo and covers the read alone.
    const HueBridgeLiveSnapshot live = runTask(hueReadBridgeLiveSnapshot(host, key, false));
    const qint64 networkMs = wall.elapsed();
    HueCurrentState target;
    live.applyTo(lights, groups, target);

    // Both passes share the same records. This one ends on round 1999, the second state, so the v1
    // pass again starts with a real change.
    const double v2 = cpuMicrosPerSync(states, false, groupIds, lightIds, lights, groups);
    const double v1 = cpuMicrosPerSync(states, true, groupIds, lightIds, lights, groups);
    std::printf("live sync of %d lights and %d groups against the fake bridge (one sync over the network: %lld ms)\n",
                kLights, kGroups, static_cast<long long>(networkMs));
    std::printf("  CLIP v2 read + merge: %.0f us CPU per sync (goal < 2000 us) %s\n", v2, v2 < 2000 ? "OK" : "OVER");
    std::printf("  CLIP v1 read + merge: %.0f us CPU per sync (goal < 2000 us) %s\n", v1, v1 < 2000 ? "OK" : "OVER");
    return v2 < 2000 && v1 < 2000 ? 0 : 1;
}
