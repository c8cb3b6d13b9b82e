/*
 * Translates the program's French texts with a publication that is downloaded regularly and kept
 * in the preference store. At start the stored copy is accepted first, so translations are there
 * before the network answers; each later download goes through the same acceptance, which replaces
 * the whole table or leaves it alone. Lookups take the French text and the ids of candidate
 * entries, and give the text back unchanged when none fits. Results are cached per list of ids, so
 * a change of language or of table must empty the cache before the revision is raised. Composite
 * messages are taken apart first and their pieces looked up one by one.
 */
#include "localization/published_texts.h"

#include "base/program.h"
#include "base/async.h"
#include "base/clock.h"
#include "net/service_client.h"
#include "base/text_spaces.h"
#include "store/preference_store.h"
#include "base/json_depth.h"

#include <QStringDecoder>

using ordered_json = nlohmann::ordered_json;

namespace {

// The size is tested before an insertion with ">", so a list can hold 201 results before the next
// miss empties it.
constexpr qsizetype kMaxResultsPerList = 200;
// Lists are meant to be constants; a caller building a new list for every
// lookup would otherwise grow the cache without end.
constexpr qsizetype kMaxCachedLists = 512;

QString fromStd(const std::string &text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

bool isLineTerminator(QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029); }
bool hasLineTerminator(QStringView text) { return std::any_of(text.begin(), text.end(), isLineTerminator); }

// These texts are compared letter for letter with the end of a message and are also part of the
// pattern looked up in diagnostic(). Changing even an apostrophe stops both from matching.
const QStringList &audioHints()
{
    static const QStringList hints = {
        QStringLiteral("Aucun fichier audio ou vidéo n’est enregistré. Appuie ensuite sur RÉESSAYER L’AUDIO."),
        QStringLiteral("Appuie sur RÉESSAYER L’AUDIO puis sur le bouton Apple et Démarrer la diffusion. Le partage est "
                       "analysé sur cet appareil uniquement, sans fichier ni envoi audio/vidéo. Apple impose cette "
                       "autorisation de diffusion. Si iOS ou l’application musicale protège le contenu, la capture "
                       "peut être bloquée : cette restriction ne vient pas de Zelvane et ne peut pas être contournée. "
                       "Un silence peut aussi être une pause ou une autorisation manquante. Garde Zelvane ouvert pour "
                       "piloter les lumières ; aucune bascule automatique vers le micro."),
        QStringLiteral("Appuie sur RÉESSAYER L’AUDIO pour demander le micro. S’il a déjà été refusé, utilise OUVRIR "
                       "LES RÉGLAGES, active Microphone puis reviens dans Zelvane. Garde Zelvane ouvert. Aucun son "
                       "n’est enregistré ni envoyé. Après le retour de la jauge, appuie sur START DISCO pour lancer "
                       "les lumières."),
    };
    return hints;
}

// "hh:mm:ss" then white space, "—", white space: the length of that head,
// when the rest of the line can follow it.
std::optional<qsizetype> timeStampHead(const QString &text)
{
    auto digitAt = [&](qsizetype i) { return i < text.size() && zelvaneIsAsciiDigit(text[i].unicode()); };
    // Only digits are required, not a real time: "99:99:99" passes. digitAt also guards the
    // length, so a short text ends here.
    for (qsizetype i : {0, 1, 3, 4, 6, 7})
        if (!digitAt(i))
            return std::nullopt;
    if (text.size() < 9 || text[2] != u':' || text[5] != u':')
        return std::nullopt;
    qsizetype p = 8;
    const qsizetype firstSpace = p;
    while (p < text.size() && zelvaneIsSpace(text[p].unicode()))
        ++p;
    if (p == firstSpace || p >= text.size() || text[p] != QChar(0x2014))
        return std::nullopt;
    const qsizetype secondSpace = ++p;
    while (p < text.size() && zelvaneIsSpace(text[p].unicode()))
        ++p;
    if (p == secondSpace || hasLineTerminator(QStringView(text).mid(p)))
        return std::nullopt;
    // For "12:34:56 — Micro" the time fills 0 to 7, the dash is at 9, and the result is 11, the
    // index of "M".
    return p;
}

// The download and the decoder must share one size limit, or a publication let through by one
// could be refused by the other.
static_assert(kZelvanePublicationLimits.maxBytes == PublishedTexts::kMaxPublicationBytes);

// The publication decoded; throws ZelvaneError("Invalid publication") when
// it is no JSON or breaks the limits of a publication.
ordered_json decodedPublication(ZelvaneJsonDecoded decoded)
{
    if (!decoded.value)
        throw ZelvaneError(QStringLiteral("Invalid publication"));
    return std::move(*decoded.value);
}

} // namespace

