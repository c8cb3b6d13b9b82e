#include "disco/disco_audio_capture.h"

#include "base/method_channel.h"

namespace {
const QString kChannel = QStringLiteral("zelvane/disco_audio");
const QString kMissingHandler = QStringLiteral("MISSING_PLUGIN");
} // namespace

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

QString discoAudioRecoveryMessage(const QString &prefix, const QString &source)
{
    QString text = prefix + QStringLiteral(". L’accès au son a été refusé, interrompu ou est indisponible. ");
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
