#pragma once
// The application's side of the native audio capture ("zelvane/disco_audio"):
// start and stop. The readings, the pulse detector and the poll come with
// the sound rhythm.
#include <QCoro/QCoroTask>
#include <QString>
#include <exception>

class DiscoAudioCapture {
public:
    virtual ~DiscoAudioCapture() = default;
    // Completes when the host has started capturing `source` ("system" or
    // "micro"); every failure is passed on.
    virtual QCoro::Task<> start(QString source);
    // Completes when the host has stopped; a host without the handler counts
    // as stopped.
    virtual QCoro::Task<> stop();
};

// The status text after an audio failure: `prefix` ("Audio indisponible",
// "Capture arrêtée"), then what to do for `source`. The error itself is not
// shown.
QString discoAudioRecoveryMessage(const QString &prefix, const QString &source);
