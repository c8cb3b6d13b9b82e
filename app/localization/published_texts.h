#pragma once
// The translations the service publishes. The interface is written in
// French; each displayed text carries a short list of text ids, and the
// entry of the publication whose source matches the French text gives the
// text in the chosen language. The publication is downloaded at start and
// every 300 s, kept in the preference store for the next start, and applied
// at display time. When nothing matches, the French text stays.
#include "localization/text_template.h"
#include "base/revision_notifier.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class PreferenceStore;

struct PublishedLanguage {
    QString code;
    QString name;
};
// "fr", "en", "es", "de", "it", "pt", "nl", with the names shown for them.
const QList<PublishedLanguage> &zelvanePublishedLanguages();

class PublishedTexts : public QObject {
    Q_OBJECT
public:
    static inline const QString kLanguageKey = QStringLiteral("zelvane_editorial_language_v1");
    static inline const QString kPublicationKey = QStringLiteral("zelvane_editorial_publication_v1");
    static inline const QString kPublicationPath = QStringLiteral("/api/published-translations.php");
    static constexpr qint64 kMaxPublicationBytes = 4000000;
    static constexpr int kDownloadLimitMs = 8000;
    static constexpr int64_t kRefreshIntervalMs = 300000;

    PublishedTexts();
    ~PublishedTexts() override;

    // The program's one instance.
    static PublishedTexts &instance();

    // Reads the stored language and the cached publication, starts a
    // download and the 300-second refresh. Returns at once.
    void initialize(PreferenceStore &store);
    // Downloads the publication and accepts it; true when a new publication
    // is in force and cached. False at once while another download runs.
    QCoro::Task<bool> refresh();
    // Replaces the entries with those of a publication (schema 1); throws
    // ZelvaneError("Invalid publication") or ZelvaneError("Invalid text")
    // and changes nothing when it is malformed.
    void accept(const nlohmann::ordered_json &publication);

    // The text to show for `source` in the chosen language. `ids` is the
    // text's constant id list: results are cached per list object.
    QString text(const QString &source, const QStringList &ids);
    // `text` applied piece by piece to a status text built from several
    // French pieces (lines, a time stamp, " · " parts, audio notices).
    QString diagnostic(const QString &source, const QStringList &ids, int depth = 0);

    // Changes the language (one of the seven codes; others are ignored) and
    // stores it.
    void selectLanguage(const QString &code);
    const QString &language() const { return m_language; }
    // Increased when a publication is accepted and when a language is chosen.
    RevisionNotifier &revision() { return m_revision; }

    bool busy() const { return m_busy; }
    qsizetype entryCount() const { return qsizetype(m_entries.size()); }

private:
    struct Entry {
        QString source;
        TextTemplate pattern;
        // Language code to text; a member that is not text maps to nothing.
        std::map<QString, std::optional<QString>> texts;
    };
    struct ListCache {
        QStringList ids; // holds the list's data, so its address stays its own
        QHash<QString, QString> results;
    };

    QCoro::Task<bool> download(std::weak_ptr<int> alive);
    QCoro::Task<> refreshEvery(std::weak_ptr<int> alive);
    std::optional<QString> translate(const Entry &entry, const QString &normalized) const;
    void clearCache();

    RevisionNotifier m_revision;
    std::map<QString, Entry> m_entries;
    QHash<const void *, ListCache> m_cache;
    QPointer<PreferenceStore> m_store;
    QString m_language = QStringLiteral("fr");
    bool m_busy = false;
    bool m_timerRunning = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
