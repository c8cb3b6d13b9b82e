/*
 * Finds and loads the application library, starts the engine in it and wraps the engine's C
 * function table in C++ objects. The ViewController constructor does the work in order: resolve
 * paths, load the library, create the engine, connect the messenger, fetch the view. A failed step
 * leaves its reason in m_error and ends the constructor without an exception of its own. Later
 * calls go through Engine to the function table, and destroying the Engine shuts the engine down.
 */
#include "view_controller.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <system_error>

namespace {

std::string Utf8Path(const std::filesystem::path &path)
{
    // u8string() gives UTF-8 on every platform, while string() on Windows would use the narrow
    // system encoding. The copy only changes char8_t to char.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Loads the application library and finds the engine's entry. The library
// is never unloaded: objects it made (and code of its own still queued in
// the event loop) may outlive the engine until the process ends.
ZelvaneEngineCreateFunction LoadEngineEntry(const std::filesystem::path &library, std::string &error)
{
#ifdef _WIN32
    // Dependencies come from the library's own directory and the system,
    // never from the working directory.
    HMODULE module = ::LoadLibraryExW(library.c_str(), nullptr,
                                      LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) {
        error = "cannot load the application library (error " + std::to_string(::GetLastError()) + ")";
        return nullptr;
    }
    auto entry = reinterpret_cast<ZelvaneEngineCreateFunction>(
        reinterpret_cast<void *>(::GetProcAddress(module, ZELVANE_ENGINE_CREATE_SYMBOL)));
#else
    // RTLD_NOW makes unresolved functions fail here and not at their first call; RTLD_NODELETE
    // keeps the library mapped even if something closes it.
    void *module = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
        const char *why = ::dlerror();
        error = std::string("cannot load the application library: ") + (why ? why : "unknown error");
        return nullptr;
    }
    auto entry = reinterpret_cast<ZelvaneEngineCreateFunction>(::dlsym(module, ZELVANE_ENGINE_CREATE_SYMBOL));
#endif
    if (!entry)
        error = "the application library has no engine entry";
    return entry;
}

} // namespace

EngineProject EngineProject::FromDirectory(const std::filesystem::path &directory,
                                           const std::string &assetsDirectoryName)
{
    EngineProject project;
    // Only joins names and does not look at the disk. A relative directory stays relative until
    // ViewController resolves it.
    project.assetsPath = directory / assetsDirectoryName;
    project.icuDataPath = directory / "icudtl.dat";
    project.applicationLibraryPath = directory / "app.so";
    return project;
}

std::filesystem::path ExecutableDirectory()
{
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    // A returned length equal to the buffer size means the path was cut off, so the buffer doubles
    // and the call is repeated: 260, 520 and so on up to 33280. That is the first size past the
    // limit of 32768, and if it is still too small the result is an empty path.
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(buffer).parent_path();
#elif defined(__linux__)
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || self.empty())
        return {};
    return self.parent_path();
#else
    return {};
#endif
}

std::filesystem::path ResolveFromExecutableDirectory(const std::filesystem::path &path)
{
    // Relative paths are taken from the program's directory, not the working directory. An empty
    // result means that directory is unknown.
    if (path.is_absolute())
        return path;
    const std::filesystem::path directory = ExecutableDirectory();
    if (directory.empty())
        return {};
    return directory / path;
}

Engine::~Engine()
{
    // The registrars were given a pointer to the messenger and go before the engine shuts down.
    // The shutdown pointer is called unchecked, so it must be set in any Engine that is destroyed.
    m_messenger.Disconnect();
    m_registrars.clear();
    m_interface.shutdown(m_interface.engine);
}

PluginRegistrar *Engine::GetRegistrarForPlugin(const std::string &pluginName)
{
    // The first request for a name creates its registrar and later ones return the same object.
    // The Engine keeps ownership, so the pointer is valid until the Engine is destroyed.
    auto &slot = m_registrars[pluginName];
    if (!slot)
        slot = std::make_unique<PluginRegistrar>(&m_messenger, pluginName);
    return slot.get();
}

void Engine::RunFrameCallback(void *context)
{
    auto *self = static_cast<Engine *>(context);
    // Moved out before it runs, so the callback can set the next one without destroying itself,
    // and a repeated call from the engine finds nothing to run.
    std::unique_ptr<std::function<void()>> callback = std::move(self->m_frameCallback);
    if (callback && *callback)
        (*callback)();
}