const QList<PublishedLanguage> &zelvanePublishedLanguages()
{
    // The codes are both the keys looked up in an entry's texts and the value stored as the user's
    // choice. A stored code that is no longer listed is ignored at the next start.
    static const QList<PublishedLanguage> languages = {
        {QStringLiteral("fr"), QStringLiteral("Français")}, {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("es"), QStringLiteral("Español")},  {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("it"), QStringLiteral("Italiano")}, {QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("nl"), QStringLiteral("Nederlands")},
    };
    return languages;
}

// The comparison is exact: "FR" or "fr-FR" is not an offered language.
static bool isOfferedLanguage(const QString &code)
{
    const auto &languages = zelvanePublishedLanguages();
    return std::any_of(languages.begin(), languages.end(), [&](const PublishedLanguage &l) { return l.code == code; });
}

PublishedTexts::PublishedTexts() = default;
PublishedTexts::~PublishedTexts() = default;

PublishedTexts &PublishedTexts::instance() { return program().get<PublishedTexts>(); }

void PublishedTexts::initialize(PreferenceStore &store)
{
    // Only the pointer is kept, so the store must outlive its use here, including by a download
    // still under way.
    m_store = &store;
    if (auto stored = store.getString(kLanguageKey); stored && isOfferedLanguage(*stored))
        m_language = *stored;
    if (auto cached = store.getString(kPublicationKey)) {
        try {
            accept(decodedPublication(zelvaneDecodeJsonWithin(cached->toUtf8(), kZelvanePublicationLimits)));
        } catch (...) {
            // A cached publication that no longer reads stays stored until a
            // download replaces it.
        }
    }
    zelvaneSpawn(refresh(), "téléchargement des traductions");
    // A second call starts another refresh but not a second endless loop.
    if (!m_timerRunning) {
        m_timerRunning = true;
        zelvaneSpawn(refreshEvery(m_alive), "actualisation des traductions");
    }
}

QCoro::Task<> PublishedTexts::refreshEvery(std::weak_ptr<int> alive)
{
    for (;;) {
        // The wait comes first because initialize() has already started a download. The object may
        // be gone afterwards, so `alive`, which lives in the coroutine's own frame, is tested
        // before refresh() touches any member.
        co_await zelvaneClock().sleepFor(kRefreshIntervalMs);
        if (alive.expired())
            co_return;
        zelvaneSpawn(refresh(), "téléchargement des traductions");
    }
}

// One download runs at a time; a call made meanwhile gets false at once without waiting for the
// running one. Every exception from the download or from accept() also ends as false, which leaves
// m_busy free for the next try.
QCoro::Task<bool> PublishedTexts::refresh()
{
    if (m_busy)
        co_return false;
    m_busy = true;
    const std::weak_ptr<int> alive = m_alive;
    bool accepted = false;
    try {
        accepted = co_await download(alive);
    } catch (...) {
        accepted = false;
    }
    // Must precede the write to m_busy, which would otherwise touch a destroyed object.
    if (alive.expired())
        co_return false;
    m_busy = false;
    co_return accepted;
}

