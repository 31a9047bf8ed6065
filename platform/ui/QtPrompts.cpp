/*
 * Puts the program's questions, file choosers, progress and wait cursor on screen with Qt widgets,
 * translating between the Prompts types and Qt's. Message boxes and choosers block in a nested
 * event loop until the user answers, with an arrow cursor meanwhile, and a cancelled chooser gives
 * an empty optional. Opening a page does not block: its outcome comes later through a callback.
 * Apart from the application's stack of override cursors, the calls share no state.
 */
#include "platform/ui/QtPrompts.h"

#include <algorithm>
#include <climits>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include "platform/ShownText.h"

namespace {

QMessageBox::StandardButton ToStandard(Prompts::Answer answer) {
    switch (answer) {
        case Prompts::Answer::Ok:
            return QMessageBox::Ok;
        case Prompts::Answer::Cancel:
            return QMessageBox::Cancel;
        case Prompts::Answer::Yes:
            return QMessageBox::Yes;
        case Prompts::Answer::No:
            return QMessageBox::No;
    }
    // Reached only by a value outside the enum; the cases above cover each name without a default.
    return QMessageBox::Ok;
}

QMessageBox::StandardButtons ToStandard(Prompts::Buttons buttons) {
    switch (buttons) {
        case Prompts::Buttons::Ok:
            return QMessageBox::Ok;
        case Prompts::Buttons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case Prompts::Buttons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case Prompts::Buttons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon ToQt(Prompts::Icon icon) {
    switch (icon) {
        case Prompts::Icon::None:
            return QMessageBox::NoIcon;
        case Prompts::Icon::Information:
            return QMessageBox::Information;
        case Prompts::Icon::Warning:
            return QMessageBox::Warning;
        case Prompts::Icon::Question:
            return QMessageBox::Question;
        case Prompts::Icon::Stop:
            return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// While a box or chooser waits for the user, the arrow replaces a wait cursor that a long
// task showed, as the desktop does for its own modal windows.
class ArrowWhileAsking {
  public:
    // Override cursors form a stack. What was found here is remembered, so that the destructor
    // pops only an arrow this object pushed and the wait cursor beneath shows again.
    ArrowWhileAsking() : lifted_(QApplication::overrideCursor() != nullptr) {
        if (lifted_) {
            QApplication::setOverrideCursor(Qt::ArrowCursor);
        }
    }
    ~ArrowWhileAsking() {
        if (lifted_) {
            QApplication::restoreOverrideCursor();
        }
    }
    // A copy would pop the stack a second time and take away a cursor it never set.
    ArrowWhileAsking(const ArrowWhileAsking&) = delete;
    ArrowWhileAsking& operator=(const ArrowWhileAsking&) = delete;

  private:
    bool lifted_;
};

class QtProgress : public Prompts::Progress {
  public:
    // A range of 0 to 0 shows a busy indicator until the first Step gives a total. The dialog is a
    // child of the owner but lives inside this object, so this object must be destroyed before the
    // owner.
    explicit QtProgress(const Prompts::ProgressInfo& info)
        : dialog_(QString::fromStdString(info.label), QObject::tr("Cancel"), 0, 0, info.owner) {
        dialog_.setWindowTitle(QString::fromStdString(
            info.caption.empty() ? std::string(kApplicationTitle) : info.caption));
        // With an owner only its window is blocked; without one, the whole application is.
        dialog_.setWindowModality(info.owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
        dialog_.setMinimumDuration(500);
        // Otherwise reaching the maximum would reset and hide the dialog, although more steps may
        // follow.
        dialog_.setAutoReset(false);
    }
    // Returns false once the user has cancelled; stopping the work is up to the caller. The dialog
    // is modal, so setValue processes pending events: that is how the click on Cancel gets in, and
    // other handlers may run during a step too.
    bool Step(std::size_t done, std::size_t total) override {
        // The maximum goes first, so that the new value is judged against the new range. Counts
        // beyond int are capped: a total of 3000000000 is set as 2147483647.
        dialog_.setMaximum(static_cast<int>(std::min<std::size_t>(total, INT_MAX)));
        dialog_.setValue(static_cast<int>(std::min<std::size_t>(done, INT_MAX)));
        return !dialog_.wasCanceled();
    }

  private:
    QProgressDialog dialog_;
};

// The message texts use Windows line ends; Qt wants plain line feeds. They may quote
// names and words from outside.
QString DisplayText(const std::string& text) {
    return ShownText(
        QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

}  // namespace

Prompts::Answer QtPrompts::Show(const Message& message) {
    ArrowWhileAsking arrow;
    QMessageBox box(ToQt(message.icon),
                    QString::fromStdString(message.caption.empty() ? std::string(kApplicationTitle)
                                                                   : message.caption),
                    DisplayText(message.text), ToStandard(message.buttons), message.owner);
    // Names quoted in the text could look like markup; as plain text, "<b>" appears as typed.
    box.setTextFormat(Qt::PlainText);
    if (message.defaultButton) {
        box.setDefaultButton(ToStandard(*message.defaultButton));
    }
    // Closing the box counts as pressing the escape button Qt picks: Cancel where there is one, No
    // in a Yes/No box, Ok when it stands alone. The default branch therefore covers Cancel.
    switch (box.exec()) {
        case QMessageBox::Ok:
            return Answer::Ok;
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return Answer::Cancel;
    }
}

std::optional<std::string> QtPrompts::ChooseOpenFile(const FileChoice& choice) {
    ArrowWhileAsking arrow;
    QFileDialog dialog(choice.owner, QString::fromStdString(choice.title));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Name filters match in any letter case unless QDir::CaseSensitive is set.
    dialog.setNameFilter(QString::fromStdString(choice.filterName + " (" + choice.pattern + ")"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> QtPrompts::ChooseSaveFile(const SaveChoice& choice) {
    ArrowWhileAsking arrow;
    QFileDialog dialog(choice.owner, QString::fromStdString(choice.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromStdString(choice.filterName + " (" + choice.pattern + ")"));
    if (!choice.startFolder.empty()) {
        dialog.setDirectory(QString::fromStdString(choice.startFolder));
    }
    // Set after the folder, so that the suggested name is taken relative to it. In save mode the
    // dialog itself asks before an existing file is chosen.
    dialog.selectFile(QString::fromStdString(choice.suggestedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> QtPrompts::ChooseFolder(const FolderChoice& choice) {
    ArrowWhileAsking arrow;
    const QString folder = QFileDialog::getExistingDirectory(
        choice.owner, QString::fromStdString(choice.title),
        QString::fromStdString(choice.startFolder), QFileDialog::ShowDirsOnly);
    // An empty path is how Qt reports that the user cancelled.
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder.toStdString();
}

void QtPrompts::BeginWaitCursor() {
    // Pushes onto the override cursor stack, so each call needs its own EndWaitCursor; nested
    // pairs work.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtPrompts::EndWaitCursor() {
    QApplication::restoreOverrideCursor();
}

// The callback may be empty. It can run before this method returns, when there is no opener, or
// later from the event loop, so whatever it captures must live that long.
void QtPrompts::OpenUrl(const std::string& url, std::function<void()> failed) {
    const QString page = QString::fromStdString(url);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(QUrl(page)) && failed) {
            failed();
        }
        return;
    }
    // Not deleted while it runs: xdg-open may wait for the browser it started, which must
    // outlive the program.
    auto* process = new QProcess;
    process->setProgram(opener);
    // The address is passed as one argument without a shell, so characters such as "&" and spaces
    // in it are not interpreted.
    process->setArguments({page});
    // With the null device on all three streams, no pipe ties the started programs to this one.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed](int code, QProcess::ExitStatus status) {
                         if ((status != QProcess::NormalExit || code != 0) && failed) {
                             failed();
                         }
                         process->deleteLater();
                     });
    // A process that fails to start never emits finished, so that case reports and deletes here.
    // Other errors are left to the handler above, which keeps the callback from running twice.
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, failed](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             if (failed) {
                                 failed();
                             }
                             process->deleteLater();
                         }
                     });
    // Started last, with both handlers connected, so that an early failure is not missed.
    process->start();
}

std::unique_ptr<Prompts::Progress> QtPrompts::BeginProgress(const ProgressInfo& info) {
    // The caller owns the result; destroying it takes the dialog off the screen.
    return std::make_unique<QtProgress>(info);
}
