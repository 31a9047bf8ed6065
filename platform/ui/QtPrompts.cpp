#include "platform/ui/QtPrompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace {

QMessageBox::StandardButton ToStandard(CPrompts::Answer answer) {
    switch (answer) {
        case CPrompts::Answer::Ok:
            return QMessageBox::Ok;
        case CPrompts::Answer::Cancel:
            return QMessageBox::Cancel;
        case CPrompts::Answer::Yes:
            return QMessageBox::Yes;
        case CPrompts::Answer::No:
            return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButtons ToStandard(CPrompts::Buttons buttons) {
    switch (buttons) {
        case CPrompts::Buttons::Ok:
            return QMessageBox::Ok;
        case CPrompts::Buttons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case CPrompts::Buttons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case CPrompts::Buttons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon ToQt(CPrompts::Icon icon) {
    switch (icon) {
        case CPrompts::Icon::None:
            return QMessageBox::NoIcon;
        case CPrompts::Icon::Information:
            return QMessageBox::Information;
        case CPrompts::Icon::Warning:
            return QMessageBox::Warning;
        case CPrompts::Icon::Question:
            return QMessageBox::Question;
        case CPrompts::Icon::Stop:
            return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// The message texts use Windows line ends; Qt wants plain line feeds.
QString DisplayText(const std::string& text) {
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

CPrompts::Answer CQtPrompts::Show(const Message& message) {
    QMessageBox box(ToQt(message.icon),
                    QString::fromStdString(message.caption.empty() ? std::string(kApplicationTitle)
                                                                   : message.caption),
                    DisplayText(message.text), ToStandard(message.buttons), message.owner);
    box.setTextFormat(Qt::PlainText);
    if (message.defaultButton) {
        box.setDefaultButton(ToStandard(*message.defaultButton));
    }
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

std::optional<std::string> CQtPrompts::ChooseOpenFile(const FileChoice& choice) {
    QFileDialog dialog(choice.owner, QString::fromStdString(choice.title));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Name filters match in any letter case unless QDir::CaseSensitive is set.
    dialog.setNameFilter(QString::fromStdString(choice.filterName + " (" + choice.pattern + ")"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> CQtPrompts::ChooseSaveFile(const SaveChoice& choice) {
    QFileDialog dialog(choice.owner, QString::fromStdString(choice.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromStdString(choice.filterName + " (" + choice.pattern + ")"));
    dialog.selectFile(QString::fromStdString(choice.suggestedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> CQtPrompts::ChooseFolder(const FolderChoice& choice) {
    const QString folder = QFileDialog::getExistingDirectory(
        choice.owner, QString::fromStdString(choice.title),
        QString::fromStdString(choice.startFolder), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder.toStdString();
}

void CQtPrompts::BeginWaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CQtPrompts::EndWaitCursor() {
    QApplication::restoreOverrideCursor();
}

void CQtPrompts::OpenUrl(const std::string& url) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

namespace {

// A busy bar and Cancel, shown once the wait has lasted half a second.
class QtBusy : public CPrompts::Busy {
  public:
    QtBusy(const CPrompts::BusyNotice& notice, std::function<void()> cancel)
        : dialog_(QString::fromStdString(notice.text), QObject::tr("Cancel"), 0, 0, notice.owner) {
        dialog_.setWindowTitle(QString::fromStdString(
            notice.caption.empty() ? std::string(kApplicationTitle) : notice.caption));
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        // Outside text stays plain: the label of a progress dialog would take rich text.
        if (auto* label = dialog_.findChild<QLabel*>()) {
            label->setTextFormat(Qt::PlainText);
        }
        QObject::connect(&dialog_, &QProgressDialog::canceled, std::move(cancel));
        QTimer::singleShot(kShowAfterMs, &dialog_, [this] { dialog_.show(); });
    }

  private:
    static constexpr int kShowAfterMs = 500;
    QProgressDialog dialog_;
};

}  // namespace

std::unique_ptr<CPrompts::Busy> CQtPrompts::ShowBusy(const BusyNotice& notice,
                                                     std::function<void()> cancel) {
    return std::make_unique<QtBusy>(notice, std::move(cancel));
}