// True means accepted and, when there is a store, also written. False after a failed write does
// not undo the acceptance: the new texts are already in use.
QCoro::Task<bool> PublishedTexts::download(std::weak_ptr<int> alive)
{
    HttpExchange exchange;
    exchange.url = QUrl(zelvaneServiceBase() + kPublicationPath);
    exchange.timeoutMs = kDownloadLimitMs;
    const HttpOutcome outcome = co_await zelvaneServiceDownload(std::move(exchange), kMaxPublicationBytes);
    if (alive.expired() || outcome.timedOut || outcome.error != QNetworkReply::NoError || outcome.status != 200 ||
        outcome.body.size() > kMaxPublicationBytes)
        co_return false;

    // ConvertInitialBom keeps a leading byte order mark as U+FEFF instead of dropping it, which is
    // what lets the test below see it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(outcome.body);
    // A byte order mark is not JSON white space.
    if (decoder.hasError() || text.startsWith(QChar(0xFEFF)))
        co_return false;
    // A publication of a few hundred texts takes milliseconds to decode,
    // and its download often comes while the window starts: always on a
    // worker thread.
    ZelvaneJsonDecoded decoded = co_await zelvaneDecodeJsonOffLoop(outcome.body, kZelvanePublicationLimits, 0);
    // Decoding on the worker was another suspension, so the object's life has to be checked again.
    if (alive.expired())
        co_return false;
    // Accepting comes before storing: a publication that is refused throws here, and the copy
    // already stored stays.
    accept(decodedPublication(std::move(decoded)));
    if (m_store) {
        m_store->setString(kPublicationKey, text);
        // Written by the store's writer thread: the preference file holds
        // the whole publication.
        const bool stored = co_await m_store->flushOffLoop();
        if (alive.expired() || !stored)
            co_return false;
    }
    co_return true;
}

// Builds the new table aside and swaps it in at the end, so a throw halfway leaves the current
// entries, cache and revision as they were.
void PublishedTexts::accept(const ordered_json &publication)
{
    if (!publication.is_object())
        throw ZelvaneError(QStringLiteral("Invalid publication"));
    const auto schema = publication.find("schema");
    const auto entries = publication.find("entries");
    // Compared as a double, so 1 and 1.0 both pass, while the string "1" is refused.
    if (schema == publication.end() || !schema->is_number() || schema->get<double>() != 1.0 ||
        entries == publication.end() || !entries->is_array())
        throw ZelvaneError(QStringLiteral("Invalid publication"));

    std::map<QString, Entry> fresh;
    for (const ordered_json &element : *entries) {
        if (!element.is_object())
            continue;
        const auto section = element.find("section");
        // Entries of other sections are passed over without looking at their other members. Within
        // "remote", one malformed entry refuses the whole publication.
        if (section == element.end() || !section->is_string() || section->get_ref<const std::string &>() != "remote")
            continue;
        const auto id = element.find("id");
        const auto source = element.find("source");
        const auto texts = element.find("texts");
        if (id == element.end() || !id->is_string() || source == element.end() || !source->is_string() ||
            texts == element.end() || !texts->is_object())
            throw ZelvaneError(QStringLiteral("Invalid text"));
        Entry entry;
        entry.source = fromStd(source->get_ref<const std::string &>());
        entry.pattern = TextTemplate(entry.source);
        for (auto it = texts->begin(); it != texts->end(); ++it) {
            // A null is left out, so translate() falls back to French. Any other value that is not
            // a string is kept as an empty optional, which blocks that fallback: {"en": 5} gives
            // no translation in English, {"en": null} gives the French one.
            if (it->is_null())
                continue;
            entry.texts[fromStd(it.key())] =
                it->is_string() ? std::optional(fromStd(it->get_ref<const std::string &>())) : std::nullopt;
        }
        // When an id appears twice, the later entry wins.
        fresh.insert_or_assign(fromStd(id->get_ref<const std::string &>()), std::move(entry));
    }
    m_entries = std::move(fresh);
    clearCache();
    m_revision.increment();
}

// Cached results depend on both the language and the entries, so whatever changes either must call
// this.
void PublishedTexts::clearCache() { m_cache.clear(); }

