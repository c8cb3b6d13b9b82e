// The zelvane program on Linux: opens the main window, which starts the UI
// engine with the application library found in "data" next to this
// executable, and runs the event loop until the window closes.
#include "host_window.h"
#include "standard_codec.h"
#include "window_settings.h"

#include <QApplication>
#include <string>
#include <vector>

namespace {
// The command-line arguments after the program name, as UTF-8 (an argument
// that is not valid UTF-8 becomes an empty string).
std::vector<std::string> ReadEntryArguments(int argc, char **argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i] ? argv[i] : "";
        if (!IsValidUtf8(argument.data(), argument.size()))
            argument.clear();
        arguments.push_back(std::move(argument));
    }
    return arguments;
}
} // namespace

int main(int argc, char **argv)
{
    EngineProject project = EngineProject::FromDirectory(kProjectDirectory);
    project.entryArguments = ReadEntryArguments(argc, argv);

    // The arguments belong to the application: the toolkit sees the program
    // name only.
    int toolkitArgc = 1;
    char *toolkitArgv[] = {argv[0], nullptr};
    QApplication application(toolkitArgc, toolkitArgv);
    application.setQuitOnLastWindowClosed(false);

    HostWindow window(project);
    if (!window.Open(QString::fromUtf8(kWindowTitle), QPoint(kWindowOriginX, kWindowOriginY),
                     QSize(kWindowWidth, kWindowHeight))) {
        window.Teardown();
        return 1;
    }
    window.SetQuitWhenClosed(true);
    const int code = application.exec();
    window.Teardown();
    return code;
}
