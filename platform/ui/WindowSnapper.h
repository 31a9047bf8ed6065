#pragma once

#include <QObject>

class QWidget;

// Makes a top-level window snap to the edges of its screen's work area (SnapToWorkArea).
// The window manager moves windows that the user drags, so the rule is applied to each
// move of the window once it has happened: a window that lands near an edge is put on it,
// and the next move the user makes sets it free again. A minimized, maximized or
// full-screen window is left alone.
class WindowSnapper : public QObject {
  public:
    explicit WindowSnapper(QWidget* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Snap();

    QWidget* window_;
    // A move was asked for and its event has not come yet. The event that comes is taken
    // as it is, so a window manager that places the window elsewhere than asked is not
    // asked again and again.
    bool awaiting_ = false;
};