// Gives nothing whenever the entry has no use for this text, so that text() can go on to the next
// id. The fallback to "fr" applies only when the language has no key at all, not when its text is
// empty.
std::optional<QString> PublishedTexts::translate(const Entry &entry, const QString &normalized) const
{
    auto found = entry.texts.find(m_language);
    if (found == entry.texts.end())
        found = entry.texts.find(QStringLiteral("fr"));
    if (found == entry.texts.end() || !found->second || found->second->isEmpty())
        return std::nullopt;
    const QString &translation = *found->second;
    // A translation equal to its source counts as none, which leaves the other ids their chance.
    if (translation == entry.source || !entry.pattern.usable())
        return std::nullopt;
    const std::optional<QStringList> captures = entry.pattern.match(normalized);
    if (!captures)
        return std::nullopt;
    if (captures->isEmpty())
        return translation;
    QHash<QString, QString> values;
    // Capture k belongs to placeholder k. Handing the values over by name lets a translation order
    // them differently from the source.
    for (qsizetype k = 0; k < captures->size(); ++k)
        values.insert(entry.pattern.placeholders()[k], (*captures)[k]);
    return zelvaneFillPlaceholders(translation, values);
}

QString PublishedTexts::text(const QString &source, const QStringList &ids)
{
    if (m_entries.empty())
        return source;
    // The address of the list's data serves as the key, which spares hashing every id. The cache
    // entry holds its own copy of the list: this shared reference keeps the address from being
    // reused, and makes a caller who edits its list detach to a new address.
    const void *key = ids.constData();
    auto cacheIt = m_cache.find(key);
    if (cacheIt == m_cache.end()) {
        if (m_cache.size() >= kMaxCachedLists)
            m_cache.clear();
        cacheIt = m_cache.insert(key, ListCache{ids, {}});
    }
    // The reference stays valid because nothing below inserts into m_cache.
    QHash<QString, QString> &results = cacheIt->results;
    if (auto hit = results.constFind(source); hit != results.constEnd())
        return *hit;
    if (results.size() > kMaxResultsPerList)
        results.clear();

    // Matching uses the collapsed text but the cache key stays the raw one, so a text without
    // translation comes back with its own spacing.
    const QString normalized = zelvaneCollapseSpaces(source);
    auto attempt = [&](const QString &id) -> std::optional<QString> {
        auto entry = m_entries.find(id);
        return entry == m_entries.end() ? std::nullopt : translate(entry->second, normalized);
    };
    auto sourceIs = [&](const QString &id) {
        auto entry = m_entries.find(id);
        return entry != m_entries.end() && entry->second.source == normalized;
    };
    // Entries whose source is this very text first, then every other id.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString &id : ids) {
            // Pass 0 takes the ids with an equal source, pass 1 the rest. With ids A and B, where
            // A's pattern also fits but B's source is the text itself, B is tried first; otherwise
            // a broad pattern early in the list would win.
            if (sourceIs(id) != (pass == 0))
                continue;
            if (auto result = attempt(id)) {
                results.insert(source, *result);
                return *result;
            }
        }
    }
    // Misses are cached too, so an untranslated text does not run through every pattern again.
    results.insert(source, source);
    return source;
}

