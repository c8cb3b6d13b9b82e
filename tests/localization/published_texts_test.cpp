/*
 * Checks how published translations replace French texts on screen. A test loads a publication as
 * JSON, through `accept` or through the stored copy that `initialize` reads, then selects a
 * language and asks `text` or `diagnostic` for a French text together with the ids of the entries
 * that may apply. Those calls work on one shared `PublishedTexts` object, so the publication and
 * language set earlier in a test decide what later lookups return. The revision number shows
 * whether a call counted as a change. The last tests cover first-character cutting and the
 * derivation of text ids.
 */
#include "localization/published_texts.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "base/async.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/deep_json.h"
#include "support/zelvane_test.h"

// GoogleTest finds this printer by argument-dependent lookup. QString lives in the global
// namespace, so the function has to stay there too; inside the unnamed namespace below it would
// not be found.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

using ordered_json = nlohmann::ordered_json;

namespace {

// These ids are fixed by hand, not computed from the source texts, so a test may pair one with any
// source: kId4 belongs to "{a} {b}" in one publication and to "inconnu" in another.
const QString kId1 = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa01");
const QString kId2 = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa02");
const QString kId3 = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa03");
const QString kId4 = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa04");
const QString kId5 = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa05");
const QString kId6 = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa06");
const QString kId7 = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa07");
// No publication in these tests contains this id, so looking it up has to leave the text as it is.
const QString kUnknown = QStringLiteral("ffffffffffffffffffffffff");

// The default section is the one whose entries are loaded. Pass another name to build an entry
// that `accept` skips.
ordered_json entry(const QString &id, const char *source, ordered_json texts, const char *section = "remote")
{
    return {{"section", section}, {"id", id.toStdString()}, {"source", source}, {"texts", std::move(texts)}};
}

ordered_json publication(std::vector<ordered_json> entries)
{
    // Converting the vector explicitly always gives a JSON array, whatever the number of entries.
    // The braces around it become an object because each inner pair starts with a string.
    return {{"schema", 1}, {"entries", ordered_json(std::move(entries))}};
}

// Each entry carries one lookup rule: kId3 has an empty translation, kId6 a null and a number,
// kId4 a source that is only a space once its placeholders are gone. kId1 and kId7 share a source,
// so the order of ids can matter.
ordered_json lookupPublication()
{
    return publication({
        entry(kId1, "Bonjour", {{"fr", "Bonjour"}, {"en", "Hello"}}),
        entry(kId2, "Il reste {n} lampes allumées", {{"fr", "Encore {n} lampes allumées"}, {"en", "{n} lights still on"}}),
        entry(kId3, "Lundi", {{"fr", "Lundi"}, {"en", "Monday"}, {"de", ""}}),
        entry(kId4, "{a} {b}", {{"en", "short"}}),
        entry(kId5, "Salle {x} et {x} fin", {{"en", "Room {x} ({y})"}}),
        entry(kId6, "Réglages", {{"fr", "Paramètres"}, {"en", nullptr}, {"es", 5}}),
        entry(kId7, "Bonjour", {{"en", "Hi there"}}),
        entry(kId7, "Bonjour", {{"en", "Good day"}}), // a later duplicate replaces the earlier one
    });
}

class PublishedTextsTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        // The address must be in the preferences before a test body calls `initialize`, which
        // starts downloads.
        ZelvaneTest::SetUp();
        // Downloads started by `initialize` go nowhere.
        zelvanePrefs().setString(kZelvaneServiceBaseKey, QStringLiteral("https://127.0.0.1:1"));
    }
    // Every call returns the same object, so revision checks compare with a value read earlier in
    // the same test and not with a fixed number.
    PublishedTexts &texts() { return PublishedTexts::instance(); }
};

TEST_F(PublishedTextsTest, WithoutPublicationEveryTextStaysFrench)
{
    static const QStringList ids = {kId1};
    for (const char *language : {"fr", "en"}) {
        texts().selectLanguage(QString::fromLatin1(language));
        EXPECT_EQ(texts().text(QStringLiteral("Bonjour"), ids), QStringLiteral("Bonjour"));
    }
}

