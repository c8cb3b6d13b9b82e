/*
 * Registers a POST route on the service and records each call before choosing its answer, so
 * scripted and failed calls show up in calls() too. The route captures this object, so the relay
 * must outlive any request the service handles.
 */
#include "fakes/fake_relay.h"

FakeRelay::FakeRelay(FakeService &service)
{
    service.route("POST", QStringLiteral("/api/hue/remote.php"),
                  [this](const FakeRequest &request) { return answer(request); });
}

void FakeRelay::clearAnswers()
{
    m_once.clear();
    m_always.reset();
}

FakeResponse FakeRelay::answer(const FakeRequest &request)
{
    // Parsing runs without exceptions: a malformed body becomes a discarded value, which fails
    // is_object() below and ends in the 502.
    Call call{request, nlohmann::ordered_json::parse(request.body.toStdString(), nullptr, false)};
    m_calls.append(call);
    if (!m_once.isEmpty())
        return m_once.takeFirst();
    if (m_always)
        return *m_always;
    if (!m_bridge || !call.body.is_object())
        return FakeResponse{.status = 502, .body = R"({"error":"hue_remote_service_unreachable"})"};

    // Hand the request to the bridge, with the key the relay was given.
    const nlohmann::ordered_json &relayed = call.body;
    FakeRequest bridgeRequest;
    bridgeRequest.monotonicMs = request.monotonicMs;
    bridgeRequest.method = QByteArray::fromStdString(relayed.value("method", std::string("GET")));
    // Key "K" with resource "/lights" gives "/api/K/lights".
    bridgeRequest.path = QStringLiteral("/api/") + QString::fromUtf8(request.header("X-Hue-Application-Key"))
                         + QString::fromStdString(relayed.value("resource", std::string()));
    bridgeRequest.target = bridgeRequest.path;
    if (relayed.contains("body"))
        bridgeRequest.body = QByteArray::fromStdString(relayed["body"].dump());
    bridgeRequest.tls = true;
    bridgeRequest.port = 443;
    FakeResponse fromBridge = m_bridge->serve(bridgeRequest);
    // A delay scripted on the bridge is not carried over to the relay's answer.
    fromBridge.delayMs = 0;
    return fromBridge;
}
