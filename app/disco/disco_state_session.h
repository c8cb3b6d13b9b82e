#pragma once
// The lights' states remembered for one real disco session: each targeted
// light's CLIP v1 state is read before its first flash, and put back when
// the session stops.
#include "base/shared_result.h"
#include "link/hue_json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

// The remembered form of a light's v1 "state": "on", "bri", the colour of
// its colour mode ("xy", "ct", or "hue" and "sat"), "effect" when it is
// "none" or "colorloop", and "transitiontime" 0 when "bri" was read, in that
// order. Throws HueFormatError("Missing Hue state") when "on" is not a
// boolean.
HueJson discoRememberedState(const HueJson &state);

// What the restore sends for a remembered state. A light that was off takes
// only {"on": false} (and its "transitiontime" when one was remembered): a
// bridge refuses brightness, colour and effect for a light that ends off.
HueJson discoRestoreBody(const HueJson &remembered);

class DiscoStateSession {
public:
    using Read = std::function<QCoro::Task<HueJson>(QString lightId)>;
    using Check = std::function<bool()>;
    using Send = std::function<QCoro::Task<>(QString lightId, HueJson state)>;

    // Reads and remembers the lights of `ids` not yet remembered, after every
    // earlier remember of this session; stops when `valid` fails. A failure
    // of this run reaches the caller; the next run still goes.
    static QCoro::Task<> remember(std::shared_ptr<DiscoStateSession> session, QStringList ids, Read read, Check valid);
    // Sends every remembered light's state in the order remembered; ends
    // quietly (dropping an earlier error) when `valid` fails; otherwise
    // sends every light and then throws the first error.
    static QCoro::Task<> restore(std::shared_ptr<DiscoStateSession> session, Send send, Check valid);

    const QList<std::pair<QString, HueJson>> &states() const { return m_states; }
    bool remembers(const QString &id) const;

private:
    static QCoro::Task<> rememberNow(std::shared_ptr<DiscoStateSession> session, QStringList ids, Read read,
                                     Check valid);
    QList<std::pair<QString, HueJson>> m_states;
    SharedResult<bool> m_chain = SharedResult<bool>::ready(true);
};
