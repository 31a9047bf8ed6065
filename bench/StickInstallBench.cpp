// What writing a Memory Stick costs against copying the same bytes: the full installation of
// the shipped samples for the ERS-7 (composition from the packages, the image's copy, the
// five files, the catalogue) and its writing step alone, each against `cp -r` of the stick
// it writes. Runs interleave; medians of the runs.
//
//   bench_stick_install [runs] [data folder]     (default: 15, the build's data folder)

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "emoticons/EmoticonStore.h"
#include "emoticons/StickInstallation.h"
#include "platform/FileUtils.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempConfigHome.h"

namespace {

// Sorts its own copy, so the caller's order stays. The list must not be empty; with an even count
// the upper middle value is taken, so 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The target must not exist yet, or cp -r would put the source inside it. The time includes
// starting the process.
double CopyWithCp(const std::string& from, const std::string& to) {
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        execlp("cp", "cp", "-r", from.c_str(), to.c_str(), static_cast<char*>(nullptr));
        // Reached only if cp could not be started; _exit ends the child without running the exit
        // handlers and buffer flushes it inherited from the parent.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return timer.nsecsElapsed() / 1e6;
}

std::size_t FolderBytes(const QString& folder) {
    std::size_t total = 0;
    // Leaving out "." and ".." keeps the recursion from looping, and Hidden makes dot files count
    // as well.
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        total +=
            entry.isDir() ? FolderBytes(entry.filePath()) : static_cast<std::size_t>(entry.size());
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // At least one run, even for "0" or text that is no number, because Median needs a value and
    // the summary reads stick0.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QString data = argc > 2 ? argv[2] : PAWPALIO_DATA_DIR;
    TempConfigHome home;
    QTemporaryDir work;
    if (!QDir::setCurrent(data)) {
        std::fprintf(stderr, "%s: cannot be entered\n", qPrintable(data));
        return 1;
    }
    EmoticonStore store;
    store.ScanFolder(EMOTICON_FOLDER);
    // Every package is marked for the one model that is installed below, replacing the selection
    // the scan left.
    for (EmoticonPackage& p : store.packages) {
        p.selectedModels = MODEL_ERS7;
    }
    ScriptedPrompts prompts;
    std::vector<double> install, write, cpInstall, cpWrite;
    for (int run = 0; run < runs; ++run) {
        const std::string stick = work.filePath("stick" + QString::number(run)).toStdString();
        const std::string copy = work.filePath("copy" + QString::number(run)).toStdString();
        // InstallOnMemoryStick takes no target path; it asks for a folder, and this queues the
        // answer for this run.
        prompts.folders.push_back(stick);
        QElapsedTimer timer;
        timer.start();
        if (InstallOnMemoryStick(store, MODEL_ERS7) != InstallResult::Installed) {
            std::fprintf(stderr, "the installation failed: %s\n",
                         prompts.texts().empty() ? "" : prompts.texts().back().c_str());
            return 1;
        }
        install.push_back(timer.nsecsElapsed() / 1e6);
        cpInstall.push_back(CopyWithCp(stick, copy));

        const std::string again = stick + "-again";
        FileError error;
        timer.restart();
        // Uses the stick held in the store after the installation above, so composition is not
        // timed here; a separate folder keeps this write from landing on the installed files.
        WriteMemoryStick(store.stick, MODEL_ERS7, IMAGES_FOLDER, again + "/", error);
        write.push_back(timer.nsecsElapsed() / 1e6);
        // The source is again the installed stick, but the target has a new name, so cp makes a
        // fresh tree.
        cpWrite.push_back(CopyWithCp(stick, copy + "-again"));
    }
    const QString first = work.filePath("stick0");
    std::printf("stick of %zu packages, %zu bytes, %d runs (medians, ms)\n", store.packages.size(),
                FolderBytes(first), runs);
    // The ratio divides the two medians rather than taking the median of each run's ratio: 30 ms
    // against 20 ms gives 1.50.
    std::printf("%-34s %9.2f\n%-34s %9.2f\n%-34s %9.2f\n", "installation", Median(install),
                "cp -r of the stick", Median(cpInstall), "ratio",
                Median(install) / Median(cpInstall));
    std::printf("%-34s %9.2f\n%-34s %9.2f\n%-34s %9.2f\n", "writing step alone", Median(write),
                "cp -r of the stick", Median(cpWrite), "ratio", Median(write) / Median(cpWrite));
    return 0;
}
