#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "emoticons/DataCheck.h"
#include "emoticons/EmoticonStore.h"
#include "emoticons/StickCheck.h"
#include "emoticons/StickInstallation.h"
#include "platform/Prompts.h"
#include "tools/pawpalio-stick/StickCommand.h"

namespace fs = std::filesystem;

namespace {

// Exit codes of build, beside EXIT_USAGE.
constexpr int BUILD_WRITTEN = 0;
constexpr int BUILD_NOT_COMPOSED = 1;
constexpr int BUILD_REFUSED = 2;
constexpr int BUILD_NOT_WRITTEN = 3;
constexpr int BUILD_NO_SUCH_PACKAGE = 4;

// The installation's prompts on a terminal: messages go to the standard error, the folder
// is the one given, and existing AIBO software is replaced only when the user said so.
class ConsolePrompts : public CPrompts {
  public:
    ConsolePrompts(std::string destination, bool replace)
        : destination_(std::move(destination)), replace_(replace) {
        SetPrompts(this);
    }
    ~ConsolePrompts() override { SetPrompts(nullptr); }

    Answer Show(const Message& message) override {
        std::string text;  // with the terminal's line ends
        for (std::size_t i = 0; i < message.text.size(); ++i) {
            if (message.text.compare(i, 2, "\r\n") != 0) {
                text += message.text[i];
            }
        }
        std::fprintf(stderr, "%s\n", text.c_str());
        if (message.buttons != Buttons::OkCancel) {
            return DefaultAnswer(message);
        }
        if (!replace_) {
            std::fprintf(stderr,
                         "Not replaced: give --yes to delete the OPEN-R folder of %s and write "
                         "the stick.\n",
                         destination_.c_str());
            return Answer::Cancel;
        }
        std::fprintf(stderr, "--yes given: replacing it.\n");
        return Answer::Ok;
    }
    std::optional<std::string> ChooseOpenFile(const FileChoice&) override { return {}; }
    std::optional<std::string> ChooseSaveFile(const SaveChoice&) override { return {}; }
    std::optional<std::string> ChooseFolder(const FolderChoice&) override { return destination_; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void OpenUrl(const std::string&, std::function<void()>) override {}

  private:
    std::string destination_;
    bool replace_;
};

// The model bit of a name like "ers-7", or 0.
std::uint32_t ModelByName(const std::string& name) {
    for (const EmoticonModel& m : EMOTICON_MODELS) {
        if (name + "/" == m.folder) {
            return m.bit;
        }
    }
    return 0;
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute.string();
}

// Selects exactly the named packages for the model: false, said why, when one is not listed
// or has nothing for the model.
bool SelectOnly(EmoticonStore& store, std::uint32_t model, const std::string& modelName,
                const std::string& names) {
    std::set<std::string> wanted;
    std::istringstream list(names);
    for (std::string name; std::getline(list, name, ',');) {
        if (!name.empty()) {
            wanted.insert(name);
        }
    }
    bool usable = true;
    for (EmoticonPackage& p : store.packages) {
        const bool selected = wanted.count(p.fileName) > 0;
        if (selected && (p.availableModels & model) == 0) {
            std::fprintf(stderr, "%s: not available for %s\n", p.fileName.c_str(),
                         modelName.c_str());
            usable = false;
        }
        p.selectedModels = selected ? p.selectedModels | model : p.selectedModels & ~model;
    }
    for (const std::string& name : wanted) {
        if (std::none_of(store.packages.begin(), store.packages.end(),
                         [&](const EmoticonPackage& p) { return p.fileName == name; })) {
            std::fprintf(stderr, "%s: not a package of %s\n", name.c_str(), EMOTICON_FOLDER);
            usable = false;
        }
    }
    return usable;
}

int Build(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (!ReadCommandLine(arguments, {"--model", "--dest", "--data-dir", "--select"}, {"--yes"},
                         line) ||
        !line.rest.empty() || !line.Has("--model") || !line.Has("--dest")) {
        std::fprintf(stderr, "build needs --model and --dest\n");
        return EXIT_USAGE;
    }
    const std::uint32_t model = ModelByName(line.values["--model"]);
    if (model == 0) {
        std::fprintf(stderr, "%s: not a model (ers-7, ers-31x, ers-220 or ers-210)\n",
                     line.values["--model"].c_str());
        return EXIT_USAGE;
    }
    const std::string destination = Absolute(line.values["--dest"]);
    if (EnterDataFolder(line) != 0) {
        return BUILD_NO_SUCH_PACKAGE;
    }
    EmoticonStore store = LoadedStore();
    if (line.Has("--select") &&
        !SelectOnly(store, model, line.values["--model"], line.values["--select"])) {
        return BUILD_NO_SUCH_PACKAGE;
    }
    ConsolePrompts prompts(destination, line.switches.count("--yes") > 0);
    switch (InstallOnMemoryStick(store, model)) {
        case InstallResult::Installed:
            break;
        case InstallResult::NotComposed:
            return BUILD_NOT_COMPOSED;
        case InstallResult::Cancelled:
            return BUILD_REFUSED;
        case InstallResult::NotWritten:
            return BUILD_NOT_WRITTEN;
    }
    for (const EmoticonPackage& p : store.packages) {
        if ((p.selectedModels & model) == 0) {
            continue;
        }
        if (p.mcid == 0) {
            std::printf("package %s not installed\n", Quoted(p.fileName).c_str());
        } else {
            std::printf("package %s mcid %d emoticon %d\n", Quoted(p.fileName).c_str(), p.mcid,
                        p.mcid - FIRST_MCID);
        }
    }
    return BUILD_WRITTEN;
}

int Verify(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (!ReadCommandLine(arguments, {"--model"}, {}, line) || line.rest.size() != 1 ||
        line.rest[0].empty()) {
        return EXIT_USAGE;
    }
    std::uint32_t model = 0;
    if (line.Has("--model") && (model = ModelByName(line.values["--model"])) == 0) {
        std::fprintf(stderr, "%s: not a model (ers-7, ers-31x, ers-220 or ers-210)\n",
                     line.values["--model"].c_str());
        return EXIT_USAGE;
    }
    std::string folder = line.rest[0];
    if (folder.back() != '/') {
        folder += '/';
    }
    const std::vector<std::string> problems = CheckStick(folder, model);
    for (const std::string& problem : problems) {
        std::printf("%s\n", problem.c_str());
    }
    if (problems.empty()) {
        std::printf("no problems\n");
    }
    return problems.empty() ? 0 : 1;
}

int CheckPackage(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (!ReadCommandLine(arguments, {"--data-dir"}, {}, line) || line.rest.size() != 1) {
        return EXIT_USAGE;
    }
    const fs::path zip = Absolute(line.rest[0]);
    const std::string folder = zip.parent_path().string() + "/";
    const std::string name = zip.filename().string();
    if (EnterDataFolder(line) != 0) {
        return 1;
    }
    EmoticonStore package;
    const int read = package.ReadPackage(folder, name);
    if (read != 0) {
        std::printf("package %s %s\n", Quoted(name).c_str(),
                    read == 1 ? "cannot be extracted" : "has no trigger.txt");
        return 1;
    }
    std::printf("package %s trigger %s\n", Quoted(name).c_str(),
                Quoted(package.packages[0].trigger).c_str());
    bool sound = true;
    for (const EmoticonModel& m : EMOTICON_MODELS) {
        const std::string model(m.folder, std::string(m.folder).size() - 1);
        if ((package.packages[0].availableModels & m.bit) == 0) {
            std::printf("model %s not available\n", model.c_str());
            continue;
        }
        EmoticonStore scratch;
        const bool base = scratch.LoadBaseImage(m.bit, IMAGES_FOLDER) == 0;
        std::string detail;
        const int composed = scratch.ComposePackage(m.bit, folder, name, detail, FIRST_MCID);
        std::printf("model %s available message %s\n", model.c_str(), Quoted(detail).c_str());
        if (!base) {
            std::printf("  no base image in %s: base names not checked\n", IMAGES_FOLDER);
        }
        if (composed != 0) {
            std::printf("  %s\n", composed == 2   ? "data not checked"
                                  : composed == 3 ? "a data file cannot be read"
                                                  : "cannot be composed");
            sound = false;
            continue;
        }
        const auto missing =
            FindMissingData(scratch.stick.mwc, [&](DataType type, const std::string& data) {
                const COdaArchive& archive = type == DataType::Audio ? scratch.stick.audio
                                             : type == DataType::Led ? scratch.stick.led
                                                                     : scratch.stick.motion;
                return archive.FindOdaEntry(data) >= 0;
            });
        for (const MissingData& item : missing) {
            std::printf("  missing %s\n", item.Text().c_str());
        }
        if (missing.empty()) {
            std::printf("  data complete\n");
        }
        sound = sound && missing.empty();
    }
    return sound ? 0 : 1;
}

}  // namespace

std::vector<StickCommand> InstallCommands() {
    return {
        {"build", "--model M --dest DIR [--data-dir D] [--select A.zip,B.zip] [--yes]", 4, 9,
         "Composes the emoticons selected for the model M (ers-7, ers-31x, ers-220 or\n"
         "ers-210) and writes a complete Memory Stick to DIR, as \"Install on Memory Stick\"\n"
         "does: from the packages of D/emoticon/ (default: the current folder) with the\n"
         "user's catalogue, or exactly the packages given with --select. An OPEN-R folder\n"
         "already in DIR is deleted only with --yes. Messages go to the standard error;\n"
         "once the stick is written the catalogue is saved with the new numbers, and one\n"
         "line per selected package is printed:\n"
         "  package FILE mcid MCID emoticon NUMBER   or   package FILE not installed\n"
         "Exits 0 when the stick was written, 1 when nothing could be composed, 2 when DIR\n"
         "holds AIBO software and --yes was not given, or lies in the stick image (nothing\n"
         "touched), 3 when the stick could not be written completely (the numbers stay),\n"
         "4 when D cannot be entered or a package given with --select is not listed or has\n"
         "nothing for the model.",
         Build},
        {"verify", "DIR [--model M]", 1, 3,
         "Checks a Memory Stick folder: the model's MWC file loads (the model is found from\n"
         "the file unless given); the three archives are sound; every record of every\n"
         "item from MCID 26000 on names data in the archive of its type or of the base\n"
         "items; r-code.r holds the marker line once, no line over 127 bytes, and one case\n"
         "per emoticon that plays its MCID; NOAUTH.CFG is there and OWNER.TXT is not.\n"
         "Prints one line per problem, or \"no problems\". Exits 0 when there is none,\n"
         "else 1.",
         Verify},
        {"check-package", "ZIP [--data-dir D]", 1, 3,
         "Checks an emoticon package before it is added: its trigger, then per model\n"
         "whether it is available, the MWC.CFG parser's message, and whether every data\n"
         "name is in the package's own data folders or among the base names of the\n"
         "model's image in D/images/ (default: the current folder):\n"
         "  package FILE trigger TEXT\n"
         "  model M not available    or    model M available message TEXT\n"
         "    data complete   |   missing NAME is missing in type TYPE   |   ...\n"
         "Exits 0 when the package reads and every available model is complete, else 1.",
         CheckPackage},
    };
}
