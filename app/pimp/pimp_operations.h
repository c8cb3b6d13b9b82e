#pragma once
// The colour theme's operations on the main screen's model: the colour being
// edited and its target, the presets (new, record, apply, rename, delete,
// stored under "zelvane_pimp_presets_v1"), the reset and the colour
// animation. Every change happens inside one state update of the model, so
// the main screen rebuilds with the new colours at once.
#include "main_state/main_screen_groups.h"
#include "main_state/pimp_preset.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ClockTimer;

// The panel's dialogs for renaming and deleting a preset; the colour-theme
// panel installs them when it is built. Without them no name comes back and
// no deletion is confirmed.
struct PimpPresetDialogs {
    // The new name, "__DELETE_PIMP_PRESET__" to delete instead, or nothing.
    std::function<QCoro::Task<std::optional<QString>>(PimpPresetPtr)> askName;
    std::function<QCoro::Task<bool>(PimpPresetPtr)> confirmDelete;
};

inline const QString kPimpDeletePresetAnswer = QStringLiteral("__DELETE_PIMP_PRESET__");
inline constexpr int64_t kPimpSavedMessageMs = 3000;

class MainScreenPimpOperations : public MainScreenPimpGroup {
public:
    explicit MainScreenPimpOperations(MainScreenState &state);
    ~MainScreenPimpOperations() override;

    void setPresetDialogs(PimpPresetDialogs dialogs) { m_dialogs = std::move(dialogs); }

    // The wheel's colour for the current target (and edit side); stores the
    // ON colour.
    void setPimpZelvaneColor(const QColor &color);
    // The same without storing: the points of a drag on the wheel, which
    // stores once when the drag ends (hueSavePimpOnColor).
    void applyPimpZelvaneColor(const QColor &color);
    // The colour being edited.
    QColor pimpZelvaneSelectedColor() const;
    QString pimpZelvaneTargetTitle() const;
    // Moves the target one step (-1 or +1) along the cycle.
    void navigatePimpZelvaneTarget(int step);
    // The wheel edits the ON colour (true) or the OFF colour.
    void setPimpEditOn(bool editOn);

    // Presets.
    void createNewPimpPreset();
    void saveCurrentPimpPreset();
    void applyPimpPreset(const PimpPresetPtr &preset);
    QCoro::Task<> renamePimpPreset(PimpPresetPtr preset);
    QCoro::Task<> deletePimpPreset(PimpPresetPtr preset);
    // What the rename and delete dialogs lead to once answered.
    void renamePimpPresetTo(const PimpPresetPtr &preset, const QString &name);
    void removePimpPreset(const PimpPresetPtr &preset);

    // Back to the start colours; stores the ON colour.
    void resetPimpZelvaneTarget();

    // Animation.
    void togglePimpAnimation();
    void setPimpAnimSpeed(double speed);
    void startPimpAnimTimer();
    void sendPimpAnimFrame();
    // Stops the animation: cancels its timer and puts back the colours from
    // before it. The general OFF calls this too, so the random colours of
    // the last frame never become the theme.
    void stopPimpAnimation() override;

    void loadPimpPresetsFromStorage() override;
    void savePimpPresetsToStorage();
    // Close: the message and animation timers; a running animation also puts
    // back the colours from before it.
    void cancelTimers() override;

    bool animTimerRunning() const { return m_animTimer != nullptr; }

private:
    void startPimpAnimation();
    // Appends and selects a preset of the current theme.
    void addCurrentAsNewPreset();

    PimpPresetDialogs m_dialogs;
    std::unique_ptr<ClockTimer> m_savedMessageTimer;
    std::unique_ptr<ClockTimer> m_animTimer;
};

// The model's colour-theme operations; null when the model was given another
// group (tests of other features).
MainScreenPimpOperations *zelvanePimpOperations(MainScreenState &state);