TEST_F(PublishedTextsTest, LooksTextsUp)
{
    texts().accept(lookupPublication());
    // `source` is the text as displayed, with values filled in, and `ids` lists the candidate
    // entries. For "Il reste 12 lampes allumées" with kId1 and kId2, "Bonjour" does not match, the
    // kId2 template binds n to 12, and the English wording becomes "12 lights still on".
    struct Case {
        const char *language;
        QString source;
        QStringList ids;
        QString expected;
    } cases[] = {
        // French: an entry equal to its source changes nothing; one that
        // differs gives the published French wording.
        {"fr", QStringLiteral("Bonjour"), {kId1}, QStringLiteral("Bonjour")},
        {"fr", QStringLiteral("Il reste 3 lampes allumées"), {kId2}, QStringLiteral("Encore 3 lampes allumées")},
        {"en", QStringLiteral("Bonjour"), {kId1}, QStringLiteral("Hello")},
        {"en", QStringLiteral("Il reste 12 lampes allumées"), {kId1, kId2}, QStringLiteral("12 lights still on")},
        // White space is normalised before matching.
        {"en", QStringLiteral("  Il reste\n7   lampes allumées "), {kId2}, QStringLiteral("7 lights still on")},
        {"en", QStringLiteral("Il reste lampes"), {kId2}, QStringLiteral("Il reste lampes")},
        // An empty translation skips the entry: no French fall-back.
        {"de", QStringLiteral("Lundi"), {kId3}, QStringLiteral("Lundi")},
        // Only a missing or null translation falls back to French; a number skips.
        {"en", QStringLiteral("Réglages"), {kId6}, QStringLiteral("Paramètres")},
        {"es", QStringLiteral("Réglages"), {kId6}, QStringLiteral("Réglages")},
        {"en", QStringLiteral("Bonjour"), {kUnknown}, QStringLiteral("Bonjour")},
        // A template with almost no literal text is never used.
        {"en", QStringLiteral("deux mots"), {kId4}, QStringLiteral("deux mots")},
        // Entries whose source is the text come first, whatever the list order.
        {"en", QStringLiteral("Bonjour"), {kId2, kId7, kId1}, QStringLiteral("Good day")},
        // A placeholder used twice keeps its later text; unknown ones stay.
        {"en", QStringLiteral("Salle A et B fin"), {kId5}, QStringLiteral("Room B ({y})")},
    };
    for (const auto &c : cases) {
        // Rows switch between four languages while the publication stays loaded, so the language
        // is set before each lookup.
        texts().selectLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(texts().text(c.source, c.ids), c.expected) << c.language << " " << c.source.toStdString();
    }
}

TEST_F(PublishedTextsTest, ResultsAreCachedPerListUntilTheEntriesOrLanguageChange)
{
    texts().accept(lookupPublication());
    texts().selectLanguage(QStringLiteral("en"));
    static const QStringList ids = {kId2};
    // The double space is deliberate: it matches the template only after normalisation, and the
    // last check shows what happens to it when nothing applies.
    const QString source = QStringLiteral("Il  reste 2 lampes allumées");
    EXPECT_EQ(texts().text(source, ids), QStringLiteral("2 lights still on"));
    texts().accept(publication({entry(kId2, "Il reste {n} lampes allumées", {{"en", "{n} on"}})}));
    // Text and id list are the same as before, so a cached result that survived `accept` would
    // still read "2 lights still on".
    EXPECT_EQ(texts().text(source, ids), QStringLiteral("2 on"));
    texts().selectLanguage(QStringLiteral("fr"));
    // The new entry has no French wording, so the caller's own string comes back, double space
    // included, and not its normalised form.
    EXPECT_EQ(texts().text(source, ids), source);
}

