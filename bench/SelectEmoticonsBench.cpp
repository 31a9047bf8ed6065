// What the Select Emoticons dialog costs with many packages, on Qt's offscreen platform:
//
//   bench_select_emoticons [COUNT] [TRIGGER_BYTES]
//
// makes COUNT packages (default 200) whose triggers have TRIGGER_BYTES bytes (default 8)
// in a data folder of its own, then prints the milliseconds of: the first opening (reading
// the packages and drawing the list), a change of model, a trigger typed and left (the list
// is redrawn), a box toggled, and opening again.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "emoticons/ui/ManageEmoticonDlg.h"
#include "tests/support/TempConfigHome.h"
#include "tests/support/ZipBuilder.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <typename F>
void Measure(const char* what, F&& step) {
    const Clock::time_point start = Clock::now();
    step();
    QCoreApplication::processEvents();
    std::printf("%-22s %8.1f ms\n", what, MsSince(start));
}

void Open(CManageEmoticonDlg& dialog) {
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) {
        std::fputs("the dialog was not shown\n", stderr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::size_t triggerBytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 8;
    TempConfigHome home;
    QTemporaryDir data;
    QDir(data.path()).mkdir("emoticon");
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%04d.zip", i);
        const std::string trigger = std::to_string(i) + std::string(triggerBytes, 't');
        ZipBuilder()
            .file("trigger.txt", trigger)
            .file("ers-7/mwc.cfg", "")
            .file(i % 2 == 0 ? "ers-210/mwc.cfg" : "ers-7/default.txt", "")
            .write((data.path() + "/emoticon/" + name).toStdString());
    }
    QDir::setCurrent(data.path());
    std::printf("%d packages, triggers of %zu bytes\n", count, triggerBytes);

    EmoticonStore store;
    PackageScan scan(store);
    CManageEmoticonDlg dialog(scan);
    // The packages read (as the program's worker does) and then shown by the first opening.
    Measure("first opening", [&] {
        store.ScanFolder(EMOTICON_FOLDER);
        store.LoadCatalogue();
        Open(dialog);
    });
    auto* list = dialog.findChild<QListWidget*>("emoticonList");
    auto* edit = dialog.findChild<QLineEdit*>("triggerEdit");
    Measure("another model", [&] { dialog.findChild<QRadioButton*>("ers210Button")->click(); });
    list->setCurrentRow(count / 2);
    edit->setFocus();
    edit->setText("typed");
    Measure("trigger typed, left", [&] { list->setFocus(); });
    Measure("box toggled", [&] {
        QListWidgetItem* line = list->item(count / 2);
        line->setCheckState(line->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    dialog.reject();
    Measure("opened again", [&] { Open(dialog); });
    return 0;
}
