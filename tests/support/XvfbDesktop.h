#pragma once

#include <QCoreApplication>
#include <QTest>

#include <sys/types.h>
#include <cstdio>
#include <string>

// A desktop of its own for a test program: Xvfb on a display number it picks itself (so
// tests running side by side never meet), and on request trayer as the notification area.
// Start it in main() before the QApplication: start() points DISPLAY at it and makes Qt
// use its X11 platform. Both programs end with the object, or with the test process.
class XvfbDesktop {
  public:
    XvfbDesktop() = default;
    ~XvfbDesktop();
    XvfbDesktop(const XvfbDesktop&) = delete;
    XvfbDesktop& operator=(const XvfbDesktop&) = delete;

    bool start();
    // A notification area in the top right corner, 120 x 24 pixels.
    bool startTray();
    void stopTray();

    const std::string& display() const { return display_; }
    const std::string& error() const { return error_; }

  private:
    pid_t server_ = -1;
    pid_t tray_ = -1;
    std::string display_;
    std::string error_;
};

// main() of a test program that runs programs on a desktop of its own: the desktop first,
// then the application and the test.
template <typename Test>
int RunOnOwnDesktop(int argc, char** argv) {
    XvfbDesktop desktop;
    if (!desktop.start()) {
        std::fprintf(stderr, "%s\n", desktop.error().c_str());
        return 1;
    }
    QCoreApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