TEST_F(PublishedTextsTest, AcceptsOrRefusesPublications)
{
    // A valid publication is loaded first so that a refusal has something to damage.
    texts().accept(lookupPublication());
    const int revision = texts().revision().value();
    const qsizetype entries = texts().entryCount();
    // Faults in the outer object give "Invalid publication"; faults inside an entry of the loaded
    // section give "Invalid text".
    struct Case {
        const char *name;
        ordered_json value;
        const char *error;
    } refused[] = {
        {"not an object", ordered_json::array(), "Invalid publication"},
        {"schema 2", {{"schema", 2}, {"entries", ordered_json::array()}}, "Invalid publication"},
        {"schema as text", {{"schema", "1"}, {"entries", ordered_json::array()}}, "Invalid publication"},
        {"entries not a list", {{"schema", 1}, {"entries", ordered_json::object()}}, "Invalid publication"},
        {"numeric id", publication({{{"section", "remote"}, {"id", 5}, {"source", "x"}, {"texts", ordered_json::object()}}}),
         "Invalid text"},
        {"texts not an object", publication({{{"section", "remote"}, {"id", "a"}, {"source", "x"}, {"texts", "y"}}}),
         "Invalid text"},
    };
    for (const auto &c : refused) {
        try {
            texts().accept(c.value);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const ZelvaneError &error) {
            EXPECT_EQ(error.code(), QString::fromLatin1(c.error)) << c.name;
        }
        // A refusal must be all or nothing: the earlier entries stay and the revision does not
        // move, even when the fault is found inside an entry.
        EXPECT_EQ(texts().revision().value(), revision) << c.name;
        EXPECT_EQ(texts().entryCount(), entries) << c.name;
    }

    // Other sections are skipped, malformed or not; schema 1.0 is 1.
    texts().accept({{"schema", 1.0},
                    {"entries",
                     {entry(kId1, "Bonjour", {{"en", "Hi"}}, "local"), "not an object",
                      {{"section", "draft"}, {"id", 5}}}}});
    // A valid publication without usable entries still replaces the old set, leaving none. The
    // numeric id that was refused above passes here because its section is "draft".
    EXPECT_EQ(texts().entryCount(), 0);
    // Only the accepted publication counts, so the refusals in between added nothing.
    EXPECT_EQ(texts().revision().value(), revision + 1);
}

