#include "disco/disco_model.h"

#include "base/clock.h"

namespace {
constexpr int kBlinkMs = 900;
}

DiscoModel::~DiscoModel() = default;

void DiscoModel::useBlink(QObject *user, bool shows)
{
    if (shows == m_blinkUsers.contains(user))
        return;
    if (shows) {
        m_blinkUsers.insert(user);
        connect(user, &QObject::destroyed, this, [this, user] {
            m_blinkUsers.remove(user);
            syncBlink();
        });
    } else {
        m_blinkUsers.remove(user);
        disconnect(user, &QObject::destroyed, this, nullptr);
    }
    syncBlink();
}

// The timer runs while at least one user shows the blink. A tick whose
// repaint makes the last user go ends its timer on the next turn (a timer
// never ends inside its own call).
void DiscoModel::syncBlink()
{
    const bool wanted = !m_blinkUsers.isEmpty();
    if (wanted == (m_blinkTimer != nullptr))
        return;
    if (!wanted) {
        if (m_inBlinkTick)
            QMetaObject::invokeMethod(this, [this] { syncBlink(); }, Qt::QueuedConnection);
        else
            m_blinkTimer.reset();
        return;
    }
    m_blinkTimer = zelvaneClock().startTimer(
        kBlinkMs,
        [this] {
            m_inBlinkTick = true;
            update([this] { discoBlinkPhase = !discoBlinkPhase; });
            m_inBlinkTick = false;
        },
        true);
}
