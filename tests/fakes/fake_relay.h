#pragma once
// The service's relay endpoint "/api/hue/remote.php" on a FakeService.
//
//   FakeService service; service.useAsProgramService();
//   FakeRelay relay(service);
//   relay.serveFrom(&bridge);                       // relayed requests reach the bridge's state
//   relay.answerOnce({.status = 429, .headers = {{"Retry-After", "120"}}});
//   ... relay.calls()[0].body["resource"] ...
//
// Scripted answers come first (one-shot ones in order, then the persistent
// one); without a script a relayed request is answered from the bridge
// (HTTP 200 and the bridge's body), and without a bridge with 502.
#include "fakes/fake_bridge.h"
#include "fakes/fake_service.h"

#include <QList>
#include <nlohmann/json.hpp>
#include <optional>

class FakeRelay {
public:
    struct Call {
        FakeRequest request;             // headers, time of arrival
        nlohmann::ordered_json body;     // the decoded relay request
    };

    explicit FakeRelay(FakeService &service);

    void serveFrom(FakeBridge *bridge) { m_bridge = bridge; }
    void answerOnce(FakeResponse response) { m_once.append(std::move(response)); }
    void answerAlways(FakeResponse response) { m_always = std::move(response); }
    void clearAnswers();

    const QList<Call> &calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

private:
    FakeResponse answer(const FakeRequest &request);

    FakeBridge *m_bridge = nullptr;
    QList<FakeResponse> m_once;
    std::optional<FakeResponse> m_always;
    QList<Call> m_calls;
};