TEST_F(PublishedTextsTest, CompositeTextsAreTranslatedPieceByPiece)
{
    texts().accept(publication({
        entry(kId1, "Bridge connecté", {{"en", "Bridge connected"}}),
        entry(kId2, "Lampes : {n}", {{"en", "Lights: {n}"}}),
        entry(kId3, "Téléphone : __PHONE__ · WhatsApp : __WHATSAPP__", {{"en", "Phone: __PHONE__ · WhatsApp: __WHATSAPP__"}}),
        entry(kId4, "inconnu", {{"en", "unknown"}}),
        entry(kId5, "Audio indisponible", {{"en", "Audio unavailable"}}),
        entry(kId6, "Aucun fichier audio ou vidéo n’est enregistré. Appuie ensuite sur RÉESSAYER L’AUDIO.",
              {{"en", "Nothing is recorded. Then press RETRY AUDIO."}}),
        entry(kId7, "Le démarrage audio attend une réponse de macOS (__PHASE__).",
              {{"en", "Audio start is waiting for macOS (__PHASE__)."}}),
    }));
    texts().selectLanguage(QStringLiteral("en"));
    static const QStringList ids = {kId1, kId2, kId3, kId4, kId5, kId6, kId7};
    // This has to equal the kId6 source exactly, typographic apostrophes included. It holds two
    // sentences, so it must be matched as a whole even when other text precedes it.
    const QString hint = QStringLiteral("Aucun fichier audio ou vidéo n’est enregistré. Appuie ensuite sur RÉESSAYER L’AUDIO.");
    // Lines, " · " parts and sentences are translated separately, and unknown pieces such as
    // "autre" or the leading times stay. The phone template contains " · " itself, so it must
    // match before the text is split there; its captured "inconnu" is then translated through
    // kId4, while "+33 6" stays.
    struct Case {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("10:00:01 — Bridge connecté\n10:00:02 — Lampes : 4"),
         QStringLiteral("10:00:01 — Bridge connected\n10:00:02 — Lights: 4")},
        {QStringLiteral("Bridge connecté · Lampes : 2 · autre"), QStringLiteral("Bridge connected · Lights: 2 · autre")},
        {QStringLiteral("Téléphone : inconnu · WhatsApp : +33 6"), QStringLiteral("Phone: unknown · WhatsApp: +33 6")},
        {QStringLiteral("Audio indisponible. Bridge connecté ") + hint,
         QStringLiteral("Audio unavailable. Bridge connected Nothing is recorded. Then press RETRY AUDIO.")},
        // The phase is translated even when the sentence around it is not.
        {QStringLiteral("Le démarrage audio attend une réponse de macOS (inconnu). Patiente."),
         QStringLiteral("Le démarrage audio attend une réponse de macOS (unknown). Patiente.")},
        {QStringLiteral("Le démarrage audio attend une réponse de macOS (inconnu)."),
         QStringLiteral("Audio start is waiting for macOS (unknown).")},
        {QStringLiteral("Rien à traduire"), QStringLiteral("Rien à traduire")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(texts().diagnostic(c.text, ids), c.expected) << c.text.toStdString();

    // Splitting stops at depth 4: the piece is then left as it is.
    EXPECT_EQ(texts().diagnostic(QStringLiteral("Bridge connecté"), ids, 4), QStringLiteral("Bridge connecté"));
    // One level below the limit the same text is translated. It needs no splitting, so the limit
    // also stops the plain lookup.
    EXPECT_EQ(texts().diagnostic(QStringLiteral("Bridge connecté"), ids, 3), QStringLiteral("Bridge connected"));
}

TEST_F(PublishedTextsTest, LanguageChoiceIsStoredAndReadAtStart)
{
    PublishedTexts::instance().initialize(zelvanePrefs());
    // Read after `initialize`, so that changes made while starting are not counted.
    const int revision = texts().revision().value();
    texts().selectLanguage(QStringLiteral("xx"));
    EXPECT_EQ(texts().language(), QStringLiteral("fr"));
    // An unsupported code is ignored without an exception and without a new revision.
    EXPECT_EQ(texts().revision().value(), revision);
    texts().selectLanguage(QStringLiteral("de"));
    texts().selectLanguage(QStringLiteral("de"));
    // Choosing the language that is already selected still raises the revision, so two calls with
    // "de" add 2.
    EXPECT_EQ(texts().revision().value(), revision + 2);
    EXPECT_EQ(zelvanePrefs().getString(PublishedTexts::kLanguageKey), QStringLiteral("de"));
}

TEST_F(PublishedTextsTest, StartUsesTheStoredLanguageAndCachedPublication)
{
    // Both values must be stored before `initialize`, which reads them.
    zelvanePrefs().setString(PublishedTexts::kLanguageKey, QStringLiteral("en"));
    zelvanePrefs().setString(PublishedTexts::kPublicationKey, QString::fromStdString(lookupPublication().dump()));
    texts().initialize(zelvanePrefs());
    EXPECT_EQ(texts().language(), QStringLiteral("en"));
    static const QStringList ids = {kId1};
    EXPECT_EQ(texts().text(QStringLiteral("Bonjour"), ids), QStringLiteral("Hello"));
}

TEST_F(PublishedTextsTest, UnreadableStoredStateIsIgnoredAtStart)
{
    zelvanePrefs().setString(PublishedTexts::kLanguageKey, QStringLiteral("klingon"));
    // The closing brace is missing, so this is not valid JSON at all. `initialize` has to absorb
    // the failure, since an exception leaving it would fail the test.
    zelvanePrefs().setString(PublishedTexts::kPublicationKey, QStringLiteral("{\"schema\": 2"));
    texts().initialize(zelvanePrefs());
    EXPECT_EQ(texts().language(), QStringLiteral("fr"));
    EXPECT_EQ(texts().entryCount(), 0);
    // The cached publication stays stored until a download replaces it.
    EXPECT_EQ(zelvanePrefs().getString(PublishedTexts::kPublicationKey), QStringLiteral("{\"schema\": 2"));
}

TEST_F(PublishedTextsTest, ADeeplyNestedCachedPublicationIsIgnoredAtStart)
{
    // Kept in a variable so that the stored text can be compared with it in full after the start.
    const QString deep = QString::fromLatin1(deepJsonText());
    zelvanePrefs().setString(PublishedTexts::kPublicationKey, deep);
    texts().initialize(zelvanePrefs());
    EXPECT_EQ(texts().entryCount(), 0);
    EXPECT_EQ(zelvanePrefs().getString(PublishedTexts::kPublicationKey), deep);
}

TEST_F(PublishedTextsTest, AnEntryIsReadWithoutCopyingItsOtherMembers)
{
    // A publication built in memory may nest deeper than a decoded one can;
    // members the entry does not use are never copied.
    ordered_json deepEntry = entry(kId1, "Bonjour", {{"en", "Hello"}});
    // Copying a JSON value recurses through its levels, so a copy of this member could exhaust the
    // stack. That is why the steps below move the entry and do not use `publication`, whose braced
    // list would copy it.
    deepEntry["note"] = deepJsonList(200000);
    ordered_json entries = ordered_json::array();
    entries.push_back(std::move(deepEntry));
    ordered_json deepPublication = ordered_json::object();
    deepPublication["schema"] = 1;
    deepPublication["entries"] = std::move(entries);
    texts().accept(deepPublication);
    texts().selectLanguage(QStringLiteral("en"));
    static const QStringList ids = {kId1};
    EXPECT_EQ(texts().text(QStringLiteral("Bonjour"), ids), QStringLiteral("Hello"));
}

TEST_F(PublishedTextsTest, DisplayedTextsCanKeepTheirFirstCharacter)
{
    texts().accept(lookupPublication());
    static const QStringList ids = {kId3};
    EXPECT_EQ(zelvaneTranslatedText(QStringLiteral("Lundi"), ids, {.firstCharacterOnly = true}), QStringLiteral("L"));
    texts().selectLanguage(QStringLiteral("en"));
    // Translation comes before cutting: "Lundi" becomes "Monday", then "M". Cutting first would
    // leave "L", which matches no entry.
    EXPECT_EQ(zelvaneTranslatedText(QStringLiteral("Lundi"), ids, {.firstCharacterOnly = true}), QStringLiteral("M"));
    // A first character is what a reader sees as one, not one UTF-16 unit: a letter with its
    // combining accent, an emoji with its skin tone, or the two regional indicators of a flag.
    // Empty text stays empty.
    struct Case {
        QString text;
        QString first;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("E\u0301té"), QStringLiteral("E\u0301")},
        {QStringLiteral("\U0001F44D\U0001F3FD ok"), QStringLiteral("\U0001F44D\U0001F3FD")},
        {QStringLiteral("\U0001F1EB\U0001F1F7 France"), QStringLiteral("\U0001F1EB\U0001F1F7")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zelvaneFirstCharacter(c.text), c.first);
}

TEST(TextIds, AreStableLowercaseHexDerivedFromTheFrenchText)
{
    const QString id = zelvaneTextId(u"NOTIFICATIONS");
    EXPECT_EQ(id.size(), 24);
    EXPECT_EQ(id, id.toLower());
    EXPECT_EQ(id, zelvaneTextId(u"NOTIFICATIONS"));
    // Case is part of the input, so texts that differ only in capitals get different ids.
    EXPECT_NE(id, zelvaneTextId(u"Notifications"));
    // There is one id per shared source text, so adding a source must add an id.
    EXPECT_EQ(zelvaneSharedTextIds().size(), zelvaneSharedTextSources().size());
    // Comparing addresses shows that repeated calls return the same list and do not build a new
    // one.
    EXPECT_EQ(&zelvaneSharedTextIds(), &zelvaneSharedTextIds());
}

} // namespace
