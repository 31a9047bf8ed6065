#include "app/ui/PawpalioApp.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QTimer>

#include "BuildSettings.h"
#include "app/ui/AppIcon.h"
#include "app/ui/MainWindowDlg.h"
#include "platform/Prompts.h"
#include "platform/ui/FirstPaint.h"

namespace {

const char* const kStyleSheetFile = "Pawpalio.qss";

// The optional look of the program, from the current folder; none leaves Qt's own.
bool ApplyStyleSheet(QApplication& app) {
    QFile file(QString::fromUtf8(kStyleSheetFile));
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    app.setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

}  // namespace

CPawpalioApp::CPawpalioApp(int& argc, char** argv) : QApplication(argc, argv) {
    SetPrompts(&prompts_);
}

CPawpalioApp::~CPawpalioApp() {
    SetPrompts(nullptr);
}

bool CPawpalioApp::HasGlibDispatcher() {
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib");
}

bool CPawpalioApp::InitSockets() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0) {
        return false;
    }
    ::close(probe);
    return true;
}

bool CPawpalioApp::InitInstance() {
    if (!InitSockets()) {
        Prompts::Message message;
        message.text = "Windows sockets initialization failed.";
        message.icon = Prompts::Icon::Stop;
        CurrentPrompts().Show(message);
        return false;
    }
    setOrganizationName(QStringLiteral("Kennelco"));
    setApplicationName(QString::fromUtf8(kApplicationTitle));
    setApplicationVersion(QStringLiteral(PAWPALIO_VERSION));
    // Wayland and the task bar match the windows to the installed .desktop file by it.
    setDesktopFileName(QStringLiteral(PAWPALIO_APP_ID));
    const bool styled = ApplyStyleSheet(*this);
    {
        CMainWindowDlg mainWindow;
        mainWindow.SetLaunchMinimized(launchMinimized);
        // Drawing the icon's sizes (and handing them to the window system) need not hold up
        // the first picture: given once the main window has painted, or half a second on
        // when it starts minimized and paints nothing. Every window has it from then on.
        const auto giveIcon = [this] {
            if (windowIcon().isNull()) {
                setWindowIcon(ApplicationIcon());
            }
        };
        AfterFirstPaint(&mainWindow, "windowIcon", giveIcon);
        QTimer::singleShot(500, this, giveIcon);
        mainWindow.exec();
        if (styled) {
            setStyleSheet(QString());
        }
    }
    return false;
}
