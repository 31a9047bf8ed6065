// What composing many emoticons for one model costs: 200 packages (each an entry of three
// actions with its own sound, light and motion files) composed with the shipped image,
// template and default actions, against the floor of extracting the same 200 ZIPs and
// removing them again, which composition cannot do without. Medians of the runs.
//
//   bench_compose [packages] [runs] [data folder]   (default: 200, 5, the build's data folder)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "emoticons/EmoticonStore.h"
#include "platform/FileUtils.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/ZipBuilder.h"

namespace {

// Sorts its own copy, so the caller's runs keep their order. An even number of values gives the
// upper middle one: of four, index 2, the third smallest. The list must not be empty, which holds
// because main makes at least one run.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The number runs through every name, so packages do not share file names, and each action in the
// configuration matches a file: for 7, a_7 is the .mtn, f_7 the .led and s_7 the .wav.
std::string Package(int i) {
    const std::string n = std::to_string(i);
    return ZipBuilder()
        .file("trigger.txt", "emoticon " + n)
        .file("ers-7/mwc.cfg",
              "#MWC 1.0\n1 3\n26500 3\n"
              "CMAGENTMOTIONPERFORMER a_" +
                  n +
                  " 1 0 0x0 0x0 0\n"
                  "CMAGENTFACELIGHT f_" +
                  n +
                  " 1 0 0x0 0x0 0\n"
                  "CMAGENTSOUNDPERFORMER s_" +
                  n + " 1 0 0x0 0x0 0\n")
        .file("ers-7/oda/audio/s_" + n + ".wav", std::string(16000, static_cast<char>(i)))
        .file("ers-7/oda/led/f_" + n + ".led", std::string(60, 'l'))
        .file("ers-7/oda/motion/a_" + n + ".mtn", "OMTN" + std::string(40, 'm'))
        .bytes();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Zero, a negative number or text that is no number becomes 1, so the medians always have a
    // value.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString data = argc > 3 ? argv[3] : PAWPALIO_DATA_DIR;
    QTemporaryDir work;
    QTemporaryDir temp;
    qputenv("TEMP", temp.path().toUtf8());
    const QString emoticons = work.filePath(EMOTICON_FOLDER);
    QDir().mkpath(emoticons);
    EmoticonStore store;
    for (int i = 0; i < count; ++i) {
        EmoticonPackage package;
        package.folder = emoticons.toStdString();
        package.fileName = "p" + std::to_string(i) + ".zip";
        package.selectedModels = MODEL_ERS7;
        const std::string zip = Package(i);
        // Folder and file name are joined without a separator, here and in the extraction loop, so
        // EMOTICON_FOLDER must end in one. A package whose ZIP could not be written stays out of
        // the store and out of the printed count.
        if (WriteDataFile((emoticons + package.fileName.c_str()).toStdString(), zip.data(),
                          zip.size()) == 0) {
            store.packages.push_back(package);
        }
    }
    // Relative paths resolve against the data folder from here on, so this must precede the first
    // composition.
    if (!QDir::setCurrent(data)) {
        std::fprintf(stderr, "%s: cannot be entered\n", qPrintable(data));
        return 1;
    }
    const std::string folder = emoticons.toStdString();
    ScriptedPrompts prompts;
    std::vector<double> compose, extract;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const int result = store.Compose(MODEL_ERS7, IMAGES_FOLDER);
        compose.push_back(timer.nsecsElapsed() / 1e6);
        // A prompt counts as a failure even when the result is 0.
        if (result != 0 || !prompts.shown.empty()) {
            std::fprintf(stderr, "composition failed with %d\n", result);
            return 1;
        }
        timer.restart();
        // Each folder is removed before the next ZIP is extracted, and the removal is part of the
        // floor's time.
        for (const EmoticonPackage& p : store.packages) {
            std::string extracted;
            ExtractToTempFolder(folder + p.fileName, extracted);
            RemoveTempFolder(extracted);
        }
        extract.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The audio figure is the number of entries times the 16,000 bytes Package gives each sound:
    // 200 entries print as 3,200,000.
    std::printf("%zu packages, %zu chunks, %zu audio bytes, %d runs (medians, ms)\n",
                store.packages.size(), store.stick.mwc.chunks().size(),
                store.stick.audio.entries().size() * 16000, runs);
    std::printf("%-34s %9.2f\n%-34s %9.2f\n%-34s %9.2f\n", "composition", Median(compose),
                "extracting the ZIPs alone", Median(extract), "ratio",
                Median(compose) / Median(extract));
    return 0;
}
