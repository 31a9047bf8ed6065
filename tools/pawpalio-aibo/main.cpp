// pawpalio-aibo: a virtual AIBO to talk to, and the link's commands from a shell.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>
#include <climits>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "aibo/AiboLink.h"
#include "aibo/Enactment.h"
#include "tools/pawpalio-aibo/ItemSounds.h"
#include "tools/pawpalio-aibo/VirtualAibo.h"
#include "tools/pawpalio-aibo/VirtualAiboServer.h"
#include "tools/pawpalio-aibo/VirtualStick.h"

namespace {

// The three exit codes stay clear of 0 to 3, which RunLink returns, so a script can tell a wrong
// call from a robot that did not answer.
constexpr int EXIT_USAGE = 64;
constexpr int EXIT_NO_DATA_DIR = 66;
constexpr int EXIT_NO_LISTEN = 69;

const char* const HELP = R"(Usage:
  pawpalio-aibo sim [--listen ADDR] [--port N] [--stick DIR [--play-sound] [--log]]
      A virtual ERS-7: listens on ADDR (default 127.0.0.1) and port N (default 21002; 0
      takes a free port), greets every connection with a banner ending in <READY>,
      echoes every command line and runs it at once as the robot's console does: SET
      and GET, PLAY:ACTION:<name>[:args] and the other statements of R-CODE (EDIT ... END
      loads the lines between as the program, RUN runs it). It prints what the robot
      would do: each action with its arguments, an emoticon it would enact, "!", "HALT".
      Runs until Ctrl-C.
      --stick DIR: the robot runs the R-CODE program of the Memory Stick folder DIR
      (OPEN-R/APP/PC/AMS/r-code.r) between command lines, as a real one does: RUN
      starts it from its top, SET changes its variables or stands in for a sensor
      (SET:Head_ON:1 presses the head), GET prints them. Each item it plays is printed
      with its records (agent, repeat count, data name) and where the data is: in the
      stick's motion.oda, led.oda or audio.oda, in the base content of the model's MWC
      file, or MISSING. A stick with an owner file (OPEN-R/APP/DATA/P/OWNER.TXT on the
      ERS-7, OPEN-R/SYSTEM/CONF/WLAN/OWNER.TXT on the ERS-210), or without
      OPEN-R/APP/PC/AMS/NOAUTH.CFG, asks for the owner's ID and password, as the robot
      does. Then only what the robot does is printed; --log prints every command line
      too. --play-sound plays the items' sounds here.
  pawpalio-aibo play NUMBER --address A [--port N] [--log]
      Enacts emoticon NUMBER on the AIBO at A over Wi-Fi: connects (RUN and the watchdog),
      sends the emoticon, then disconnects (watchdog off).
  pawpalio-aibo play NUMBER --sound [--data-dir D] [--log]
      Plays the emoticon's sound from D/sounds/ (default: the current folder).
  pawpalio-aibo halt --address A [--port N] [--log]
      Connects and sends the halt command (emergency stop, then shut down).
  pawpalio-aibo --help

  --log prints the link's communication log to standard error at the end.
  Exit status: play and halt end with the link's result (0 done and acknowledged; play:
  1 no channel, 2 Wi-Fi connection failed, 3 the robot closed the connection or did not
  acknowledge within 5 s; halt: 3 not connected or not acknowledged); 64 for a wrong
  command line, 66 when D cannot be entered, 69 when sim cannot listen. The robot gets
  10 s to connect and greet. Ctrl-C ends every wait for the robot and opens no further
  connection.
)";

// Filled by Parse and only read afterwards. An optional member tells "not given" from a given
// value, which Parse's checks need: number 0 is a real argument, and an empty number makes play
// fail.
struct Options {
    std::string command;
    std::optional<int> number;
    QString listen = "127.0.0.1";
    int port = AIBO_PORT;
    std::optional<std::string> address;
    bool sound = false;
    std::optional<QString> dataDir;
    bool log = false;
    std::optional<QString> stick;
    bool playSound = false;
};

// toInt reads decimal and clears ok on empty text, trailing characters or a value too large for an
// int, so these end as nullopt, as does a number outside low to high. Both bounds are allowed:
// with 0 and 65535, "65535" passes and "65536" does not.
std::optional<int> ParseInt(const QString& text, int low, int high) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= low && value <= high ? std::optional<int>(value) : std::nullopt;
}

