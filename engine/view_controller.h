#pragma once
// The host's handle on the UI engine: loads the application library from
// the project directory, starts the engine with the entry arguments and a
// messenger, and gives the host the engine's view.
#include "binary_messenger.h"
#include "embedding.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where the engine finds what it runs. Relative paths are resolved from the
// directory of the running executable, never from the working directory, so
// that starting the program from a folder someone else controls cannot make
// it load their library.
struct EngineProject {
    std::filesystem::path assetsPath;
    std::filesystem::path icuDataPath;
    std::filesystem::path applicationLibraryPath;
    std::string entrypoint; // empty: the default entry
    std::vector<std::string> entryArguments; // UTF-8, without the program name

    // The project laid out in `directory`: the asset directory
    // `assetsDirectoryName`, "icudtl.dat" and "app.so".
    static EngineProject FromDirectory(const std::filesystem::path &directory,
                                       const std::string &assetsDirectoryName = "zelvane_assets");
};

// The directory that holds the running executable; empty when it cannot be
// found.
std::filesystem::path ExecutableDirectory();
// `path` itself when absolute, else `path` under ExecutableDirectory() (empty
// when that is unknown).
std::filesystem::path ResolveFromExecutableDirectory(const std::filesystem::path &path);

// A native plug-in: whatever serves channels for the application on the
// host's side. Its registrar keeps it alive as long as the engine runs.
class Plugin {
public:
    virtual ~Plugin() = default;
};

class PluginRegistrar {
public:
    PluginRegistrar(BinaryMessenger *messenger, std::string name) : m_messenger(messenger), m_name(std::move(name)) {}
    BinaryMessenger *messenger() const { return m_messenger; }
    const std::string &name() const { return m_name; }
    void AddPlugin(std::unique_ptr<Plugin> plugin) { m_plugins.push_back(std::move(plugin)); }

private:
    BinaryMessenger *m_messenger;
    std::string m_name;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

// A running engine.
class Engine {
public:
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // The host's side of the channels: handlers set here answer the
    // application's messages.
    BinaryMessenger *messenger() { return &m_messenger; }
    // One registrar per plug-in registration name.
    PluginRegistrar *GetRegistrarForPlugin(const std::string &pluginName);
    // Calls `callback` once, after the next frame has been drawn.
    void SetNextFrameCallback(std::function<void()> callback);
    void ReloadSystemFonts();
    // Offers a top-level window message to the engine first.
    std::optional<intptr_t> HandleTopLevelWindowProc(void *window, uint32_t message, uintptr_t wparam,
                                                      intptr_t lparam);

private:
    friend class ViewController;
    explicit Engine(const ZelvaneEngineInterface &engineInterface) : m_interface(engineInterface) {}
    static void RunFrameCallback(void *context);

    ZelvaneEngineInterface m_interface;
    PortMessenger m_messenger;
    std::map<std::string, std::unique_ptr<PluginRegistrar>> m_registrars;
    std::unique_ptr<std::function<void()>> m_frameCallback;
};

class EngineView {
public:
    uintptr_t NativeHandle() const { return m_handle; }

private:
    friend class ViewController;
    uintptr_t m_handle = 0;
};

class ViewController {
public:
    // Creates and starts the engine and its view, `width` × `height`
    // physical pixels. On failure engine() and view() are null and error()
    // says why.
    ViewController(int width, int height, const EngineProject &project);
    // Shuts the engine down.
    ~ViewController();
    ViewController(const ViewController &) = delete;
    ViewController &operator=(const ViewController &) = delete;

    Engine *engine() { return m_engine.get(); }
    EngineView *view() { return m_view ? &*m_view : nullptr; }
    const std::string &error() const { return m_error; }

    void ForceRedraw();
    std::optional<intptr_t> HandleTopLevelWindowProc(void *window, uint32_t message, uintptr_t wparam,
                                                      intptr_t lparam);

private:
    std::unique_ptr<Engine> m_engine;
    std::optional<EngineView> m_view;
    std::string m_error;
};
