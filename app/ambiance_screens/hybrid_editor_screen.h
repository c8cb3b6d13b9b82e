#pragma once
// The HYBRID AMBY editor, pushed full screen over the main screen: the name,
// one card per zone (its target among the groups and the lamps, its effect,
// colour, intensity and speed), the try button that previews on the lamps,
// save, and, for a stored preset, duplicate and delete.
#include "ambiances/ambiance_operations.h"
#include "ambiances/hybrid_editor.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class MainScreenState;
class QComboBox;
class QLineEdit;
class QVBoxLayout;
class ZelvaneMessageBar;
class ZelvaneDetailActionButton;
class ZelvaneStyledButton;
class ZelvaneText;

class CreateHybridAmbyScreen : public QWidget {
    Q_OBJECT
public:
    using Result = std::optional<HybridAmbyEditResult>;
    // `closedWith` receives what the page closes with before it goes.
    CreateHybridAmbyScreen(MainScreenState &state, HybridAmbyEditorRequest request,
                           std::shared_ptr<Result> closedWith, QWidget *parent = nullptr);
    ~CreateHybridAmbyScreen() override;

    HybridAmbyEditor &editor() { return *m_editor; }
    // "EFFACER": asks first, then closes with the preset deleted.
    QCoro::Task<> deletePreset();
    // The red message bar.
    void showError(const QString &text);

private:
    void closeWith(Result result);
    void refresh();
    void rebuildZones();
    QWidget *zoneCard(int index, const HybridAmbyZone &zone);
    // What the zone cards are built from (targets and effects); a slider
    // move changes none of it, so the card under the pointer stays.
    QString zonesShape() const;

    MainScreenState &m_state;
    HybridAmbyEditor *m_editor;
    std::shared_ptr<Result> m_closedWith;
    QLineEdit *m_name = nullptr;
    QVBoxLayout *m_zonesBox = nullptr;
    QString m_builtShape;
    ZelvaneStyledButton *m_try = nullptr;
    ZelvaneMessageBar *m_message = nullptr;
    struct ZoneLabels {
        QPointer<ZelvaneText> brightness;
        QPointer<ZelvaneText> speed;
        QPointer<QWidget> frame;
    };
    std::vector<ZoneLabels> m_zoneLabels;
};

// Pushes the editor over the main screen's window and completes with what
// it closed with (none when there is no window or it was left).
QCoro::Task<std::optional<HybridAmbyEditResult>> zelvaneOpenHybridAmbyEditor(MainScreenState &state,
                                                                             HybridAmbyEditorRequest request);
