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
        // Given once the first window is shown: drawing its sizes need not hold that window
        // up, and every window has them from then on.
        QTimer::singleShot(0, this, [this] { setWindowIcon(ApplicationIcon()); });
        mainWindow.exec();
        if (styled) {
            setStyleSheet(QString());
        }
    }
    return false;
}
