// pawpalio: opens the program's library (libpawpalio.so, linked normally to every library
// the program needs) and runs the program. Linked to Qt alone, it starts where the program
// could not: when the library or one it needs is missing, the dynamic loader would stop
// the program before its start with a line on a terminal nobody may see; the launcher
// says it in a message box as well.
#include <dlfcn.h>

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "BuildSettings.h"
#include "platform/InstalledData.h"

extern "C" int PawpalioMain(int argc, char** argv);

namespace {

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// A display that cannot be opened ends the launcher with what it already said.
void EndOnFatal(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type == QtFatalMsg) {
        std::_Exit(EXIT_FAILURE);
    }
}

int CannotStart(int argc, char** argv, const std::string& why) {
    const std::string text = "Pawpalio cannot start: " + why +
                             ".\nInstall what is missing (or Pawpalio again) and start it again.";
    std::fprintf(stderr, "pawpalio: %s\n", text.c_str());
    if (HasDisplay()) {
        qInstallMessageHandler(EndOnFatal);
        QApplication app(argc, argv);
        QMessageBox::critical(nullptr, QStringLiteral("Pawpalio"), QString::fromStdString(text));
    }
    return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
    // Beside the launcher, never relative to the current folder.
    const std::optional<std::filesystem::path> library =
        ProgramLibraryFile(PAWPALIO_PROGRAM_LIBRARY);
    if (!library) {
        return CannotStart(argc, argv, "the folder it was started from is unknown");
    }
    const std::string path = library->string();
    // Global: the session module, opened at the first login, uses the program's code. Its
    // functions are bound as they are first called, as a program's own are.
    void* program = dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    if (program == nullptr) {
        return CannotStart(argc, argv, dlerror());
    }
    const auto run = reinterpret_cast<decltype(&PawpalioMain)>(dlsym(program, "PawpalioMain"));
    if (run == nullptr) {
        return CannotStart(argc, argv, path + " is not Pawpalio's program");
    }
    return run(argc, argv);
}
