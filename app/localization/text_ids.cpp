#include "localization/text_ids.h"

#include <QCryptographicHash>

QString zelvaneTextId(QStringView frenchSource)
{
    const QByteArray digest = QCryptographicHash::hash(frenchSource.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(12).toHex());
}

QStringList zelvaneTextIds(std::initializer_list<QStringView> frenchSources)
{
    QStringList ids;
    for (QStringView source : frenchSources)
        ids.append(zelvaneTextId(source));
    return ids;
}

const QStringList &zelvaneSharedTextSources()
{
    // Sentences and templates that screens assemble at run time. Add a
    // source here when a screen builds a new one ("{name}" marks a part that
    // changes).
    static const QStringList sources = {
        QStringLiteral("Téléphone : __PHONE__ · WhatsApp : __WHATSAPP__"),
        QStringLiteral("Audio indisponible"),
        QStringLiteral("Capture arrêtée"),
        QStringLiteral("Aucun fichier audio ou vidéo n’est enregistré. Appuie ensuite sur RÉESSAYER L’AUDIO."),
        QStringLiteral("Le démarrage audio attend une réponse de macOS (__PHASE__)."),
        QStringLiteral("Commande impossible pour {name}"),
        QStringLiteral("{name} : allumage confirmé"),
        QStringLiteral("{name} : extinction confirmée"),
        QStringLiteral("Aucune commande"),
        QStringLiteral("Bridge local"),
        QStringLiteral("API Hue distante"),
        QStringLiteral("Lundi"),
        QStringLiteral("Mardi"),
        QStringLiteral("Mercredi"),
        QStringLiteral("Jeudi"),
        QStringLiteral("Vendredi"),
        QStringLiteral("Samedi"),
        QStringLiteral("Dimanche"),
    };
    return sources;
}

const QStringList &zelvaneSharedTextIds()
{
    static const QStringList ids = [] {
        QStringList out;
        for (const QString &source : zelvaneSharedTextSources())
            out.append(zelvaneTextId(source));
        return out;
    }();
    return ids;
}
