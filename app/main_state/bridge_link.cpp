#include "main_state/bridge_link.h"

#include "base/program.h"
#include "main_state/main_screen_state.h"

namespace {
struct DisplayRevision {
    RevisionNotifier notifier;
};
} // namespace

RevisionNotifier &hueBridgeDisplayRevision() { return program().get<DisplayRevision>().notifier; }

MainScreenBridgeLink::MainScreenBridgeLink(MainScreenState &state) : m_state(state) {}
MainScreenBridgeLink::~MainScreenBridgeLink() = default;

bool MainScreenBridgeLink::isHueConnected() const { return false; }
QCoro::Task<> MainScreenBridgeLink::loadHueLightsIntoOriginalLayout() { co_return; }
QCoro::Task<bool> MainScreenBridgeLink::readHueLightsFromIp(QString, QString) { co_return false; }
QCoro::Task<QStringList> MainScreenBridgeLink::autoDiscoverBridgeIps() { co_return QStringList(); }
QCoro::Task<std::optional<QString>> MainScreenBridgeLink::autoDiscoverBridgeIp()
{
    const QStringList found = co_await autoDiscoverBridgeIps();
    if (found.isEmpty())
        co_return std::nullopt;
    co_return found.first();
}
QCoro::Task<> MainScreenBridgeLink::syncHueBridgeState(HueLiveSyncOptions) { co_return; }
QCoro::Task<> MainScreenBridgeLink::verifyLocalBridgeReturn() { co_return; }
QCoro::Task<> MainScreenBridgeLink::refreshDistantPageMetadata() { co_return; }
QCoro::Task<> MainScreenBridgeLink::refreshActiveBridgeIdentity() { co_return; }
LightList zelvaneParseV1Lights(const nlohmann::ordered_json &) { return {}; }
GroupList zelvaneParseV1Groups(const nlohmann::ordered_json &, const LightList &) { return {}; }
GroupItemPtr zelvaneAllLightsFallbackGroup(const LightList &) { return {}; }
