#pragma once
// The logic of the bridge detection page: one search at a time with a 25 s
// limit on the program's clock, its three states (searching, found, nothing
// found), the headings it shows and the manual address or Hue list the user
// types when nothing was found. The page shows this model and closes with
// what `useManualAddress` or "CONTINUER" give.
#include "bridge/hue_bridge_discovery_logic.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ClockTimer;

class HueBridgeDiscoverySearch : public QObject {
    Q_OBJECT
public:
    using Search = std::function<QCoro::Task<QList<HueDiscoveredBridge>>()>;
    static constexpr int64_t kSearchLimitMs = 25000;

    enum class Phase { searching, found, nothingFound };

    explicit HueBridgeDiscoverySearch(Search search, QObject *parent = nullptr);
    ~HueBridgeDiscoverySearch() override;

    bool searching() const { return m_searching; }
    const std::optional<QString> &searchError() const { return m_searchError; }
    const QList<HueDiscoveredBridge> &results() const { return m_results; }
    const std::optional<QString> &manualError() const { return m_manualError; }
    Phase phase() const;

    // "1 BRIDGE DÉTECTÉ", "3 BRIDGES DÉTECTÉS" or "2 ADRESSE(S) À VÉRIFIER"
    // with results; "AUCUN BRIDGE DÉTECTÉ" or "RECHERCHE NON ABOUTIE" without.
    QString heading() const;
    // The line under the heading when nothing was found.
    QString emptyDetail() const;
    // A result card's second line.
    static QString resultLine(const HueDiscoveredBridge &bridge);

    // Starts a search (the page's first frame, "RECOMMENCER"); the outcome of
    // an earlier search still running is dropped. The search itself may go on
    // after the limit; its late answer is not used.
    void runSearch();
    // The list the page closes with for a typed address or Hue list, or
    // nothing (then `manualError` says why).
    std::optional<QList<HueDiscoveredBridge>> useManualAddress(const QString &text);

Q_SIGNALS:
    void changed();

private:
    void finish(uint64_t generation, std::optional<QList<HueDiscoveredBridge>> found, std::optional<QString> error);

    Search m_search;
    bool m_searching = true;
    std::optional<QString> m_searchError;
    QList<HueDiscoveredBridge> m_results;
    std::optional<QString> m_manualError;
    uint64_t m_generation = 0;
    std::unique_ptr<ClockTimer> m_limit;
};
