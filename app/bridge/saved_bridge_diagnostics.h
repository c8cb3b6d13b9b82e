#pragma once
// "TESTER CE HUB": tests one saved bridge the way the connection mode would
// reach it (on the local network, through the relay, or the local network
// first and the relay after it), outside the request pipeline, and answers
// one French text: "OK - Connexion ..." or what happened, what to do and a
// diagnostic code.
#include "bridge/bridge_profiles.h"
#include "link/hue_json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>

// Why a local attempt failed.
enum class HueLocalFailureKind { authorization, timeout, connection };
// The BRIDGE_LOCAL_AUTH, BRIDGE_LOCAL_TIMEOUT or BRIDGE_LOCAL_CONNECTION text.
QString zelvaneLocalDiagnosticFailure(HueLocalFailureKind kind);
// The same for an error value: an HTTP 401 or 403 is an authorization
// failure; a timed-out request (an error of the time-out kind) a time-out;
// anything else a connection failure.
QString zelvaneLocalDiagnosticFailure(std::exception_ptr error);

// A time-out of a bridge exchange, told apart from other failures by kind.
class HueTimeoutError : public std::runtime_error {
public:
    HueTimeoutError() : std::runtime_error("TimeoutException") {}
};

// The fixed texts of the diagnostic codes.
QString hueDiagnosticRemoteOnlyText();
QString hueDiagnosticResponseText();
QString hueDiagnosticIdMismatchText();
QString hueDiagnosticIdText();
// A host that did not prove it is the saved bridge (another bridge's
// certificate, a changed pin): the key was not sent.
QString hueDiagnosticIdentityText(const QString &why);

// The test of one saved profile; never fails for network or answer problems.
QCoro::Task<QString> hueTestSavedBridgeProfile(HuePrivateBridgeProfile profile);
// Its parts.
QCoro::Task<QString> hueLocalBridgeTest(HuePrivateBridgeProfile profile, bool relayAfterwards);
QCoro::Task<QString> hueRemoteBridgeTest(HuePrivateBridgeProfile profile);
// A lights answer on the route "locale" or "distante".
QString hueLightsResult(const QString &body, const QString &route);
QString hueLightsResult(const std::optional<HueJson> &decoded, const QString &route);

// What the diagnostic dialog does with a finished test: none when the text
// is a success (the dialog closes at once), else the text to show, with the
// general advice added when it has none.
std::optional<QString> hueDiagnosticDialogText(const QString &result);
// The text shown when the test failed instead of returning a text.
QString hueDiagnosticUnfinishedText();
