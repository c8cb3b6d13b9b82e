/*
 * Keeps program-wide objects in creation order, with an index from type to slot, and on reset
 * destroys them and runs the wiring again.
 */
#include "base/program.h"

Program &Program::instance()
{
    static Program program;
    return program;
}

void Program::add(std::type_index key, std::unique_ptr<void, void (*)(void *)> object)
{
    m_index.emplace(key, m_slots.size());
    m_slots.push_back(Slot{key, std::move(object)});
}

void Program::clear()
{
    // Newest first; an object may still look up an older one while it dies.
    while (!m_slots.empty()) {
        // Taken out of both tables before it is destroyed, so a lookup from its destructor cannot
        // return the dying object.
        auto object = std::move(m_slots.back().object);
        m_index.erase(m_slots.back().key);
        m_slots.pop_back();
        object.reset();
    }
}

void Program::reset()
{
    instance().clear();
    if (instance().m_wiring)
        instance().m_wiring();
}

void Program::setWiring(void (*wire)())
{
    instance().m_wiring = wire;
    if (wire)
        wire();
}