// Empty message: fine. Otherwise what is wrong with the command line.
std::string Parse(const QStringList& args, Options& options) {
    // Index 0 is the program's own name.
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Steps the loop's own index, so that an option's value is not read again as an argument.
        // Whatever follows is taken, even when it starts with dashes: in "--data-dir --log" the
        // folder is "--log". At the end of the line it yields nullopt and leaves the index alone.
        auto value = [&]() -> std::optional<QString> {
            return i + 1 < args.size() ? std::optional<QString>(args[++i]) : std::nullopt;
        };
        if (arg == "--listen") {
            const auto text = value();
            // QHostAddress parses a numeric address and looks nothing up, so a host name such as
            // "localhost" is refused here.
            if (!text || QHostAddress(*text).isNull())
                return "--listen needs an IP address";
            options.listen = *text;
        } else if (arg == "--port") {
            const auto text = value();
            const auto port = text ? ParseInt(*text, 0, 65535) : std::nullopt;
            if (!port)
                return "--port needs a number from 0 to 65535";
            options.port = *port;
        } else if (arg == "--address") {
            const auto text = value();
            if (!text || text->isEmpty())
                return "--address needs the robot's address";
            options.address = text->toStdString();
        } else if (arg == "--data-dir") {
            const auto text = value();
            if (!text)
                return "--data-dir needs a folder";
            options.dataDir = *text;
        } else if (arg == "--stick") {
            const auto text = value();
            if (!text || !QFileInfo(*text).isDir())
                return "--stick needs the folder of a Memory Stick";
            options.stick = *text;
        } else if (arg == "--play-sound") {
            options.playSound = true;
        } else if (arg == "--sound") {
            options.sound = true;
        } else if (arg == "--log") {
            options.log = true;
        } else if (arg.startsWith("--")) {
            // Only a double dash marks an option. "-5" passes this test and can become NUMBER in
            // the branches below.
            return "unknown option " + arg.toStdString();
        } else if (options.command.empty()) {
            options.command = arg.toStdString();
        } else if (options.command == "play" && !options.number) {
            // This tests just that the text is an int. Whether an emoticon of that number exists
            // is left to the link, which answers through its result.
            options.number = ParseInt(arg, INT_MIN, INT_MAX);
            if (!options.number)
                return "NUMBER must be a whole number";
        } else {
            return "unexpected argument " + arg.toStdString();
        }
    }
    // Combinations are checked after the loop because options may come in any order: "--play-sound
    // --stick DIR" is as good as the reverse.
    if (options.playSound && !options.stick)
        return "--play-sound needs --stick DIR";
    if (options.command == "sim") {
        return {};
    }
    // sim has returned above, so a stick at this point belongs to another command.
    if (options.stick)
        return "--stick is for sim";
    if (options.command == "play") {
        if (!options.number)
            return "play needs the emoticon NUMBER";
        // Equal means both or neither: with --sound and an address it is true == true, with
        // neither it is false == false. Exactly one of the two passes, and RunLink picks the
        // channel from sound alone.
        if (options.sound == options.address.has_value())
            return "play needs either --address A or --sound";
        return {};
    }
    if (options.command == "halt") {
        if (!options.address)
            return "halt needs --address A";
        return {};
    }
    return options.command.empty() ? "no command given" : "unknown command " + options.command;
}

// Ctrl-C and SIGTERM end the event loop, and with it every wait for the robot; a second
// Ctrl-C ends the process at once.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where few calls are allowed: it does no more than write one byte and
// restore the default action. The quitting itself happens in the notifier's slot, in the event
// loop. The restored default is what makes a second signal of the same kind end the process.
void OnSignal(int signal) {
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
    std::signal(signal, SIG_DFL);
}

