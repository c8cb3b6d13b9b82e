#include "diagnostics/error_journal.h"

#include "diagnostics/journal_masking.h"
#include "base/held_secrets.h"
#include "base/problem_log.h"
#include "base/program.h"
#include "base/text_spaces.h"
#include "store/preferences.h"

#include <QSet>
#include <memory>

namespace {

struct ErrorJournalState {
    SharedResult<bool> chain = SharedResult<bool>::ready(true);
    RevisionNotifier revision;
    // The journal's own write is under way: a problem it reports (the store
    // could not save) must not queue another write.
    bool writing = false;
    // The last write failed: reported problems queue no write until the
    // store saves again, so that a store that cannot save does not feed the
    // journal with its own complaints forever.
    bool lastWriteFailed = false;
    // Problems reported while no write could be queued for them (during the
    // journal's own write or after a failed one): kept here, oldest first,
    // and merged into the journal with its next write.
    QList<HueNotificationItem> held;
    bool storeWatched = false;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

constexpr qsizetype kMaxHeldProblems = 100;

ErrorJournalState &journalState() { return program().get<ErrorJournalState>(); }

void holdProblem(HueNotificationItem entry)
{
    auto &held = journalState().held;
    // A store that keeps failing repeats the same complaint: it is kept once.
    for (const HueNotificationItem &kept : std::as_const(held))
        if (kept.level == entry.level && kept.message == entry.message)
            return;
    held.append(std::move(entry));
    if (held.size() > kMaxHeldProblems)
        held.removeFirst();
}

void writeHeldProblems();

// An entry's identity as the reading of the journal compares it: the same
// as identityOf (a UTC date's ISO form stands for exactly one instant)
// without writing the date out for every entry.
struct JournalIdentity {
    int64_t micros;
    QString level;
    QString message;
    bool operator==(const JournalIdentity &) const = default;
};

size_t qHash(const JournalIdentity &identity, size_t seed = 0)
{
    return qHashMulti(seed, identity.micros, identity.level, identity.message);
}

QString identityOf(const HueNotificationItem &entry)
{
    return entry.date.toUtc().toIso() + QLatin1Char('|') + entry.level + QLatin1Char('|') + entry.message;
}

QCoro::Task<bool> mergeIntoJournal(QList<HueNotificationItem> kept)
{
    QList<HueNotificationItem> entries = readHueErrorJournal();
    entries += kept;
    entries += std::exchange(journalState().held, {});
    hueSortNewestFirst(entries);

    // A secret the program holds never reaches the journal, even one too
    // short for the masking's rules.
    const QStringList secrets = zelvaneHeldSecrets();
    QList<HueNotificationItem> result;
    QSet<QString> seenKeys;
    QSet<QString> seenIdentities;
    for (const HueNotificationItem &entry : std::as_const(entries)) {
        HueNotificationItem rebuilt{zelvaneMaskSecrets(hueSanitizeJournalMessage(entry.message), secrets), entry.level, entry.date.toUtc(), entry.id};
        const QString identity = identityOf(rebuilt);
        const QString key = rebuilt.id.value_or(identity);
        const bool fresh = !seenKeys.contains(key) && !seenIdentities.contains(identity);
        seenKeys.insert(key);
        seenIdentities.insert(identity);
        if (!fresh)
            continue;
        result.append(std::move(rebuilt));
        if (result.size() == kHueErrorJournalLimit)
            break;
    }

    const QString text = hueEncodeNotificationArray(result);
    PreferenceStore &store = zelvanePrefs();
    if (store.getString(kHueErrorJournalKey) == text)
        co_return true;
    auto &state = journalState();
    store.setString(kHueErrorJournalKey, text);
    state.writing = true;
    bool stored = false;
    try {
        stored = co_await store.flush();
    } catch (...) {
        stored = false;
    }
    state.writing = false;
    state.lastWriteFailed = !stored;
    if (stored) {
        state.revision.increment();
        writeHeldProblems(); // reported while this write was under way
    }
    co_return stored;
}

QCoro::Task<> runJournalStep(SharedResult<bool> previous, SharedResult<bool> step, QList<HueNotificationItem> kept,
                             std::weak_ptr<int> alive)
{
    // A merge always waits for the next turn, even behind a finished step,
    // so that posting a problem never writes the store from inside its caller.
    ZelvaneNextTurn nextTurn; // named: GCC 12 destroys a braced temporary awaiter twice
    co_await nextTurn;
    co_await previous;
    bool stored = false;
    if (!alive.expired() && zelvanePrefsOpen()) {
        try {
            stored = co_await mergeIntoJournal(std::move(kept));
        } catch (...) {
            stored = false;
        }
    }
    step.complete(stored);
}

QString levelOf(ProblemLevel level)
{
    return level == ProblemLevel::Error ? QStringLiteral("error") : QStringLiteral("warning");
}

void writeHeldProblems()
{
    auto &state = journalState();
    if (state.held.isEmpty() || state.writing || state.lastWriteFailed)
        return;
    rememberHueErrorJournal(std::exchange(state.held, {}));
}

// A save of the store by anyone puts the journal kept in memory on disk
// too: the held problems can follow.
void onStoreSaved()
{
    auto &state = journalState();
    if (state.writing)
        return;
    state.lastWriteFailed = false;
    writeHeldProblems();
}

} // namespace

bool hueNotificationJournalOnly(const HueNotificationItem &entry)
{
    return entry.level == QStringLiteral("error") || entry.level == QStringLiteral("warning");
}

bool hueJournalKeeps(const HueNotificationItem &entry)
{
    if (hueNotificationJournalOnly(entry))
        return true;
    // Only the first eight characters after the leading spaces can make
    // "PRÉSENCE" (upper-casing never shortens a text): the rest of a long
    // message is neither copied nor upper-cased.
    QStringView rest(entry.message);
    while (!rest.isEmpty() && zelvaneIsTrimSpace(rest.front().unicode()))
        rest = rest.mid(1);
    return rest.left(8).toString().toUpper().startsWith(QStringLiteral("PRÉSENCE"));
}

SharedResult<bool> rememberHueErrorJournal(const QList<HueNotificationItem> &entries)
{
    QList<HueNotificationItem> kept;
    for (const auto &entry : entries)
        if (hueJournalKeeps(entry))
            kept.append(entry);
    if (kept.isEmpty())
        return SharedResult<bool>::ready(true);
    auto &state = journalState();
    SharedResult<bool> step;
    SharedResult<bool> previous = state.chain;
    state.chain = step;
    runJournalStep(previous, step, std::move(kept), state.alive);
    return step;
}

SharedResult<bool> hueErrorJournalWrite() { return journalState().chain; }

RevisionNotifier &hueErrorJournalRevision() { return journalState().revision; }

QList<HueNotificationItem> readHueErrorJournal()
{
    if (!zelvanePrefsOpen())
        return {};
    QList<HueNotificationItem> entries =
        hueDecodeNotificationArray(zelvanePrefs().getString(kHueErrorJournalKey).value_or(QStringLiteral("[]")));
    QList<HueNotificationItem> result;
    result.reserve(entries.size());
    QSet<JournalIdentity> seenIdentities;
    seenIdentities.reserve(entries.size());
    QSet<QString> seenIds;
    for (auto &entry : entries) {
        if (!hueJournalKeeps(entry))
            continue;
        const JournalIdentity identity{entry.date.micros, entry.level, entry.message};
        const bool duplicate = seenIdentities.contains(identity) || (entry.id && seenIds.contains(*entry.id));
        seenIdentities.insert(identity);
        if (entry.id)
            seenIds.insert(*entry.id);
        if (!duplicate)
            result.append(std::move(entry));
    }
    return result;
}

void zelvaneInstallErrorJournalSink()
{
    const QList<RecordedProblem> earlier = zelvaneTakeUnsunkProblems();
    auto &state = journalState();
    if (!state.storeWatched && zelvanePrefsOpen()) {
        state.storeWatched = true;
        QObject::connect(&zelvanePrefs(), &PreferenceStore::saved, &state.revision, [] { onStoreSaved(); });
    }
    zelvaneSetProblemSink([](ProblemLevel level, const QString &message) {
        const auto &state = journalState();
        if (!zelvanePrefsOpen() || state.writing || state.lastWriteFailed) {
            zelvanePrintProblem(level, message);
            if (!zelvaneTrim(message).isEmpty())
                holdProblem({message, levelOf(level), ZelvaneDateTime::nowLocal(), std::nullopt});
            return;
        }
        if (zelvaneTrim(message).isEmpty())
            return;
        rememberHueErrorJournal({HueNotificationItem{message, levelOf(level), ZelvaneDateTime::nowLocal(), std::nullopt}});
    });
    QList<HueNotificationItem> entries;
    for (const RecordedProblem &problem : earlier)
        if (!zelvaneTrim(problem.message).isEmpty())
            entries.append({problem.message, levelOf(problem.level), ZelvaneDateTime{problem.micros, false}, std::nullopt});
    if (!entries.isEmpty())
        rememberHueErrorJournal(entries);
}
