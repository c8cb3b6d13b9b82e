#pragma once
// The host's side of "zelvane/disco_audio" for the disco's suites: a 120 BPM
// click track from the moment of "start", measured every 25 ms of the
// manual clock the way the real host measures it. Header only: a user links
// zelvane_audio_analysis.
#include "base/method_channel.h"
#include "support/click_track.h"
#include "support/manual_clock.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

struct DiscoSyntheticHost {
    ManualClock *clock = nullptr;
    std::optional<ClickTrackHost> capture;
    int64_t startedAt = 0;
    QString startError;   // "start" fails with this code
    QString readingError; // "features" fails with this code
    QVariant levelOverride;
    // Every method asked for, and the source of every "start".
    QStringList calls;
    QStringList sources;

    QCoro::Task<QVariant> serve(QString channel, QString method, QVariant arguments)
    {
        if (channel != QStringLiteral("zelvane/disco_audio"))
            throw MethodChannelException(QStringLiteral("MISSING_PLUGIN"), QStringLiteral("no handler"));
        calls << method;
        if (method == QStringLiteral("start")) {
            sources << arguments.toString();
            if (!startError.isEmpty())
                throw MethodChannelException(startError, QStringLiteral("Périphérique audio indisponible (6)."));
            capture.emplace();
            startedAt = clock->monotonicMillis();
            co_return QVariant();
        }
        if (method == QStringLiteral("stop")) {
            capture.reset();
            co_return QVariant();
        }
        if (method == QStringLiteral("features")) {
            if (!readingError.isEmpty())
                throw MethodChannelException(readingError, QStringLiteral("Capture arrêtée"));
            if (!capture)
                throw MethodChannelException(QStringLiteral("STOPPED"), QStringLiteral("Capture arrêtée"));
            const AudioReadings r = capture->readingsAt(clock->monotonicMillis() - startedAt);
            QVariantMap map{{QStringLiteral("level"), r.level},
                            {QStringLiteral("bass"), r.bass},
                            {QStringLiteral("percussion"), r.percussion}};
            if (levelOverride.isValid())
                map[QStringLiteral("level")] = levelOverride;
            co_return map;
        }
        throw MethodChannelException(QStringLiteral("MISSING_PLUGIN"), QStringLiteral("no handler"));
    }

    // Serves the program's method channels from now on.
    void install()
    {
        zelvaneSetMethodChannelTransport([this](const QString &channel, const QString &method, const QVariant &arguments) {
            return serve(channel, method, arguments);
        });
    }
};
