#pragma once
// Shared by the pipeline suites: the outcome of one request as plain data,
// and program-wide stand-ins that record what reaches them.
#include "fakes/fake_bridge.h"
#include "link/clip_v2_routing.h"
#include "local_sync/local_sync_service.h"
#include "magic_zone/magic_zone_controller.h"
#include "link/hue_http.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"

#include <QStringList>

struct Outcome {
    // "ok", "cancelled", "remote", "request", "state" or "other"
    QString kind;
    QString text; // the body, or the failure's message
    int status = 0;
};

inline Outcome outcomeOf(QCoro::Task<HueHttpResponse> task, int watchdogMs = 15000)
{
    try {
        return {QStringLiteral("ok"), runTask(std::move(task), watchdogMs).body};
    } catch (const HueCommandCancelled &) {
        return {QStringLiteral("cancelled"), {}};
    } catch (const HueRemoteDiagnosticException &e) {
        return {QStringLiteral("remote"), e.message()};
    } catch (const HueRequestError &e) {
        return {QStringLiteral("request"), e.message(), e.status()};
    } catch (const HueStateError &e) {
        return {QStringLiteral("state"), e.message()};
    } catch (const std::exception &e) {
        return {QStringLiteral("other"), QString::fromUtf8(e.what())};
    }
}

class RecordingMagicZone : public ZelvaneMagicZoneController {
public:
    void run() { m_running = true; }
    void stop(const QString &reason) override
    {
        if (m_running)
            reasons.append(reason);
        ZelvaneMagicZoneController::stop(reason);
    }
    QStringList reasons;
};

class RecordingRouter : public HueClipV2Router {
public:
    QCoro::Task<bool> route(QUrl url, QString method, std::optional<QString>, int64_t) override
    {
        seen.append(method + QLatin1Char(' ') + url.path());
        co_return carries;
    }
    bool carries = false;
    QStringList seen;
};

class RecordingLocalSync : public HueLocalSyncService {
public:
    RecordingLocalSync() { m_enabled = true; }
    QCoro::Task<std::optional<QString>> forwardCommand(HueLocalSyncCommand command) override
    {
        seen.append(command);
        co_return reply;
    }
    std::optional<QString> reply;
    QList<HueLocalSyncCommand> seen;
};

// A fresh program whose bridge client trusts the test CA as the Hue root.
class PipelineTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        // No service answers on the test network unless a test starts one.
        zelvanePrefs().setString(kZelvaneServiceBaseKey, QStringLiteral("https://192.168.77.9"));
    }

    // Makes `bridge` the active bridge (address, id, a new key); returns the key.
    QString makeActive(FakeBridge &bridge, const QString &storedId = QString())
    {
        const QString key = bridge.addUser();
        zelvanePrefs().setString(QStringLiteral("zelvane_bridge_ip"), bridge.host());
        zelvanePrefs().setString(QStringLiteral("zelvane_bridge_id"),
                                 storedId.isNull() ? bridge.bridgeId().toUpper() : storedId);
        zelvanePrefs().setString(QStringLiteral("zelvane_application_key"), key);
        return key;
    }

    static QString url(const FakeBridge &bridge, const QString &key, const QString &resource,
                       const QString &scheme = QStringLiteral("http"))
    {
        return scheme + QStringLiteral("://") + bridge.host() + QStringLiteral("/api/") + key + resource;
    }

    template <typename T> T &recording()
    {
        if constexpr (std::is_base_of_v<ZelvaneMagicZoneController, T>)
            return program().install<ZelvaneMagicZoneController>(std::make_unique<T>());
        else if constexpr (std::is_base_of_v<HueClipV2Router, T>)
            return program().install<HueClipV2Router>(std::make_unique<T>());
        else
            return program().install<HueLocalSyncService>(std::make_unique<T>());
    }
};
