#pragma once
// The one place where program-wide state lives.
//
// Every subsystem keeps its run-wide values (generations, route globals, the
// shared HTTP client, the preference store, ...) in a small struct of its own
// and reaches it through `program().get<T>()`. The object is created on first
// use and lives until `Program::reset()`, which tests call so that each one
// starts from a fresh program. Objects are destroyed in reverse order of
// creation.
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

class Program {
public:
    static Program &instance();

    // Returns the program-wide T, creating it with its default constructor.
    template <typename T> T &get()
    {
        const std::type_index key(typeid(T));
        if (auto it = m_index.find(key); it != m_index.end())
            return *static_cast<T *>(m_slots[it->second].object.get());
        auto object = std::make_unique<T>();
        T &ref = *object;
        add(key, std::unique_ptr<void, void (*)(void *)>(object.release(), [](void *p) {
                delete static_cast<T *>(p);
            }));
        return ref;
    }

    // Replaces (or installs) the program-wide T; used to inject fakes in tests
    // (a manual clock, a scripted interface list, ...).
    template <typename Base, typename Impl = Base> Impl &install(std::unique_ptr<Impl> object)
    {
        const std::type_index key(typeid(Base));
        Impl &ref = *object;
        Base *base = object.release();
        std::unique_ptr<void, void (*)(void *)> holder(base, [](void *p) { delete static_cast<Base *>(p); });
        if (auto it = m_index.find(key); it != m_index.end()) {
            m_slots[it->second].object = std::move(holder);
        } else {
            add(key, std::move(holder));
        }
        return ref;
    }

    template <typename T> bool has() const { return m_index.count(std::type_index(typeid(T))) != 0; }

    // Destroys every program-wide object, newest first, then wires the fresh
    // program again (see setWiring).
    static void reset();

    // Start-up wiring: the features plug their hooks and sources into the
    // layers below (the request pipeline, the preference store, ...). Runs
    // now and after every reset, so that each fresh program is wired the same
    // way; the entry point and the test harness install it.
    static void setWiring(void (*wire)());

private:
    struct Slot {
        std::type_index key;
        std::unique_ptr<void, void (*)(void *)> object;
    };
    void add(std::type_index key, std::unique_ptr<void, void (*)(void *)> object);
    void clear();

    std::vector<Slot> m_slots;
    void (*m_wiring)() = nullptr;
    std::unordered_map<std::type_index, size_t> m_index;
};

inline Program &program() { return Program::instance(); }
