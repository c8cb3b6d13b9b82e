/*
 * Translates between the disco and the host's audio channel. Replies arrive as loosely typed
 * values and pass through reading(), so that callers see only finite numbers from 0 to 1. A
 * missing handler is tolerated where a substitute exists: stop() treats it as done, and features()
 * falls back to level(); other channel errors reach the caller.
 */
#include "disco/disco_audio_capture.h"

#include "base/method_channel.h"

#include <QMetaType>
#include <algorithm>
#include <cmath>

namespace {
const QString kChannel = QStringLiteral("zelvane/disco_audio");
const QString kMissingHandler = QStringLiteral("MISSING_PLUGIN");

bool isNumber(const QVariant &value)
{
    // The type is checked first because QVariant would also convert a text such as "0.5" or a
    // boolean to a number.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A finite number clamped to 0..1; none for anything else.
std::optional<double> reading(const QVariant &value)
{
    if (!isNumber(value))
        return std::nullopt;
    const double number = value.toDouble();
    // Infinity is refused here; the clamp alone would turn it into a full level of 1.
    if (!std::isfinite(number))
        return std::nullopt;
    return std::clamp(number, 0.0, 1.0);
}
} // namespace

DiscoAudioFeatures DiscoAudioFeatures::fromMap(const QVariantMap &map)
{
    DiscoAudioFeatures features;
    // A key that is not in the map gives an invalid value: the level then becomes 0, while a band
    // stays absent, which is different from a silent band.
    features.level = reading(map.value(QStringLiteral("level"))).value_or(0.0);
    features.bass = reading(map.value(QStringLiteral("bass")));
    features.percussion = reading(map.value(QStringLiteral("percussion")));
    return features;
}

QCoro::Task<> DiscoAudioCapture::start(QString source)
{
    co_await zelvaneInvokeMethod(kChannel, QStringLiteral("start"), source);
}

QCoro::Task<> DiscoAudioCapture::stop()
{
    try {
        co_await zelvaneInvokeMethod(kChannel, QStringLiteral("stop"));
    } catch (const MethodChannelException &error) {
        if (error.code() != kMissingHandler)
            throw;
    }
}

QCoro::Task<DiscoAudioFeatures> DiscoAudioCapture::features()
{
    std::optional<QVariant> reply;
    try {
        reply = co_await zelvaneInvokeMethod(kChannel, QStringLiteral("features"));
    } catch (const MethodChannelException &error) {
        if (error.code() != kMissingHandler)
            throw;
    }
    // An empty reply and one that is not a map take the same path as a missing handler: the level
    // is asked for in a second call, whose failure is not caught here.
    if (reply && reply->typeId() == QMetaType::QVariantMap)
        co_return DiscoAudioFeatures::fromMap(reply->toMap());
    DiscoAudioFeatures levelOnly;
    levelOnly.level = co_await level();
    co_return levelOnly;
}

QCoro::Task<double> DiscoAudioCapture::level()
{
    const QVariant reply = co_await zelvaneInvokeMethod(kChannel, QStringLiteral("level"));
    co_return reading(reply).value_or(0.0);
}

QString discoAudioRecoveryMessage(const QString &prefix, const QString &source)
{
    QString text = prefix + QStringLiteral(". L’accès au son a été refusé, interrompu ou est indisponible. ");
    // Only "micro" gets the microphone advice; another source gets the advice on sharing the
    // sound.
    if (source == QStringLiteral("micro"))
        text += QStringLiteral("Appuie sur RÉESSAYER L’AUDIO, puis autorise le microphone. Si la demande ne revient "
                               "pas, ouvre les paramètres de ton appareil, puis les autorisations de Zelvane, et "
                               "autorise le microphone.");
    else
        text += QStringLiteral("Appuie sur RÉESSAYER L’AUDIO, puis autorise le partage du son. Sur Android, la "
                               "fenêtre peut s’appeler « Enregistrement/projection d’écran ». Si l’autorisation audio "
                               "est bloquée, vérifie les autorisations de Zelvane dans les paramètres de ton "
                               "appareil.");
    text += QStringLiteral(" Aucun fichier audio ou vidéo n’est enregistré. Après le retour du son, appuie sur START "
                           "DISCO pour lancer les lumières.");
    return text;
}
