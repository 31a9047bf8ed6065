/*
 * Drives QtPrompts against real Qt widgets. The prompts hand back no widget, so the tests look for
 * the live window through QApplication. Where a call blocks in a modal window, a zero timer is
 * queued first; it fires inside that window's own event loop, reads the state and accepts the
 * window so that the call can return. The browser case needs no window: a script placed first on
 * PATH records what it was asked to open.
 */
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/ui/QtPrompts.h"

namespace {

// Null means either that no progress window exists or that one exists but is still hidden, so the
// same call serves before the delay, during it and after closing.
QProgressDialog* ShownProgress() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QProgressDialog*>(w); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

}  // namespace

// The Qt side of the prompts for what a long task shows: its progress window, and the
// arrow while a box asks during a wait cursor.
class QtPromptsTest : public QObject {
    Q_OBJECT

  private slots:
    void progressAppearsAfterAMomentAndCancels() {
        QtPrompts prompts;
        auto progress = prompts.BeginProgress({"", "Writing the Memory Stick...", nullptr});
        QVERIFY(progress->Step(0, 1000));
        // The first step must not flash a window for a task that may be over at once.
        QVERIFY(ShownProgress() == nullptr);
        std::size_t done = 0;
        // QTRY_VERIFY evaluates its expression again on each poll, so the comma operator reports a
        // further step before each look. The remainder keeps the position below the total of 1000:
        // step 1000 is reported as 0.
        QTRY_VERIFY((progress->Step(++done % 1000, 1000), ShownProgress() != nullptr));
        QProgressDialog* dialog = ShownProgress();
        QCOMPARE(dialog->windowTitle(), QString("Kennelco Pawpalio"));
        QCOMPARE(dialog->labelText(), QString("Writing the Memory Stick..."));
        QPushButton* cancel = dialog->findChild<QPushButton*>();
        QVERIFY(cancel != nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        // A false result from Step is how the task learns that the user cancelled.
        QVERIFY(!progress->Step(done, 1000));
        // Giving up the progress object takes the window away; from here on, dialog and cancel
        // must not be used.
        progress.reset();
        QTRY_VERIFY(ShownProgress() == nullptr);
    }

    void boxesShowTheArrowDuringAWait() {
        QtPrompts prompts;
        prompts.BeginWaitCursor();
        // Starts as the wait cursor, so a timer that never ran fails the comparison below.
        Qt::CursorShape whileAsked = Qt::WaitCursor;
        QTimer::singleShot(0, [&] {
            whileAsked = QApplication::overrideCursor()->shape();
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->accept();
            }
        });
        // Blocks until the box closes; the lambda above runs meanwhile and its accept() lets the
        // call return.
        prompts.Show(
            {"text", "", Prompts::Buttons::Ok, Prompts::Icon::None, std::nullopt, nullptr});
        QCOMPARE(whileAsked, Qt::ArrowCursor);
        // The arrow covers the wait cursor just while the box is up. Afterwards the wait cursor is
        // back, and ending the wait leaves no override at all.
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        prompts.EndWaitCursor();
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // A page goes to xdg-open; what it answers tells whether a browser took it.
    void pagesGoToTheBrowserOrSaySoNot_data() {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("failed");
        QTest::newRow("a browser opens it") << 0 << false;
        QTest::newRow("no browser") << 3 << true;
    }
    void pagesGoToTheBrowserOrSaySoNot() {
        QFETCH(int, exitCode);
        QFETCH(bool, failed);
        QTemporaryDir bin;
        const QString asked = bin.filePath("asked");
        QFile opener(bin.filePath("xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        // The stub writes its arguments to the file "asked" and leaves with the row's exit code.
        // The quotes keep a path with spaces in one piece.
        opener.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\nexit %2\n")
                         .arg(asked)
                         .arg(exitCode)
                         .toUtf8());
        // Must be closed before it is run: Linux refuses to execute a file that is still open for
        // writing.
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ":" + path);
        QtPrompts prompts;
        int failures = 0;
        prompts.OpenUrl("https://kennelco.example/guide?a=1&b=2", [&] { ++failures; });
        // Put back before the first check that could leave the function early, so later tests see
        // the usual PATH.
        qputenv("PATH", path);
        // The shell creates the file empty before echo fills it, so the wait is for a size, not
        // for existence. A new QFileInfo on each poll avoids a cached size.
        QTRY_VERIFY(QFileInfo(asked).size() > 0);
        QFile arguments(asked);
        QVERIFY(arguments.open(QIODevice::ReadOnly));
        // The "&" arrives intact, so the address did not pass through a shell on its way; the line
        // break comes from echo.
        QCOMPARE(arguments.readAll(), QByteArray("https://kennelco.example/guide?a=1&b=2\n"));
        QTRY_COMPARE(failures, failed ? 1 : 0);
    }

    // The save chooser opens in the folder it is given, with the suggested name.
    void saveChooserStartsInItsFolder() {
        QtPrompts prompts;
        QTemporaryDir folder;
        QString shownFolder;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            shownFolder = dialog->directory().absolutePath();
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();  // as "Save" does
        });
        Prompts::SaveChoice choice;
        choice.title = "Save as";
        choice.filterName = "Text Files";
        choice.pattern = "*.txt";
        choice.suggestedName = "bob.txt";
        choice.startFolder = folder.path().toStdString();
        const std::optional<std::string> path = prompts.ChooseSaveFile(choice);
        QCOMPARE(shownFolder, QDir(folder.path()).absolutePath());
        QCOMPARE(path,
                 std::optional<std::string>(QDir(folder.path()).filePath("bob.txt").toStdString()));
    }
};

// Widgets need a full QApplication, hence not the guiless variant.
QTEST_MAIN(QtPromptsTest)
#include "QtPromptsTest.moc"