void Engine::SetNextFrameCallback(std::function<void()> callback)
{
    // Replaces a callback that has not run yet; only the latest one is kept.
    m_frameCallback = std::make_unique<std::function<void()>>(std::move(callback));
    m_interface.set_next_frame_callback(m_interface.engine, &Engine::RunFrameCallback, this);
}

void Engine::ReloadSystemFonts() { m_interface.reload_system_fonts(m_interface.engine); }

std::optional<intptr_t> Engine::HandleTopLevelWindowProc(void *window, uint32_t message, uintptr_t wparam,
                                                          intptr_t lparam)
{
    intptr_t result = 0;
    if (m_interface.handle_top_level_message(m_interface.engine, window, message, wparam, lparam, &result))
        return result;
    return std::nullopt;
}

ViewController::ViewController(int width, int height, const EngineProject &project)
{
    const std::filesystem::path library = ResolveFromExecutableDirectory(project.applicationLibraryPath);
    if (library.empty()) {
        m_error = "the program's own directory is unknown";
        return;
    }
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(library, ignored)) {
        m_error = "no application library at " + Utf8Path(library);
        return;
    }
    ZelvaneEngineCreateFunction create = LoadEngineEntry(library, m_error);
    if (!create)
        return;

    const std::string assets = Utf8Path(ResolveFromExecutableDirectory(project.assetsPath));
    const std::string icuData = Utf8Path(ResolveFromExecutableDirectory(project.icuDataPath));
    const std::string libraryText = Utf8Path(library);
    std::vector<const char *> arguments;
    arguments.reserve(project.entryArguments.size());
    for (const std::string &argument : project.entryArguments)
        arguments.push_back(argument.c_str());

    // The engine object exists before the engine so that the application can
    // reach the host's port from its first moment.
    auto engine = std::unique_ptr<Engine>(new Engine(ZelvaneEngineInterface{}));
    // The properties hold bare pointers into `project` and the local strings above, which stay
    // valid during create() but not after the constructor returns.
    ZelvaneEngineProperties properties{};
    properties.abi_version = ZELVANE_ENGINE_ABI_VERSION;
    properties.view_width = width;
    properties.view_height = height;
    properties.assets_path = assets.c_str();
    properties.icu_data_path = icuData.c_str();
    properties.application_library_path = libraryText.c_str();
    properties.entrypoint = project.entrypoint.c_str();
    properties.entry_arguments = arguments.empty() ? nullptr : arguments.data();
    properties.entry_argument_count = arguments.size();
    properties.host_port = engine->m_messenger.LocalPort();

    ZelvaneEngineInterface engineInterface{};
    // A table with a different version or a missing function is refused here, which lets the other
    // methods call these pointers without checks.
    if (create(&properties, &engineInterface) != 0 || engineInterface.abi_version != ZELVANE_ENGINE_ABI_VERSION ||
        !engineInterface.shutdown || !engineInterface.view_handle || !engineInterface.set_next_frame_callback ||
        !engineInterface.force_redraw || !engineInterface.handle_top_level_message || !engineInterface.reload_system_fonts) {
        m_error = "the engine did not start";
        if (engineInterface.shutdown)
            engineInterface.shutdown(engineInterface.engine);
        // The engine, if there was one, is already shut down. The empty function gives ~Engine()
        // something to call, as the pointer is still null at this point.
        engine->m_interface.shutdown = [](void *) {};
        return;
    }
    engine->m_interface = engineInterface;
    engine->m_messenger.Connect(engineInterface.engine_port);
    const uintptr_t handle = engineInterface.view_handle(engineInterface.engine);
    m_engine = std::move(engine);
    // The engine is kept even without a view, so messages and redraws still reach it; only m_view
    // stays empty.
    if (!handle) {
        m_error = "the engine has no view";
        return;
    }
    m_view.emplace();
    m_view->m_handle = handle;
}

// Shuts the engine down before any other member is destroyed, whatever their order of declaration.
ViewController::~ViewController() { m_engine.reset(); }

void ViewController::ForceRedraw()
{
    if (m_engine)
        m_engine->m_interface.force_redraw(m_engine->m_interface.engine);
}

std::optional<intptr_t> ViewController::HandleTopLevelWindowProc(void *window, uint32_t message, uintptr_t wparam,
                                                                  intptr_t lparam)
{
    if (!m_engine)
        return std::nullopt;
    return m_engine->HandleTopLevelWindowProc(window, message, wparam, lparam);
}
