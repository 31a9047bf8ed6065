#pragma once

// Drives the program's real dialogs from a test: modal dialogs are found once they are on
// screen and filled and closed like a user would, the main window runs its own modal run.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "app/ui/LoginDlg.h"
#include "app/ui/MainWindowDlg.h"
#include "platform/NestedWait.h"
#include "roster/ui/RosterTreeCtrl.h"

// Runs `act` on the next modal dialog of type T as soon as it is shown. Deleting the
// returned watcher gives up waiting.
template <typename T>
QPointer<QTimer> WhenModal(std::function<void(T*)> act, int timeoutMs = 30000) {
    auto* timer = new QTimer(qApp);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, act, deadline] {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            qWarning("no %s was shown", T::staticMetaObject.className());
        }
    });
    timer->start(10);
    return timer;
}

inline void Press(QWidget* dialog, const char* name) {
    dialog->findChild<QPushButton*>(QString::fromUtf8(name))->click();
}

struct LoginInput {
    std::optional<QString> server;  // none: leave what the dialog offers
    QString username;
    QString password;
    std::optional<bool> remember;
};

inline void FillLogin(QWidget* dialog, const LoginInput& in) {
    if (in.server) {
        dialog->findChild<QComboBox*>("serverCombo")->setEditText(*in.server);
    }
    dialog->findChild<QLineEdit*>("usernameEdit")->setText(in.username);
    dialog->findChild<QLineEdit*>("passwordEdit")->setText(in.password);
    if (in.remember) {
        dialog->findChild<QCheckBox*>("rememberCheckBox")->setChecked(*in.remember);
    }
}

// Dispatcher ticks as the timer would run them, only faster, until `done` holds.
inline bool TickUntil(CMainWindowDlg& window, const std::function<bool()>& done,
                      int timeoutMs = 10000) {
    return QTest::qWaitFor(
        [&] {
            window.dispatcher().Tick();
            return done();
        },
        timeoutMs);
}

// Runs the main window with `steps` inside its run; a window the steps left open is
// closed with Cancel, and ended without a word if it still stays (it asks first when lines
// typed have not been sent). Returns how the run ended.
inline int RunMainWindow(CMainWindowDlg& window, const std::function<void()>& steps) {
    bool ended = false;
    QObject::connect(&window, &QDialog::finished, [&ended] { ended = true; });
    QTimer::singleShot(0, &window, [&] {
        steps();
        if (!ended) {
            window.reject();
        }
        if (!ended) {
            window.done(QDialog::Rejected);
        }
    });
    const int result = window.exec();
    // One main window per process in the program; tests run many.
    SetApplicationEnding(false);
    return result;
}
