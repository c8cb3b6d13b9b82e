#pragma once
// Page 3 of the main screen, "Auto": the header with the AUTO and PRESENCE
// tabs, the ALLUMER, ÉTEINDRE and RÉVEIL blocks (each edits the selected
// slot of its list; every change is written and saved at once, the engine
// takes it at its next pass), or the presence notice; then the slogan and
// "RETOUR" / "HOME". The page observes the automation model; only the
// RÉVEIL frame follows the state's repaint, while it can be seen.
#include "auto/auto_page_logic.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <array>
#include <functional>
#include <utility>

class AutomationDecoratedPanel;
class AutomationTimerTabs;
class AutoRowButton;
class AutoSwitch;
class AutoWakeModeSelector;
class MainScreenState;
class QAbstractButton;
class QLabel;
class QVBoxLayout;
class ZelvanePanel;
class ZelvaneText;

class AutoPage;

// One timer block. Parts are named from the block's prefix ("autoOn",
// "autoOff", "wake"): "<p>Block", "<p>Tab<i>", "<p>Rename", "<p>Switch",
// "<p>TimeRow", "<p>DurationRow", "<p>DaysRow" (letters "<p>Day-<i>"),
// "<p>TargetsRow", "<p>AmbianceRow", "<p>EffectRow"; the RÉVEIL block's
// selector is "wakeModeSelector".
class AutoTimerBlock : public QWidget {
    Q_OBJECT
public:
    AutoTimerBlock(AutoPage &page, AutomationKind kind, QWidget *parent = nullptr);
    void refresh(AutomationModel &model);
    AutomationKind kind() const { return m_kind; }
    AutomationDecoratedPanel *frame() const { return m_frame; }
    // The block's colour now.
    QColor color() const;

private:
    AutomationKind m_kind;
    AutomationDecoratedPanel *m_frame;
    QLabel *m_titleIcon;
    ZelvaneText *m_title;
    AutomationTimerTabs *m_tabs;
    ZelvanePanel *m_divider;
    ZelvaneText *m_switchLabel = nullptr;
    AutoSwitch *m_switch = nullptr;
    AutoWakeModeSelector *m_wakeModes = nullptr;
    AutoRowButton *m_time;
    AutoRowButton *m_duration = nullptr;
    AutoRowButton *m_days;
    std::array<ZelvaneText *, 7> m_dayLetters{};
    AutoRowButton *m_targets;
    AutoRowButton *m_ambiance = nullptr;
    AutoRowButton *m_effect = nullptr;
};

class AutoPage : public QWidget {
    Q_OBJECT
public:
    AutoPage(MainScreenState &state, std::function<void()> onHome, QWidget *parent = nullptr);
    ~AutoPage() override;

    MainScreenState &state() const { return m_state; }
    AutomationModel &model() const;
    AutoTimerBlock *block(AutomationKind kind) const;

    // The controls of a block, on the slot it shows now.
    void selectTab(AutomationKind kind, int index);
    void setTimerEnabled(AutomationKind kind, bool enabled);
    void setWakeMode(int button);
    QCoro::Task<> renameTimer(AutomationKind kind);
    QCoro::Task<> editTime(AutomationKind kind);
    QCoro::Task<> editDays(AutomationKind kind);
    QCoro::Task<> editDuration();
    QCoro::Task<> editTargets(AutomationKind kind);
    QCoro::Task<> chooseAutomationAmbiance(AutomationKind kind);
    QCoro::Task<> chooseAutomationEffect(AutomationKind kind);
    void selectPageTab(int index);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    std::pair<int, AutomationTimerPtr> shownSlot(AutomationKind kind) const;
    void buildBlocks();
    void buildPresence();
    QWidget *buildHeader(std::function<void()> onHome);

    MainScreenState &m_state;
    QLabel *m_headerIcon;
    std::array<QAbstractButton *, 2> m_pageTabs{};
    QVBoxLayout *m_column;
    QWidget *m_footer;
    QWidget *m_blocksBox = nullptr;
    std::array<AutoTimerBlock *, 3> m_blocks{};
    QWidget *m_presence = nullptr;
};
