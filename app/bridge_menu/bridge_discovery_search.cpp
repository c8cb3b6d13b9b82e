/*
 * Runs a bridge search under a time limit and turns its outcome into the texts a page shows.
 * runSearch() raises the generation number, arms the timer and starts the search; timer and search
 * both report to finish(), which takes the first report of the current generation and drops the
 * others. The phase is derived from the searching flag and the result list, so finish() sets both
 * before it emits changed(). A typed address takes a separate path through useManualAddress(),
 * which leaves the search state untouched.
 */
#include "bridge_menu/bridge_discovery_search.h"

#include "base/clock.h"

#include <QPointer>
#include <algorithm>

namespace {
const QString kTimeoutText = QStringLiteral("Le délai de recherche est dépassé. Aucun résultat fiable ne peut être "
                                            "confirmé. Tu peux réessayer ou indiquer une IP locale.");
const QString kFailureText = QStringLiteral("La recherche a échoué. Cela ne prouve pas l’absence de Bridge. Vérifie "
                                            "le réseau ou indique une IP locale.");
const QString kManualErrorText =
    QStringLiteral("Indique une IP locale (ex. 192.168.1.20) ou la liste JSON fournie par Hue.");
} // namespace

HueBridgeDiscoverySearch::HueBridgeDiscoverySearch(Search search, QObject *parent)
    : QObject(parent), m_search(std::move(search))
{
}

HueBridgeDiscoverySearch::~HueBridgeDiscoverySearch() = default;

HueBridgeDiscoverySearch::Phase HueBridgeDiscoverySearch::phase() const
{
    if (m_searching)
        return Phase::searching;
    return m_results.isEmpty() ? Phase::nothingFound : Phase::found;
}

QString HueBridgeDiscoverySearch::heading() const
{
    // During a search the list is empty and the error cleared, so this gives the nothing-found
    // heading; phase() tells the two situations apart.
    if (m_results.isEmpty())
        return m_searchError ? QStringLiteral("RECHERCHE NON ABOUTIE") : QStringLiteral("AUCUN BRIDGE DÉTECTÉ");
    const qsizetype count = m_results.size();
    // One unverified bridge is enough to change the heading: three results with one unverified
    // give "3 ADRESSE(S) À VÉRIFIER".
    const bool allVerified = std::all_of(m_results.begin(), m_results.end(),
                                         [](const HueDiscoveredBridge &bridge) { return bridge.verified; });
    if (!allVerified)
        return QString::number(count) + QStringLiteral(" ADRESSE(S) À VÉRIFIER");
    const QString plural = count > 1 ? QStringLiteral("S") : QString();
    return QString::number(count) + QStringLiteral(" BRIDGE") + plural + QStringLiteral(" DÉTECTÉ") + plural;
}

QString HueBridgeDiscoverySearch::emptyDetail() const
{
    return m_searchError.value_or(
        QStringLiteral("Vérifie que cet appareil et le Bridge utilisent le même réseau, puis recommence."));
}

QString HueBridgeDiscoverySearch::resultLine(const HueDiscoveredBridge &bridge)
{
    // A missing model and an empty one both take the fallback, so the dereference is reached only
    // with a value present.
    const QString model = bridge.model.value_or(QString()).isEmpty() ? QStringLiteral("Bridge Hue") : *bridge.model;
    return model + QStringLiteral(" · ") + bridge.ip + QStringLiteral("\n")
           + (bridge.verified ? QStringLiteral("Réponse locale vérifiée")
                              : QStringLiteral("Accès local non confirmé — association à vérifier"));
}

void HueBridgeDiscoverySearch::runSearch()
{
    const uint64_t generation = ++m_generation;
    m_searching = true;
    m_searchError.reset();
    m_results.clear();
    Q_EMIT changed();

    // Armed before the search starts, so finish() can drop the timer even when the answer comes
    // without any wait.
    m_limit = zelvaneClock().startTimer(kSearchLimitMs, [this, generation] {
        finish(generation, std::nullopt, kTimeoutText);
    });
    if (!m_search) {
        // Having no search function counts as an empty result, not as an error.
        finish(generation, QList<HueDiscoveredBridge>{}, std::nullopt);
        return;
    }
    // The search runs on its own; only the answer of the current search,
    // within the limit and while the page lives, is used.
    [](QPointer<HueBridgeDiscoverySearch> self, Search search, uint64_t generation) -> QCoro::Task<> {
        // Everything the coroutine needs comes in as parameters, which live in its frame; captures
        // would die with the temporary lambda at the first wait.
        std::optional<QList<HueDiscoveredBridge>> found;
        std::optional<QString> error;
        try {
            found = co_await search();
        } catch (const HueDiscoveryException &failure) {
            error = failure.message();
        } catch (...) {
            error = kFailureText;
        }
        if (self)
            self->finish(generation, std::move(found), std::move(error));
    }(QPointer<HueBridgeDiscoverySearch>(this), m_search, generation);
}

void HueBridgeDiscoverySearch::finish(uint64_t generation, std::optional<QList<HueDiscoveredBridge>> found,
                                      std::optional<QString> error)
{
    // The generation stops an earlier search; the flag stops the second report of the same one,
    // such as an answer after the timeout.
    if (generation != m_generation || !m_searching)
        return;
    m_limit.reset();
    m_searching = false;
    m_results = found.value_or(QList<HueDiscoveredBridge>{});
    // An empty list still counts as an answer, so an error is kept only when there is no list at
    // all.
    m_searchError = found ? std::nullopt : error;
    Q_EMIT changed();
}

std::optional<QList<HueDiscoveredBridge>> HueBridgeDiscoverySearch::useManualAddress(const QString &text)
{
    QList<HueDiscoveredBridge> parsed;
    try {
        parsed = hueParseManualDiscovery(text);
    } catch (...) {
        parsed.clear();
    }
    if (!parsed.isEmpty()) {
        // A valid address signals a change only when it removes an error that was showing.
        if (m_manualError) {
            m_manualError.reset();
            Q_EMIT changed();
        }
        return parsed;
    }
    m_manualError = kManualErrorText;
    Q_EMIT changed();
    return std::nullopt;
}
