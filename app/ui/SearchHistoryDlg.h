#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "chat/ChatLines.h"

class ConversationHistory;
class QLabel;
class QLineEdit;
class QTreeWidget;

// "Search History": a text sought in every conversation of the account; the lines that
// hold it are listed, the newest first. Choosing one (Enter or a double click on it, or
// "Open") closes the dialog, and its owner opens that buddy's chat window at the line.
class SearchHistoryDlg : public QDialog {
    Q_OBJECT

  public:
    // Lines listed at most: the newest of those that hold the text.
    static constexpr int kMostResults = 200;

    // `nameOf` gives what a buddy is called (the roster's name, else the address).
    SearchHistoryDlg(ConversationHistory& history,
                     std::function<std::string(const std::string& jid)> nameOf,
                     QWidget* parent = nullptr);

    // After an accepted run: the line chosen and the text that found it.
    ChatLine chosen;
    std::string sought;

    QLineEdit* searchText;
    QTreeWidget* results;
    QLabel* status;

    void Search();
    // Takes the current result, if there is one, and closes the dialog.
    void OpenCurrent();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ConversationHistory& history_;
    std::function<std::string(const std::string&)> nameOf_;
    std::vector<ChatLine> found_;
    std::string foundFor_;
};
