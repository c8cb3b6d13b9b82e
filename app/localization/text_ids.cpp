/*
 * Turns French sentences into fixed-length ids and holds the list of those that screens build at
 * run time. One hash function serves both the per-place lists and the shared list, so equal French
 * text gives equal ids by either route. The shared sources and their ids are two function-local
 * statics: the first request for the ids builds the sources if needed, hashes them in order, and
 * both lists then stay unchanged, position for position.
 */
#include "localization/text_ids.h"

#include <QCryptographicHash>

// The hash sees the exact UTF-8 bytes. Nothing is trimmed, case-folded or normalised first, so an
// extra space or a decomposed accent gives an unrelated id.
QString zelvaneTextId(QStringView frenchSource)
{
    const QByteArray digest = QCryptographicHash::hash(frenchSource.toUtf8(), QCryptographicHash::Sha256);
    // The cut comes before the hex conversion: 12 bytes make 24 digits, while cutting the hex text
    // to 12 would keep only 48 bits.
    return QString::fromLatin1(digest.left(12).toHex());
}

// Ids follow the argument order, and a repeated source repeats its id. The views are read only
// during the call; the returned list owns its strings.
QStringList zelvaneTextIds(std::initializer_list<QStringView> frenchSources)
{
    QStringList ids;
    for (QStringView source : frenchSources)
        ids.append(zelvaneTextId(source));
    return ids;
}

// Editing an entry changes its id, even when only the typography moves. The list holds both '
// ("L'état actuel de ZELVANE") and ’ ("n’est enregistré"), which hash differently, so making them
// uniform would detach those entries from their published translations.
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
        // The fixed backups: the fold-out header, the questions about one
        // backup, and the results and failures shown under the panel.
        QStringLiteral("VOIR MES SAUVEGARDES FIXES — {name}/3"),
        QStringLiteral("CACHER MES SAUVEGARDES FIXES — {name}/3"),
        QStringLiteral("Remplacer « {name} » ?"),
        QStringLiteral("Supprimer « {name} » ?"),
        QStringLiteral("Restaurer « {name} » ?"),
        QStringLiteral("Sauvegarde fixe enregistrée dans ton compte."),
        QStringLiteral("Sauvegarde restaurée. Relance Zelvane pour appliquer tous les réglages."),
        QStringLiteral("Connexion interrompue. Actualise la liste pour vérifier le résultat avant de réessayer."),
        QStringLiteral("Liste des sauvegardes indisponible. Réessaie."),
        QStringLiteral("Les sauvegardes fixes sont indisponibles pour le moment. Réessaie."),
        QStringLiteral("Tes 3 sauvegardes fixes sont utilisées. Choisis une sauvegarde à remplacer ou annule."),
        QStringLiteral("Cette sauvegarde a changé sur un autre appareil. Actualise la liste avant de continuer."),
        QStringLiteral("Cette sauvegarde n’existe plus. Actualise la liste."),
        QStringLiteral("Choisis un nom de 1 à 60 caractères."),
        QStringLiteral("Aucun réglage à sauvegarder sur cet appareil."),
        QStringLiteral("Reconnecte-toi à ton compte Zelvane."),
        QStringLiteral("Sauvegarde restaurée dans le compte. Synchronise cet appareil pour la récupérer."),
        QStringLiteral("Synchronise cet appareil pour récupérer la sauvegarde restaurée."),
        // The settings entries, the connection-mode card and the language
        // dialog, the PIMP presets' delete question.
        QStringLiteral("MODE DE CONNEXION"),
        QStringLiteral("Automatique conseillé"),
        QStringLiteral("Bridge Wi-Fi uniquement"),
        QStringLiteral("API Hue distante uniquement"),
        QStringLiteral("BOARD"),
        QStringLiteral("L'état actuel de ZELVANE"),
        QStringLiteral("BRIDGE MENU"),
        QStringLiteral("Connexion, IP, reconnexion et oubli du Bridge"),
        QStringLiteral("HUB PRO"),
        QStringLiteral("SAUVEGARDES DE MIGRATION"),
        QStringLiteral("Tes Bridges, tes choix et tes sauvegardes V2"),
        QStringLiteral("Synchronisation"),
        QStringLiteral("Ambiances, PIMP et favoris entre Web et smartphones"),
        QStringLiteral("Contrôle local partagé"),
        QStringLiteral("Coordonne les appareils Zelvane sur le même Wi-Fi"),
        QStringLiteral("About ZELVANE"),
        QStringLiteral("Version et téléchargements"),
        QStringLiteral("LANGUAGE"),
        QStringLiteral("Choisis ta langue d'affichage"),
        QStringLiteral("{name} sera définitivement supprimé."),
    };
    return sources;
}

// A template is hashed with its braces: "Remplacer « {name} » ?" has the id of that pattern, not
// of the sentence with a name filled in.
const QStringList &zelvaneSharedTextIds()
{
    // The lambda runs once, during the static's initialisation, so no caller sees a half-filled
    // list and each call returns the same object, for which cached results can be found again.
    static const QStringList ids = [] {
        QStringList out;
        // Going through the accessor guarantees that the sources exist before they are hashed,
        // whichever of the two functions is called first.
        for (const QString &source : zelvaneSharedTextSources())
            out.append(zelvaneTextId(source));
        return out;
    }();
    return ids;
}
