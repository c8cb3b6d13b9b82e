#pragma once
// "CONTRÔLE LOCAL PARTAGÉ": switches the LAN shared control on or off on
// this device, shows this device and the devices heard with their roles,
// makes one of them the controller and searches again. It keeps no state of
// its own: everything it shows is read back from the sharing service each
// time the service tells of a change.
#include <QWidget>
#include <functional>
#include <vector>

class AutoSwitch;
class HueLocalSyncService;
class QVBoxLayout;
class ZelvaneTapCard;
class ZelvaneText;

class HueLocalSyncScreen : public QWidget {
    Q_OBJECT
public:
    // With `onHome` the screen is embedded (a page of the main screen);
    // without it, it is pushed full screen with the header, the drawer and
    // the bottom bar.
    explicit HueLocalSyncScreen(std::function<void()> onHome = {}, QWidget *parent = nullptr);
    ~HueLocalSyncScreen() override;

    bool embedded() const { return bool(m_onHome); }
    AutoSwitch *enableSwitch() const { return m_switch; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void close();
    void switchChanged(bool wanted);
    void chooseController(const QString &deviceId);

    HueLocalSyncService &m_service;
    std::function<void()> m_onHome;
    AutoSwitch *m_switch;
    ZelvaneText *m_switchSubtitle;
    QWidget *m_devices;
    QVBoxLayout *m_cards;
    ZelvaneText *m_waiting;
    std::vector<ZelvaneTapCard *> m_cardWidgets;
    bool m_refreshQueued = false;
};