// Needs the application object, which becomes the notifier's parent. The handlers are installed
// last, when the pipe they write to exists. If the pipe cannot be made, the default actions stay
// and Ctrl-C ends the process at once. A signal that comes before exec() is kept as a byte in the
// pipe and acts as soon as the loop runs.
void QuitOnSignals() {
    if (pipe(g_signalPipe) != 0) {
        return;
    }
    auto* notifier =
        new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte;
        // The byte must be taken out, or the notifier would find the pipe readable again and keep
        // firing.
        [[maybe_unused]] const ssize_t got = read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

// Flushed line by line, since stdout is block-buffered when it goes to a pipe or a file and a
// long-running sim would seem silent there.
void PrintLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int RunSim(const Options& options) {
    // Declared before the robot, which keeps working with its address: locals are destroyed in
    // reverse order, so the stick outlives the robot and the server. The records it hands out also
    // point into its archives.
    VirtualStick stick;
    if (options.stick) {
        stick.Load(options.stick->toStdString());
        PrintLine("stick " + options.stick->toStdString() + ": " +
                  (stick.mwcName().empty() ? std::string("no MWC file") : stick.mwcName()) +
                  (stick.hasProgram() ? ", r-code.r" : ", no program"));
        for (const std::string& problem : stick.problems()) {
            PrintLine("stick problem: " + problem);
        }
    }
    // The last argument turns on the printing of command lines: on without a stick, and with one
    // only under --log.
    VirtualAibo aibo(PrintLine, options.stick ? &stick : nullptr, {},
                     !options.stick || options.log);
    // Stays empty without --play-sound, so ItemSounds is not even constructed then.
    std::optional<ItemSounds> sounds;
    if (options.playSound) {
        sounds.emplace();
        aibo.SetItemListener([&sounds](const std::vector<PlayedRecord>& records) {
            if (!sounds->Play(records)) {
                PrintLine("(sounds dropped: too many are waiting)");
            }
        });
    }
    VirtualAiboServer server(aibo);
    QObject::connect(&server, &VirtualAiboServer::Note,
                     [](const QString& line) { PrintLine(line.toStdString()); });
    // The cast loses nothing, as Parse has limited the port to 0 to 65535. For port 0 the system
    // picks a free one, which is why the line printed afterwards asks the server for its port and
    // does not repeat the option.
    if (!server.Listen(QHostAddress(options.listen), static_cast<quint16>(options.port))) {
        std::fprintf(stderr, "pawpalio-aibo: cannot listen on %s port %d: %s\n",
                     options.listen.toUtf8().constData(), options.port,
                     server.ErrorText().toUtf8().constData());
        return EXIT_NO_LISTEN;
    }
    PrintLine("virtual AIBO listening on " + options.listen.toStdString() + " port " +
              std::to_string(server.Port()));
    // Returns when a signal's byte has made the notifier call quit(), so an ordinary stop by
    // Ctrl-C exits with 0.
    QCoreApplication::exec();
    return 0;
}

// The link's work, run inside the event loop so that a quit request reaches its waits.
int RunLink(const Options& options) {
    // These outlive the link, which exists only inside the callback, and are read after the loop
    // has ended.
    int result = 0;
    std::string log;
    std::string failure;
    // The callback waits until exec() below has started. Run directly, its quit() would come
    // before the loop and have no effect, and exec() would then wait on. Capturing by reference
    // works because this function does not return before exec() does.
    QTimer::singleShot(0, [&] {
        {
            CAiboLink link(options.port);
            link.SetChannel(options.sound ? LinkChannel::Sound : LinkChannel::WiFi);
            link.SetAddress(options.address.value_or(""));
            link.ApplySettings();
            // The sound channel has no connection to test and goes straight on to play. For Wi-Fi
            // the failure is mapped to the command's own exit code: 2 for play, 3 for halt.
            if (!options.sound && link.GetState() != LinkState::Connected) {
                // The connection failed (or Ctrl-C ended it): no second attempt.
                result = options.command == "halt" ? 3 : 2;
            } else if (options.command == "halt") {
                result = link.Halt();
            } else {
                if (options.sound) {
                    const std::string file = SoundFilePath(*options.number + 1);
                    // A missing file gives a message only. The emoticon is still played and the
                    // link's result still decides the exit status.
                    if (!file.empty() && !QFileInfo::exists(QString::fromStdString(file))) {
                        std::fprintf(stderr, "pawpalio-aibo: no sound file %s\n", file.c_str());
                    }
                }
                // Parse refuses play without a NUMBER, so the optional holds a value here.
                result = link.PlayEmoticon(*options.number);
            }
            // What destroying the link does (watchdog off, close), done first so that the log
            // holds the robot's answer.
            failure = link.GetFailureText();
            link.Disconnect();
            log = link.CommLog();
        }
        // Comes after the inner block, so the link is already destroyed when the loop is told to
        // end.
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    if (options.log) {
        std::fputs(log.c_str(), stderr);
    }
    // With a failure text of "timeout", result 2 prints "the Wi-Fi connection failed (timeout)";
    // with an empty text the brackets are left out too.
    const std::string reason = failure.empty() ? std::string() : " (" + failure + ")";
    if (result == 2) {
        std::fprintf(stderr, "pawpalio-aibo: the Wi-Fi connection failed%s\n", reason.c_str());
    } else if (result == 3) {
        std::fprintf(stderr, "pawpalio-aibo: the robot did not acknowledge%s\n", reason.c_str());
    }
    return result;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Has to exist before arguments() is asked and before QuitOnSignals, which uses the instance.
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Looked for before Parse, so help wins over any mistake on the line, and even where the word
    // stands as an option's value.
    if (args.contains("--help") || args.contains("-h")) {
        std::fputs(HELP, stdout);
        return 0;
    }
    Options options;
    const std::string problem = Parse(args, options);
    if (!problem.empty()) {
        std::fprintf(stderr, "pawpalio-aibo: %s (see --help)\n", problem.c_str());
        return EXIT_USAGE;
    }
    // Changes the folder of the whole process, so relative paths opened from here on are looked up
    // in D.
    if (options.dataDir && !QDir::setCurrent(*options.dataDir)) {
        std::fprintf(stderr, "pawpalio-aibo: cannot enter %s\n",
                     options.dataDir->toUtf8().constData());
        return EXIT_NO_DATA_DIR;
    }
    QuitOnSignals();
    // Parse lets through just sim, play and halt, so the other branch means play or halt.
    return options.command == "sim" ? RunSim(options) : RunLink(options);
}
