/*
 * Searches the stored conversations and hands one found line back to the dialog's owner. Search
 * keeps the matches in found_ and lists them in reverse, each row carrying its index in found_.
 * OpenCurrent uses that index to copy the match into chosen, stores the text searched for beside
 * it, and accepts. The Open button, a double click and the Enter key caught by eventFilter all
 * lead there.
 */
#include "app/ui/SearchHistoryDlg.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/ConversationHistory.h"
#include "platform/ShownText.h"
#include "platform/ui/DialogControls.h"

namespace {

// Enough of a line to know it again; the chat window has the rest.
constexpr int kLongestShown = 200;

// Makes one row's text: simplified turns line breaks and runs of blanks into single spaces, so a
// message of several lines fits the uniform row height. Text of exactly 200 units stays whole; at
// 201 the first 200 are kept and an ellipsis follows, or 199 if the unit at index 200 is the
// second half of a surrogate pair.
QString Excerpt(const std::string& text) {
    QString line = QString::fromStdString(text).simplified();
    if (line.size() > kLongestShown) {
        int cut = kLongestShown;
        if (line[cut].isLowSurrogate()) {
            --cut;  // not between the halves of one character
        }
        line = line.left(cut) + QChar(0x2026);
    }
    return ShownText(line);
}

}  // namespace

// The history is held by reference and must outlive the dialog.
SearchHistoryDlg::SearchHistoryDlg(ConversationHistory& history,
                                   std::function<std::string(const std::string&)> nameOf,
                                   QWidget* parent)
    : QDialog(parent),
      searchText(new QLineEdit(this)),
      results(new QTreeWidget(this)),
      status(new QLabel(this)),
      history_(history),
      nameOf_(std::move(nameOf)) {
    setWindowTitle(QStringLiteral("Search History"));
    searchText->setObjectName(QStringLiteral("searchEdit"));
    searchText->setAccessibleName(QStringLiteral("Text to search for"));
    searchText->setMinimumWidth(280);
    auto* search = new QPushButton(QStringLiteral("&Search"), this);
    search->setObjectName(QStringLiteral("searchButton"));
    search->setDefault(true);

    results->setObjectName(QStringLiteral("resultTree"));
    results->setAccessibleName(QStringLiteral("Lines found"));
    results->setRootIsDecorated(false);
    results->setUniformRowHeights(true);
    results->setHeaderLabels(
        {QStringLiteral("Buddy"), QStringLiteral("Sent"), QStringLiteral("Line")});
    results->header()->setStretchLastSection(true);
    results->setMinimumSize(520, 260);
    results->installEventFilter(this);
    status->setObjectName(QStringLiteral("statusLabel"));
    status->setTextFormat(Qt::PlainText);
    status->setAccessibleName(QStringLiteral("Search result"));

    auto* open = new QPushButton(QStringLiteral("&Open"), this);
    open->setObjectName(QStringLiteral("openButton"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    // The roles only place the buttons: the box's own signals are not connected, so each button's
    // clicked signal is connected below.
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(open, QDialogButtonBox::ActionRole);
    buttons->addButton(close, QDialogButtonBox::RejectRole);

    auto* row = new QHBoxLayout;
    row->addWidget(BuddyLabel(QStringLiteral("Search &for:"), searchText));
    row->addWidget(searchText, 1);
    row->addWidget(search);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(results, 1);
    layout->addWidget(status);
    layout->addWidget(buttons);

    connect(search, &QPushButton::clicked, this, &SearchHistoryDlg::Search);
    connect(open, &QPushButton::clicked, this, &SearchHistoryDlg::OpenCurrent);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(results, &QTreeWidget::itemActivated, this, &SearchHistoryDlg::OpenCurrent);
    searchText->setFocus();
}

void SearchHistoryDlg::Search() {
    // Kept apart from the field, which may be edited after the search: sought must be the text
    // that found the lines.
    foundFor_ = searchText->text().toStdString();
    results->clear();
    // Rows and found_ are emptied together, as a row's index means nothing against another result.
    found_.clear();
    if (foundFor_.empty()) {
        status->clear();
        return;
    }
    found_ = history_.Search(foundFor_, kMostResults);
    // The newest first.
    for (auto line = found_.rbegin(); line != found_.rend(); ++line) {
        auto* item = new QTreeWidgetItem(results);
        item->setText(0, ShownText(QString::fromStdString(nameOf_(line->bareJid))));
        item->setText(1, QDateTime::fromMSecsSinceEpoch(line->sentMs)
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        item->setText(2, Excerpt(line->text));
        // Counts back from the end: with three matches the rows get 2, 1 and 0, so the top row
        // points at the last element of found_.
        item->setData(0, Qt::UserRole, static_cast<qlonglong>(found_.rend() - line - 1));
    }
    for (int column = 0; column < 2; ++column) {
        results->resizeColumnToContents(column);
    }
    if (found_.empty()) {
        status->setText(history_.Keeps() ? QStringLiteral("No line holds this text.")
                                         : QStringLiteral("No history is kept in this session."));
        return;
    }
    // A full list may have been cut off at the limit, so 200 matches are called the newest 200,
    // while 199 are given as the whole count.
    status->setText(
        static_cast<int>(found_.size()) < kMostResults
            ? QStringLiteral("%1 lines hold this text.").arg(found_.size())
            : QStringLiteral("The newest %1 lines that hold this text.").arg(kMostResults));
    // With a row already current, Open works without a click on the list first.
    results->setCurrentItem(results->topLevelItem(0));
}

void SearchHistoryDlg::OpenCurrent() {
    const QTreeWidgetItem* item = results->currentItem();
    if (item == nullptr) {
        return;
    }
    const auto index = static_cast<std::size_t>(item->data(0, Qt::UserRole).toLongLong());
    if (index >= found_.size()) {
        return;
    }
    chosen = found_[index];
    sought = foundFor_;
    accept();
}

bool SearchHistoryDlg::eventFilter(QObject* watched, QEvent* event) {
    // Enter on a result opens it, and goes no further (to the default button).
    if (watched == results && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OpenCurrent();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