// Tries the known shapes from the outside in: lines, time stamp, contact line, audio message,
// macOS message, then the whole text and at last its parts between dots. A shape that does not fit
// falls through to the next. The depth limit bounds the recursion; at depth 4 the piece is
// returned untranslated.
QString PublishedTexts::diagnostic(const QString &source, const QStringList &ids, int depth)
{
    if (depth >= 4)
        return source;
    if (source.contains(u'\n')) {
        QStringList lines = source.split(u'\n');
        for (QString &line : lines)
            line = diagnostic(line, ids, depth + 1);
        return lines.join(u'\n');
    }
    // The head is copied as it stands, so the entries need not allow for the time.
    if (auto head = timeStampHead(source))
        return source.left(*head) + diagnostic(source.mid(*head), ids, depth + 1);

    // Can still be false after the split above, since a carriage return, U+2028 or U+2029 does not
    // split the text.
    const bool oneLine = !hasLineTerminator(source);
    static const QString phonePrefix = QStringLiteral("Téléphone : ");
    static const QString whatsappSeparator = QStringLiteral(" · WhatsApp : ");
    if (oneLine && source.startsWith(phonePrefix)) {
        const qsizetype separator = source.lastIndexOf(whatsappSeparator);
        // Refuses -1 and also an overlap: in "Téléphone : · WhatsApp : x" the separator starts at
        // 11, on the last space of the 12-character prefix, and the length computed below would be
        // -1.
        if (separator >= phonePrefix.size()) {
            const QString phone = source.mid(phonePrefix.size(), separator - phonePrefix.size());
            const QString whatsapp = source.mid(separator + whatsappSeparator.size());
            // The sentence is looked up with its slots still in place, so one entry serves all
            // numbers. If it has no translation, filling the slots rebuilds the French line.
            QString result = text(QStringLiteral("Téléphone : __PHONE__ · WhatsApp : __WHATSAPP__"), ids);
            result.replace(QStringLiteral("__PHONE__"), text(phone, ids));
            result.replace(QStringLiteral("__WHATSAPP__"), text(whatsapp, ids));
            return result;
        }
    }

    if (oneLine) {
        for (const QString &title : {QStringLiteral("Audio indisponible"), QStringLiteral("Capture arrêtée")}) {
            const QString head = title + QStringLiteral(". ");
            if (!source.startsWith(head))
                continue;
            const QString rest = source.mid(head.size());
            for (const QString &hint : audioHints()) {
                // The leading space belongs to the ending, so a hint that directly follows the
                // title is not taken here and goes on to the lookup of the whole text.
                const QString ending = QLatin1Char(' ') + hint;
                if (!rest.endsWith(ending))
                    continue;
                const QString detail = rest.chopped(ending.size());
                const QString pattern = QStringLiteral("__TITLE__. __DETAIL__ ") + hint;
                const QString translatedTitle = text(title, ids);
                // The detail can itself be a composite message, hence the recursion rather than a
                // plain lookup.
                const QString detailPart = diagnostic(detail, ids, depth + 1);
                const QString translatedPattern = text(pattern, ids);
                // An unchanged pattern means that no entry covers the full sentence; the title,
                // detail and hint are then translated separately and joined in the French order.
                if (translatedPattern == pattern)
                    return translatedTitle + QStringLiteral(". ") + detailPart + QLatin1Char(' ') + text(hint, ids);
                QString result = translatedPattern;
                result.replace(QStringLiteral("__TITLE__"), translatedTitle);
                result.replace(QStringLiteral("__DETAIL__"), detailPart);
                return result;
            }
            // The two titles exclude each other, so once one has matched without a known hint the
            // other need not be tried.
            break;
        }
    }

    static const QString macPrefix = QStringLiteral("Le démarrage audio attend une réponse de macOS (");
    if (source.startsWith(macPrefix)) {
        const qsizetype close = source.indexOf(QStringLiteral(")."), macPrefix.size());
        // Only the phase must be on one line; the text after it may hold other line terminators.
        if (close >= 0 && !hasLineTerminator(QStringView(source).mid(macPrefix.size(), close - macPrefix.size()))) {
            const QString phase = source.mid(macPrefix.size(), close - macPrefix.size());
            QString withSlot = source;
            const QString phaseInParentheses = QLatin1Char('(') + phase + QLatin1Char(')');
            // The prefix has no earlier parenthesis, so the first match is the phase just found:
            // "(x)." becomes "(__PHASE__)." and the rest of the sentence stays for the lookup.
            withSlot.replace(withSlot.indexOf(phaseInParentheses), phaseInParentheses.size(), QStringLiteral("(__PHASE__)"));
            QString result = text(withSlot, ids);
            result.replace(QStringLiteral("__PHASE__"), text(phase, ids));
            return result;
        }
    }

    const QString translated = text(source, ids);
    if (translated != source)
        return translated;
    static const QString dot = QStringLiteral(" · ");
    if (source.contains(dot)) {
        QStringList parts = source.split(dot);
        // Parts go through text(), not diagnostic(), so they are not taken apart further; those
        // without a translation keep their French wording between the same dots.
        for (QString &part : parts)
            part = text(part, ids);
        return parts.join(dot);
    }
    return source;
}

// An unknown code changes nothing, neither in memory nor in the store. Without a store the choice
// holds only for this run.
void PublishedTexts::selectLanguage(const QString &code)
{
    if (!isOfferedLanguage(code))
        return;
    m_language = code;
    // Must follow the change of language and precede the revision, or a reader that reacts to it
    // could be served results in the previous language.
    clearCache();
    if (m_store)
        m_store->setString(kLanguageKey, code);
    m_revision.increment();
}
