#pragma once
// The application's side of the native audio capture ("zelvane/disco_audio"):
// start, stop and the readings the disco polls.
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <exception>
#include <optional>

// One reading of the capture: the level (0..1) and the two bands when the
// host gives them.
struct DiscoAudioFeatures {
    double level = 0;
    std::optional<double> bass;
    std::optional<double> percussion;

    // A finite number clamped to 0..1 counts; any other level is 0, any other
    // band is absent.
    static DiscoAudioFeatures fromMap(const QVariantMap &map);
};

class DiscoAudioCapture {
public:
    virtual ~DiscoAudioCapture() = default;
    // Completes when the host has started capturing `source` ("system" or
    // "micro"); every failure is passed on.
    virtual QCoro::Task<> start(QString source);
    // Completes when the host has stopped; a host without the handler counts
    // as stopped.
    virtual QCoro::Task<> stop();
    // The last reading: the map of "features", or the level alone from a host
    // that does not give the bands. Failures are passed on.
    virtual QCoro::Task<DiscoAudioFeatures> features();
    // The last level (finite, 0..1; a reply without a value gives 0).
    virtual QCoro::Task<double> level();
};

// The status text after an audio failure: `prefix` ("Audio indisponible",
// "Capture arrêtée"), then what to do for `source`. The error itself is not
// shown.
QString discoAudioRecoveryMessage(const QString &prefix, const QString &source);
