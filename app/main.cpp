// The desktop program, in its own library (libpawpalio.so) which the launcher opens
// (Launcher.cpp) and runs from here.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "BuildSettings.h"
#include "app/ui/PawpalioApp.h"
#include "platform/InstalledData.h"
#include "platform/SessionBus.h"

namespace {

const char* const kUsage =
    "Usage: pawpalio [--data-dir DIR] [--minimized] [Qt options]\n"
    "\n"
    "Kennelco Pawpalio, the instant messenger whose buddies' emoticons your AIBO acts out.\n"
    "\n"
    "  --data-dir DIR    change into DIR first: the data shipped beside the program\n"
    "                    (images/, sounds/, emoticon/) is looked up there (default: the\n"
    "                    data folder installed with the program, else the current folder)\n"
    "  --minimized       start with the main window minimized\n"
    "  -h, --help        show this text and end\n"
    "  --version         show the version and end\n"
    "\n"
    "Qt's own options work too, among them:\n"
    "  -platform NAME    the window system plug-in (xcb, wayland, offscreen, ...)\n"
    "  -display DISPLAY  the X display to use instead of $DISPLAY\n"
    "  -style NAME       the widget style (Fusion, ...)\n"
    "  -stylesheet FILE  a Qt style sheet for the whole program (Pawpalio.qss in the\n"
    "                    data folder is applied by itself)\n"
    "  -reverse          lay the windows out right to left\n"
    "\n"
    "Settings live in $XDG_CONFIG_HOME/Kennelco/Kennelco Pawpalio.ini (~/.config when\n"
    "XDG_CONFIG_HOME is not set).\n";

// The display Qt was asked to use, for the message when it cannot be reached.
std::string DisplayName() {
    // The first variable that is set and not empty is the one named: with QT_QPA_PLATFORM=xcb and
    // DISPLAY=:0 the message says "QT_QPA_PLATFORM=xcb".
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return std::string(name) + "=" + value;
        }
    }
    // Reached with all three variables unset or empty; HasDisplay then let the start go on only
    // because of an option on the command line.
    return "given with -display or -platform";
}

// The handler that was in place before NoDisplayHandler. A Qt message handler is a plain function
// without a context argument, so the pointer has to live at file scope for NoDisplayHandler to
// pass other messages on.
QtMessageHandler g_qtHandler = nullptr;

// Qt ends the process when no window system answers, with advice about reinstalling that
// does not apply: say what is wrong instead.
void NoDisplayHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Warnings and debug output go through unchanged; only a fatal message is taken to mean that
    // the display did not open. That holds just while the application object is being built, which
    // is why PawpalioMain installs this handler for that one step.
    if (type != QtFatalMsg) {
        g_qtHandler(type, context, text);
        return;
    }
    std::fprintf(stderr,
                 "pawpalio: cannot open the display (%s).\n"
                 "Check that the graphical session it names is running and that you may use it\n"
                 "(XAUTHORITY), or give Pawpalio a virtual screen, for example:\n"
                 "  Xvfb :99 -screen 0 1024x768x24 -nolisten tcp &  DISPLAY=:99 scripts/run\n",
                 DisplayName().c_str());
    // Returning from a fatal message would let Qt abort the process. _Exit ends it with status 2
    // and runs no destructors or atexit handlers, as the application object is only half built
    // here.
    std::_Exit(2);
}

// Tells whether a display is named at all, not whether it answers: that shows only when Qt
// connects, and NoDisplayHandler reports it. The options are compared whole, and the list must not
// yet hold its closing null pointer, which strcmp cannot take.
bool HasDisplay(const std::vector<char*>& qtArgs) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    for (const char* arg : qtArgs) {
        if (std::strcmp(arg, "-platform") == 0 || std::strcmp(arg, "--platform") == 0 ||
            std::strcmp(arg, "-display") == 0) {
            return true;
        }
    }
    return false;
}

