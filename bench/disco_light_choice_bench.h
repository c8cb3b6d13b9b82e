#pragma once
// bench_disco_page's light-choice segment: the fake bridge grown to 60 lamps
// and 20 groups, then, `rounds` times, the 120 BPM manual show on page 1 and
// on page 5 with the light choice unfolded on the lamps' tab 300 ms into the
// segment and scrolled into sight. The first page-5 segment holds the first
// unfold (the chips are built then). Header only, for that benchmark.
#include "bench_support.h"
#include "disco/disco_operations.h"
#include "disco/disco_page.h"
#include "fakes/fake_bridge.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"

#include <QCoro/QCoroTask>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace disco_light_choice_bench {

inline constexpr int kLamps = 60;
inline constexpr int kGroups = 20;

struct Figures {
    std::vector<double> page5Cpu, page1Cpu, page5StallMs, page1StallMs;
};

// `measure(ms, onPage5)` runs the event loop for `ms` and gives the main
// thread's CPU (% of a core) and the longest stall; `showRunning` starts the
// show when it does not run; `settle` lets the pending work end.
inline bool run(FakeBridge &bridge, const QString &key, MainScreenState &state, DiscoPage &page, int segmentMs,
                int rounds, const std::function<std::pair<double, double>(int, bool)> &measure,
                const std::function<void()> &showRunning, const std::function<void()> &settle, Figures &figures)
{
    QMetaObject::invokeMethod(&bridge, [&] {
        for (int i = int(bridge.lights().size()) + 1; i <= kLamps; ++i)
            bridge.addLight(QString::number(i), {{"name", QStringLiteral("Lampe %1").arg(i).toStdString()},
                                                 {"state", {{"on", true}, {"bri", 120}, {"colormode", "xy"}}}});
        for (int g = 1; g <= kGroups; ++g)
            bridge.addGroup(QString::number(g), QStringLiteral("Groupe %1").arg(g),
                            {QString::number(3 * g - 2), QString::number(3 * g - 1), QString::number(3 * g)});
    }, Qt::BlockingQueuedConnection);
    bool read = false;
    [](MainScreenState &state, QString host, QString key, bool &read) -> QCoro::Task<> {
        co_await state.bridgeLink().readHueLightsFromIp(host, key);
        read = true;
    }(state, bridge.host(), key, read);
    if (!benchWaitUntil([&] { return read && state.lights.size() == size_t(kLamps); }, 30000))
        return false;
    DiscoModel &model = zelvaneDiscoOperations(state).model;
    model.update([&] {
        model.discoManualRhythm = true;
        model.discoBpm = 120;
        model.discoLightChoiceOpen = false;
    });
    showRunning();
    settle();
    for (int round = 0; round < rounds; ++round) {
        state.setPage(main_pages::lightsAndGroups);
        settle();
        const auto [cpu1, stall1] = measure(segmentMs, false);
        state.setPage(main_pages::disco);
        benchRunFor(300);
        page.scrollArea()->ensureWidgetVisible(page.findChild<QWidget *>(QStringLiteral("discoLightChoiceButton")), 0, 10);
        QTimer::singleShot(300, &page, [&model] {
            model.update([&model] {
                model.discoLightChoiceOpen = true;
                model.discoTargetTabLights = true;
            });
        });
        const auto [cpu5, stall5] = measure(segmentMs, true);
        figures.page1Cpu.push_back(cpu1);
        figures.page5Cpu.push_back(cpu5);
        figures.page1StallMs.push_back(stall1);
        figures.page5StallMs.push_back(stall5);
        std::printf("  light choice round %d: page 5 unfolded %.2f %%, page 1 %.2f %%; stalls page 5 %.1f, page 1 "
                    "%.1f ms\n",
                    round + 1, cpu5, cpu1, stall5, stall1);
        std::fflush(stdout);
    }
    return true;
}

} // namespace disco_light_choice_bench
