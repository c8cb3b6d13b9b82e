#pragma once
// The LAN shared control. This is its shell: the UDP peers, the election and
// the command queue come with the sharing feature. Until then sharing stays
// off, so nothing is ever forwarded.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

// One bridge command handed to the LAN controller: the upper-case method, the
// CLIP v1 path after "/api/<key>", and the body text.
struct HueLocalSyncCommand {
    QString method;
    QString resource;
    std::optional<QString> body;
};

class HueLocalSyncService : public QObject {
    Q_OBJECT
public:
    HueLocalSyncService();
    ~HueLocalSyncService() override;

    bool enabled() const { return m_enabled; }

    // The controller's answer text, or none when sharing is off or nobody
    // answered.
    virtual QCoro::Task<std::optional<QString>> forwardCommand(HueLocalSyncCommand command);

Q_SIGNALS:
    void changed();

protected:
    bool m_enabled = false;
};

// The one sharing service of the program.
HueLocalSyncService &hueLocalSync();