// Changes the folder of the whole process, so relative paths used later start from there, one
// given to -stylesheet included. The error_code overload reports failure without throwing; the
// message is printed here, and callers only have to return 2.
bool ChangeInto(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::current_path(folder, error);
    if (error) {
        std::fprintf(stderr, "pawpalio: cannot change into the data folder '%s': %s\n",
                     folder.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

}  // namespace

// C linkage keeps the symbol unmangled, so it can be looked up by this name. The order of the
// steps matters: the program's own options, then the data folder, then the display check, and only
// then Qt, whose leftover arguments are checked last. Bad arguments, an unusable folder or no
// display give status 2, a missing GLib event loop 1.
extern "C" int PawpalioMain(int argc, char** argv) {
    SessionBus::NeverAutolaunch();
    std::vector<char*> qtArgs{argv[0]};
    bool minimized = false;
    bool dataDirGiven = false;
    // Options take effect in the order given: --help after a --data-dir that fails is not reached,
    // and a second relative --data-dir starts from the first, so "--data-dir a --data-dir b" ends
    // in a/b.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("pawpalio %s\n", PAWPALIO_VERSION);
            return 0;
        }
        if (arg == "--minimized") {
            minimized = true;
        } else if (arg == "--data-dir") {
            if (i + 1 >= argc) {
                std::fputs("pawpalio: --data-dir needs a folder\n", stderr);
                return 2;
            }
            // The next argument is taken as the folder whatever it looks like, and the increment
            // keeps the loop from reading it again as an option.
            if (!ChangeInto(argv[++i])) {
                return 2;
            }
            dataDirGiven = true;
        } else {
            // Anything not known here is kept for Qt, which knows its own options; what Qt does
            // not take either is refused further down.
            qtArgs.push_back(argv[i]);
        }
    }
    // A folder given by the user wins over the installed one. With neither, the current folder
    // stays.
    if (!dataDirGiven) {
        if (const std::optional<std::filesystem::path> installed = InstalledDataFolder()) {
            if (!ChangeInto(*installed)) {
                return 2;
            }
        }
    }
    if (!HasDisplay(qtArgs)) {
        std::fputs(
            "pawpalio: no display found (DISPLAY and WAYLAND_DISPLAY are empty).\n"
            "Pawpalio is a desktop program: start it inside a graphical session, or give it a\n"
            "virtual screen, for example:\n"
            "  Xvfb :99 -screen 0 1024x768x24 -nolisten tcp &  DISPLAY=:99 scripts/run\n",
            stderr);
        return 2;
    }
    // argv ends with a null pointer by convention, and the count leaves it out: "pawpalio
    // --minimized -style Fusion" gives the program name, -style, Fusion and null, four entries and
    // a count of 3. Both variables are declared before app and so outlive it, as Qt requires.
    qtArgs.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArgs.size()) - 1;
    g_qtHandler = qInstallMessageHandler(NoDisplayHandler);
    CPawpalioApp app(qtArgc, qtArgs.data());
    // From here on a fatal message has other causes than the display, so the earlier handler comes
    // back.
    qInstallMessageHandler(g_qtHandler);
    if (!CPawpalioApp::HasGlibDispatcher()) {
        std::fputs(
            "pawpalio: Qt runs without its GLib event loop (is QT_NO_GLIB set?), so no answer\n"
            "from the XMPP server would ever arrive. Unset QT_NO_GLIB and start again.\n",
            stderr);
        return 1;
    }
    // Qt has removed the options it recognised, so whatever follows the program name is unknown to
    // both. This can be checked only once the application object exists, so without a display a
    // mistyped option is not what gets reported.
    const QStringList rest = app.arguments().mid(1);
    if (!rest.isEmpty()) {
        std::fprintf(stderr, "pawpalio: unknown argument '%s'\n\n%s",
                     rest.first().toLocal8Bit().constData(), kUsage);
        return 2;
    }
    // The choice was held in a local variable until now because the options are read before there
    // is an application object to keep it.
    app.launchMinimized = minimized;
    app.InitInstance();
    return 0;
}
