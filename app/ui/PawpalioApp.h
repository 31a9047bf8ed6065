#pragma once

#include <QApplication>

#include "platform/ui/QtPrompts.h"

// The application object: prepares the process, runs the main window as the program's
// one loop and releases what it set up once that run ends.
class CPawpalioApp : public QApplication {
    Q_OBJECT

  public:
    CPawpalioApp(int& argc, char** argv);
    ~CPawpalioApp() override;

    // Always false: when it returns, the process ends.
    bool InitInstance();

    // Set before InitInstance when the launcher asks for a minimized start.
    bool launchMinimized = false;

    // True when Qt runs the GLib main loop, which the XMPP library's callbacks need.
    static bool HasGlibDispatcher();

  protected:
    // Whether the network layer can start; a test replaces it.
    virtual bool InitSockets();

  private:
    QtPrompts prompts_;
};
