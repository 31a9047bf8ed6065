/*
 * Checks the program's start-up from inside and from outside: it calls InitInstance on the one
 * TestApp object behind g_app, and it runs the built binary as a child process to look at its exit
 * code, output and working folder. The in-process tests share that object and the process state,
 * so they put back the socket flag, the current folder and the ending flag. Their timers are set
 * before InitInstance, because the call runs its own event loop and returns when the run is over.
 * Child processes start from the Offscreen environment, from which a table row may remove or add
 * variables.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "BuildSettings.h"
#include "app/ui/MainWindowDlg.h"
#include "app/ui/PawpalioApp.h"
#include "platform/NestedWait.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempConfigHome.h"

namespace {

// The application object under test; its network check can be made to fail.
class TestApp : public CPawpalioApp {
  public:
    using CPawpalioApp::CPawpalioApp;
    // Read at every InitSockets call, so a test can flip it between two InitInstance calls on the
    // same object.
    bool socketsWork = true;

  protected:
    bool InitSockets() override { return socketsWork; }
};

// Borrowed: it points at the local object in main, which sets it before the first test runs.
TestApp* g_app = nullptr;

// The main window object, while one exists.
CMainWindowDlg* MainWindow() {
    // The list includes hidden windows, so a null result means that the object is gone, not merely
    // out of sight.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<CMainWindowDlg*>(widget)) {
            return window;
        }
    }
    return nullptr;
}

// Runs the real program.
ProgramRun Program(const QStringList& arguments, const QProcessEnvironment& environment) {
    return RunProgram(QStringLiteral(PAWPALIO_BINARY), arguments, environment, 15000);
}

QProcessEnvironment Offscreen() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces a platform that was inherited; the rest of the caller's environment stays as it is.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

}  // namespace

class AppTest : public QObject {
    Q_OBJECT

    TempConfigHome home;

  private slots:
    void failingNetworkShowsOneMessageAndNoWindow() {
        ScriptedPrompts prompts;
        g_app->socketsWork = false;
        // Latched by the probe, so a window that opened and closed again still counts.
        bool windowSeen = false;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout,
                         [&] { windowSeen = windowSeen || MainWindow() != nullptr; });
        // An interval of 0 fires whenever the event loop is idle, which includes any loop that
        // runs inside InitInstance.
        probe.start(0);
        QVERIFY(!g_app->InitInstance());
        // Restored ahead of the comparisons, since a failing one leaves the function at once.
        g_app->socketsWork = true;
        QCOMPARE(prompts.texts(),
                 std::vector<std::string>{"Windows sockets initialization failed."});
        QVERIFY(prompts.shown[0].caption.empty());  // the application title
        QVERIFY(!windowSeen);
    }

    void styleSheetLastsForTheRun_data() {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("Pawpalio.qss") << true;
        QTest::newRow("no style sheet") << false;
    }

    void styleSheetLastsForTheRun() {
        QFETCH(bool, withFile);
        ScriptedPrompts prompts;
        QTemporaryDir folder;
        const QString sheet = QStringLiteral("QDialog { background: #fdf6e3; }");
        if (withFile) {
            QFile file(folder.filePath("Pawpalio.qss"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(sheet.toUtf8());
        }
        const QString previous = QDir::currentPath();
        // The style sheet is looked for in the current folder; the new temporary one holds none
        // unless this row wrote it.
        QDir::setCurrent(folder.path());
        QString during;
        QString title;
        // Runs inside InitInstance's event loop: the style sheet has to be read while the run
        // lasts, and the exit command is what lets the blocked call return.
        QTimer::singleShot(100, [&] {
            during = qApp->styleSheet();
            if (CMainWindowDlg* window = MainWindow()) {
                title = window->windowTitle();
                window->OnCommand(CMainWindowDlg::ID_EXIT);
            }
        });
        // InitInstance answers false after a complete run as well as after a failure, because the
        // whole run has already taken place inside it.
        QVERIFY(!g_app->InitInstance());
        // The process outlives this run, so the ending flag is cleared by hand for the tests that
        // follow.
        SetApplicationEnding(false);
        QDir::setCurrent(previous);
        QCOMPARE(title, QStringLiteral("(not connected) - Pawpalio"));
        QCOMPARE(during, withFile ? sheet : QString());
        QCOMPARE(qApp->styleSheet(), QString());
        // The run is over: no window is left and the main window object is gone.
        QVERIFY(MainWindow() == nullptr);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            QVERIFY(!w->isVisible());
        }
        QVERIFY(prompts.shown.empty());
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("unset");
        QTest::addColumn<QString>("set");  // NAME=value
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");  // on stdout, else on stderr
        QTest::newRow("help") << QStringList{"--help"} << QStringList() << QString() << 0
                              << "Usage: pawpalio [--data-dir DIR]";
        QTest::newRow("version") << QStringList{"--version"} << QStringList() << QString() << 0
                                 << QStringLiteral("pawpalio " PAWPALIO_VERSION "\n");
        QTest::newRow("missing data folder")
            << QStringList{"--data-dir", "/nonexistent/pawpalio"} << QStringList() << QString() << 2
            << "cannot change into the data folder '/nonexistent/pawpalio'";
        QTest::newRow("data folder without a name")
            << QStringList{"--data-dir"} << QStringList() << QString() << 2
            << "--data-dir needs a folder";
        QTest::newRow("no display")
            << QStringList() << QStringList{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}
            << QString() << 2 << "no display found";
        // A display nobody serves: said plainly, not with Qt's advice to reinstall.
        QTest::newRow("unreachable display")
            << QStringList() << QStringList{"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"} << "DISPLAY=:9997"
            << 2 << "pawpalio: cannot open the display (DISPLAY=:9997)";
        QTest::newRow("Qt without GLib")
            << QStringList() << QStringList() << "QT_NO_GLIB=1" << 1 << "Unset QT_NO_GLIB";
        QTest::newRow("unknown argument") << QStringList{"--frobnicate"} << QStringList()
                                          << QString() << 2 << "unknown argument '--frobnicate'";
    }

    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, unset);
        QFETCH(QString, set);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        // Offscreen comes first, so that a row can take its QT_QPA_PLATFORM away again.
        QProcessEnvironment env = Offscreen();
        for (const QString& name : unset) {
            env.remove(name);
        }
        if (!set.isEmpty()) {
            // Split at the first "=": "DISPLAY=:9997" gives the name DISPLAY and the value
            // ":9997". Any further "=" would stay in the value.
            env.insert(set.section('=', 0, 0), set.section('=', 1));
        }
        const ProgramRun run = Program(arguments, env);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2((exitCode == 0 ? run.outText() : run.errText()).contains(output),
                 (run.out + run.err).constData());
    }

    void helpListsEveryOption() {
        const ProgramRun run = Program({"--help"}, Offscreen());
        for (const char* option : {"--data-dir DIR", "--minimized", "-h, --help", "--version",
                                   "-platform", "-display"}) {
            QVERIFY2(run.outText().contains(QString::fromUtf8(option)), option);
        }
    }

    void dataFolderBecomesTheCurrentFolder() {
        QTemporaryDir data;
        QProcess process;
        QProcessEnvironment env = Offscreen();
        env.insert("XDG_CONFIG_HOME", home.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PAWPALIO_BINARY), {"--data-dir", data.path()});
        QVERIFY(process.waitForStarted());
        // On Linux this link leads to the working folder of the running process. It changes some
        // time after the start, hence the polling, and both paths are made canonical because the
        // temporary folder may itself lie behind a link.
        const QString cwd = QStringLiteral("/proc/%1/cwd").arg(process.processId());
        QTRY_COMPARE(QFileInfo(cwd).canonicalFilePath(),
                     QFileInfo(data.path()).canonicalFilePath());
        // Running, with its window, until it is stopped.
        QTest::qWait(300);
        QCOMPARE(process.state(), QProcess::Running);
        // Asks the process to end with SIGTERM; the test checks that it ends within five seconds,
        // not its exit code.
        process.terminate();
        QVERIFY(process.waitForFinished(5000));
    }
};

// Written out in place of QTEST_MAIN because the tests need a TestApp as the application object.
// It is declared before the test object and therefore outlives it.
int main(int argc, char** argv) {
    TestApp app(argc, argv);
    g_app = &app;
    AppTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AppTest.moc"
