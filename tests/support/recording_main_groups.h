#pragma once
// A bridge link and a disco group that count what the main screen asks of
// them, for tests of the page changes and of the state's life. Install them
// with `installRecordingMainGroups()`; every state made afterwards uses them.
#include "main_state/bridge_link.h"
#include "main_state/main_screen_groups.h"

#include <QPointer>
#include <memory>
#include <vector>

struct MainGroupCalls {
    bool connected = false; // what isHueConnected answers
    int enteringSyncs = 0;
    int plainSyncs = 0;
    int distantRefreshes = 0;
    int lightLoads = 0;
    int discoTargetCopies = 0;
    int closes = 0; // states closed (their disco favourite timer cancelled)
    std::vector<const MainScreenState *> states; // every state made, in order
};

class RecordingBridgeLink : public MainScreenBridgeLink {
public:
    RecordingBridgeLink(MainScreenState &state, std::shared_ptr<MainGroupCalls> calls)
        : MainScreenBridgeLink(state), m_calls(std::move(calls))
    {
        m_calls->states.push_back(&state);
    }
    bool isHueConnected() const override { return m_calls->connected; }
    QCoro::Task<> loadHueLightsIntoOriginalLayout() override
    {
        ++m_calls->lightLoads;
        co_return;
    }
    QCoro::Task<> syncHueBridgeState(HueLiveSyncOptions options) override
    {
        ++(options.entering ? m_calls->enteringSyncs : m_calls->plainSyncs);
        co_return;
    }
    QCoro::Task<> refreshDistantPageMetadata() override
    {
        ++m_calls->distantRefreshes;
        co_return;
    }

private:
    std::shared_ptr<MainGroupCalls> m_calls;
};

class RecordingDiscoGroup : public MainScreenDiscoGroup {
public:
    RecordingDiscoGroup(MainScreenState &state, std::shared_ptr<MainGroupCalls> calls)
        : MainScreenDiscoGroup(state), m_calls(std::move(calls))
    {
    }
    void syncDiscoTargetFromHomeTarget() override { ++m_calls->discoTargetCopies; }
    void cancelFavoriteTimer() override { ++m_calls->closes; }

private:
    std::shared_ptr<MainGroupCalls> m_calls;
};

inline std::shared_ptr<MainGroupCalls> installRecordingMainGroups()
{
    auto calls = std::make_shared<MainGroupCalls>();
    MainScreenGroupMakers makers;
    makers.bridgeLink = [calls](MainScreenState &state) -> std::unique_ptr<MainScreenBridgeLink> {
        return std::make_unique<RecordingBridgeLink>(state, calls);
    };
    makers.disco = [calls](MainScreenState &state) -> std::unique_ptr<MainScreenDiscoGroup> {
        return std::make_unique<RecordingDiscoGroup>(state, calls);
    };
    zelvaneInstallMainScreenGroups(makers);
    return calls;
}
