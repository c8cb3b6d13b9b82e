/*
 * Reduces each light's state to what can be sent back, keeps it under the light's id, and replays
 * the list after the show. The static coroutines take the session by shared_ptr, so it stays alive
 * while they are suspended. Runs that remember are queued through a chain of shared results, each
 * waiting for the one before. A restore does not join that queue: it works from the list as it
 * stands when it starts.
 */
#include "disco/disco_state_session.h"

#include <exception>

HueJson discoRememberedState(const HueJson &state)
{
    const std::optional<bool> on = hueBoolMember(state, "on");
    if (!on)
        throw HueFormatError(QStringLiteral("Missing Hue state"));
    HueJson remembered = HueJson::object();
    remembered["on"] = *on;
    const HueJson *bri = hueMember(state, "bri");
    const bool hasBri = bri && hueNumber(*bri).has_value();
    if (hasBri)
        remembered["bri"] = *bri;
    // Only the active mode's colour is kept. A state with colormode "ct", ct 366 and a leftover xy
    // gives just ct 366.
    const HueJson *mode = hueMember(state, "colormode");
    if (mode && mode->is_string()) {
        const std::string colorMode = mode->get<std::string>();
        if (colorMode == "xy") {
            if (const HueJson *xy = hueArrayMember(state, "xy"))
                remembered["xy"] = *xy;
        } else if (colorMode == "ct") {
            if (const HueJson *ct = hueMember(state, "ct"); ct && hueNumber(*ct))
                remembered["ct"] = *ct;
        } else if (colorMode == "hs") {
            if (const HueJson *hue = hueMember(state, "hue"); hue && hueNumber(*hue))
                remembered["hue"] = *hue;
            if (const HueJson *sat = hueMember(state, "sat"); sat && hueNumber(*sat))
                remembered["sat"] = *sat;
        }
    }
    if (const HueJson *effect = hueMember(state, "effect");
        effect && effect->is_string() && (*effect == "none" || *effect == "colorloop"))
        remembered["effect"] = *effect;
    if (hasBri)
        remembered["transitiontime"] = 0;
    return remembered;
}

HueJson discoRestoreBody(const HueJson &remembered)
{
    if (hueBoolMember(remembered, "on").value_or(false))
        return remembered;
    HueJson off = HueJson::object();
    off["on"] = false;
    if (const HueJson *transition = hueMember(remembered, "transitiontime"))
        off["transitiontime"] = *transition;
    return off;
}

bool DiscoStateSession::remembers(const QString &id) const
{
    for (const auto &entry : m_states)
        if (entry.first == id)
            return true;
    return false;
}

QCoro::Task<> DiscoStateSession::remember(std::shared_ptr<DiscoStateSession> session, QStringList ids, Read read,
                                          Check valid)
{
    // There is no suspension between taking the old tail and installing the new one, so two runs
    // can't wait on the same predecessor.
    const SharedResult<bool> previous = session->m_chain;
    const SharedResult<bool> mine;
    session->m_chain = mine;
    co_await previous;
    std::exception_ptr failure;
    try {
        co_await rememberNow(session, std::move(ids), std::move(read), std::move(valid));
    } catch (...) {
        failure = std::current_exception();
    }
    // Completed after a failure too, and before the rethrow; otherwise the runs queued behind this
    // one would wait for ever.
    mine.complete(true);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> DiscoStateSession::rememberNow(std::shared_ptr<DiscoStateSession> session, QStringList ids, Read read,
                                             Check valid)
{
    for (const QString &id : ids) {
        if (!valid())
            co_return;
        if (session->remembers(id))
            continue;
        const HueJson state = co_await read(id);
        // The read suspends, so the check is repeated: an answer that comes too late is dropped.
        if (!valid())
            co_return;
        HueJson remembered = discoRememberedState(state);
        if (!session->remembers(id))
            session->m_states.append({id, std::move(remembered)});
    }
}

QCoro::Task<> DiscoStateSession::restore(std::shared_ptr<DiscoStateSession> session, Send send, Check valid)
{
    std::exception_ptr firstError;
    // A copy, because the sends suspend and an append to m_states meanwhile must not disturb the
    // loop.
    const QList<std::pair<QString, HueJson>> states = session->m_states;
    for (const auto &[id, state] : states) {
        if (!valid())
            co_return;
        try {
            co_await send(id, state);
        } catch (...) {
            // A light that fails does not keep the others from being restored; errors after the
            // first are dropped.
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
}
