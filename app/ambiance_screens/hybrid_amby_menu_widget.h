#pragma once
// The "HYBRID AMBY" card of the AMBIANCES page: folded at first, its fold
// kept by the ambiances' model; unfolded it lists one entry per preset
// (start or stop, change) and an entry that creates a preset. The widgets
// hold no state of their own: they show the presets and the running one.
#include "ambiances/hybrid_amby.h"

#include <QPointer>
#include <QWidget>

class MainScreenState;
class MainScreenAmbianceOperations;
class QVBoxLayout;
class ZelvaneStyledButton;
class ZelvaneText;

// "HYBRID AMBY · 3 zone(s) · MAGIC ZONE + Couleur fixe": the zones' effect
// labels once each, in the order they first occur.
QString zelvaneHybridAmbySummary(const HybridAmbyPreset &preset);

// One preset: its name, its summary, "DÉMARRER" / "ARRÊTER" and "MODIFIER".
class HybridAmbianceCard : public QWidget {
    Q_OBJECT
public:
    HybridAmbianceCard(MainScreenState &state, HybridAmbyPresetPtr preset, QWidget *parent = nullptr);
    const HybridAmbyPresetPtr &preset() const { return m_preset; }
    void refresh();

private:
    MainScreenAmbianceOperations &m_operations;
    HybridAmbyPresetPtr m_preset;
    ZelvaneStyledButton *m_toggle;
};

class HybridAmbyMenu : public QWidget {
    Q_OBJECT
public:
    explicit HybridAmbyMenu(MainScreenState &state, QWidget *parent = nullptr);
    void refresh();

private:
    void rebuildEntries();
    MainScreenState &m_state;
    MainScreenAmbianceOperations &m_operations;
    ZelvaneText *m_running;
    QWidget *m_entries;
    QVBoxLayout *m_entryColumn;
    class QLabel *m_chevron;
    HybridAmbyPresetList m_shown;
    bool m_builtOpen = false;
};
