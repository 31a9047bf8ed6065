/*
 * Composes, prepares and checks Memory Sticks and emoticon packages from the command line.
 * InstallCommands hands out a table that ties each command name to its handler; a handler reads
 * its words into a CommandLine, returns EXIT_USAGE when they do not fit, and turns the outcome of
 * the emoticon code into an exit code. Build, Image and CheckPackage call EnterDataFolder before
 * they load images or packages, while Verify works on the given folder alone. Only Build needs
 * ConsolePrompts, because the installation asks its questions and gets its target folder through
 * Prompts.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "emoticons/DataCheck.h"
#include "emoticons/DataFileCheck.h"
#include "emoticons/EmoticonStore.h"
#include "emoticons/StickCheck.h"
#include "emoticons/StickImage.h"
#include "emoticons/StickInstallation.h"
#include "platform/FileUtils.h"
#include "platform/Prompts.h"
#include "tools/pawpalio-stick/StickCommand.h"

namespace fs = std::filesystem;

namespace {

// Exit codes of build, beside EXIT_USAGE.
constexpr int BUILD_WRITTEN = 0;
constexpr int BUILD_NOT_COMPOSED = 1;
constexpr int BUILD_REFUSED = 2;
constexpr int BUILD_NOT_WRITTEN = 3;
// Build also returns this when EnterDataFolder fails, not only for a bad --select.
constexpr int BUILD_NO_SUCH_PACKAGE = 4;

// The installation's prompts on a terminal: messages go to the standard error, the folder
// is the one given, and existing AIBO software is replaced only when the user said so.
class ConsolePrompts : public Prompts {
  public:
    // Registers the object itself as the current prompts, so it has to exist before
    // InstallOnMemoryStick is called and outlive that call. Build keeps it as a local variable for
    // this reason.
    ConsolePrompts(std::string destination, bool replace)
        : destination_(std::move(destination)), replace_(replace) {
        SetPrompts(this);
    }
    // Takes the registration back, so that no pointer to a destroyed object stays behind.
    ~ConsolePrompts() override { SetPrompts(nullptr); }

    // Prints the message after adapting its text, then answers without waiting for anybody:
    // DefaultAnswer for ordinary messages, and for an OK/Cancel question whatever --yes decided.
    Answer Show(const Message& message) override {
        std::string text;  // with the terminal's line ends
        for (std::size_t i = 0; i < message.text.size(); ++i) {
            // Drops a carriage return only when a line feed follows, so "a\r\nb" becomes "a\nb"
            // and a lone carriage return stays. At the last character compare sees just one
            // character, which never equals the pair.
            if (message.text.compare(i, 2, "\r\n") != 0) {
                text += message.text[i];
            }
        }
        // There is no OK to press here: --yes answers the question.
        if (const std::size_t press = text.find("Press OK"); press != std::string::npos) {
            // Cuts the sentence together with the spaces before it. In "Done. Press OK to go on."
            // press is 6, start is 5 and end is 23, so 19 characters go and "Done." remains.
            // Without a full stop after it, everything from start on is removed.
            const std::size_t start = text.find_last_not_of(' ', press - 1) + 1;
            const std::size_t end = text.find('.', press);
            text.erase(start, end == std::string::npos ? std::string::npos : end + 1 - start);
        }
        std::fprintf(stderr, "%s\n", text.c_str());
        // Only a question with a Cancel button is decided by --yes; every other message is just
        // shown and takes its default answer.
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
    // The folder is already known from --dest, so the choice is answered with it at once; the two
    // file choices above answer with nothing.
    std::optional<std::string> ChooseFolder(const FolderChoice&) override { return destination_; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void OpenUrl(const std::string&, std::function<void()>) override {}

  private:
    std::string destination_;
    bool replace_;
};

// Both callers resolve the user's path before they call EnterDataFolder, so a relative path is
// taken from the folder the command was started in. The path need not exist; if it cannot be
// resolved, it is returned unchanged.
std::string Absolute(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute.string();
}

// Selects exactly the named packages for the model: false, said why, when one is not listed
// or has nothing for the model.
bool SelectOnly(EmoticonStore& store, std::uint32_t model, const std::string& modelName,
                const std::string& names) {
    // A set, so a name given twice counts once. Empty pieces are skipped below: "A.zip,,B.zip"
    // yields two names, and "," yields none, which deselects every package for the model and still
    // succeeds.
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
        // The loop goes on after a package that does not fit, so that one run reports all the
        // names that cannot be used.
        if (selected && (p.availableModels & model) == 0) {
            std::fprintf(stderr, "%s: not available for %s\n", p.fileName.c_str(),
                         modelName.c_str());
            usable = false;
        }
        // Changes the bit of this model alone and keeps the choices for the others. With
        // selectedModels 5 and model 1, a package not named gets 4 and a named one keeps 5. When
        // usable has become false, Build returns before it installs from this store.
        p.selectedModels = selected ? p.selectedModels | model : p.selectedModels & ~model;
    }
    // The loop above sees only packages the store lists, so names that match none of them need
    // this second pass.
    for (const std::string& name : wanted) {
        if (std::none_of(store.packages.begin(), store.packages.end(),
                         [&](const EmoticonPackage& p) { return p.fileName == name; })) {
            std::fprintf(stderr, "%s: not a package of %s\n", name.c_str(), EMOTICON_FOLDER);
            usable = false;
        }
    }
    return usable;
}

// Checks the words, fixes the destination, enters the data folder, loads the store and narrows the
// selection before the installation starts. Each early return therefore happens before
// InstallOnMemoryStick is called. The closing report reads the same store that was passed to the
// installation.
int Build(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (!ReadCommandLine(arguments, {"--model", "--dest", "--data-dir", "--select"}, {"--yes"},
                         line) ||
        !line.rest.empty() || !line.Has("--model") || !line.Has("--dest")) {
        std::fprintf(stderr, "build needs --model and --dest\n");
        return EXIT_USAGE;
    }
    std::uint32_t model = 0;
    if (!ReadModel(line, model)) {
        return EXIT_USAGE;
    }
    const std::string destination = Absolute(line.values["--dest"]);
    if (EnterDataFolder(line) != 0) {
        return BUILD_NO_SUCH_PACKAGE;
    }
    EmoticonStore store = LoadedStore();
    // Without --select the selection that came with the loaded store is used as it is.
    if (line.Has("--select") &&
        !SelectOnly(store, model, line.values["--model"], line.values["--select"])) {
        return BUILD_NO_SUCH_PACKAGE;
    }
    ConsolePrompts prompts(destination, line.switches.count("--yes") > 0);
    // Only Installed goes on to the report; the other results each end with their own exit code
    // and print no package lines.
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
        // An mcid of 0 marks a package that was selected but got no number. Otherwise the emoticon
        // number is the distance from FIRST_MCID, so FIRST_MCID + 3 prints as emoticon 3.
        if (p.mcid == 0) {
            std::printf("package %s not installed\n", Quoted(p.fileName).c_str());
        } else {
            std::printf("package %s mcid %d emoticon %d\n", Quoted(p.fileName).c_str(), p.mcid,
                        p.mcid - FIRST_MCID);
        }
    }
    return BUILD_WRITTEN;
}

// Makes the user's copy of the model image if needed and tells where it is. Finding a copy already
// there is a success too; made only changes the wording of the remark.
int Image(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (!ReadCommandLine(arguments, {"--model", "--data-dir"}, {}, line) || !line.rest.empty() ||
        !line.Has("--model")) {
        return EXIT_USAGE;
    }
    std::uint32_t model = 0;
    if (!ReadModel(line, model)) {
        return EXIT_USAGE;
    }
    if (EnterDataFolder(line) != 0) {
        return 1;
    }
    bool made = false;
    FileError error;
    if (MakeUserImage(IMAGES_FOLDER, model, made, error) != 0) {
        std::fprintf(stderr, "Cannot make your copy of the image: %s\n", error.Text().c_str());
        return 1;
    }
    const std::string image = ModelImage(IMAGES_FOLDER, model);
    // The standard output gets the path alone, so a script can capture it; the remark about the
    // copy and its runtime goes to the standard error.
    std::printf("%s\n", image.c_str());
    std::fprintf(stderr, "%s %s: %s\n", made ? "Made" : "Already there",
                 HasRuntime(image) ? "with a runtime" : "without a runtime yet", image.c_str());
    return 0;
}

// Passes the folder to CheckStick and prints what comes back, one problem per line. The model
// starts at 0, which stands for no --model given.
int Verify(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (!ReadCommandLine(arguments, {"--model"}, {}, line) || line.rest.size() != 1 ||
        line.rest[0].empty()) {
        return EXIT_USAGE;
    }
    std::uint32_t model = 0;
    if (!ReadModel(line, model)) {
        return EXIT_USAGE;
    }
    // back() needs a string that is not empty, which the test for an empty rest[0] above ensures.
    // "stick" becomes "stick/", while "stick/" stays as it is.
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

// Reads the package once for its trigger and its available models, then composes it separately for
// each of those models and examines the result. Problems are printed as they are found and
// remembered in sound, which decides the exit code.
int CheckPackage(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (!ReadCommandLine(arguments, {"--data-dir"}, {}, line) || line.rest.size() != 1) {
        return EXIT_USAGE;
    }
    // Resolved first and then split, because ReadPackage and ComposePackage take the folder, with
    // its closing slash, and the file name separately.
    const fs::path zip = Absolute(line.rest[0]);
    const std::string folder = zip.parent_path().string() + "/";
    const std::string name = zip.filename().string();
    if (EnterDataFolder(line) != 0) {
        return 1;
    }
    EmoticonStore package;
    // The entry packages[0] used further down is read only after a result of 0. Result 1 means the
    // archive cannot be extracted; any other failure is reported as a missing trigger.txt.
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
        // Copies m.folder without its last character, so a folder text of "ers-7/" would be
        // printed as ers-7.
        const std::string model(m.folder, std::string(m.folder).size() - 1);
        if ((package.packages[0].availableModels & m.bit) == 0) {
            std::printf("model %s not available\n", model.c_str());
            continue;
        }
        // A new store for each model, so that data composed for one model cannot hide a gap in
        // another.
        EmoticonStore scratch;
        // A failed load neither stops the check nor clears sound by itself; it only adds the line
        // saying that base names were not checked.
        const bool base = scratch.LoadBaseImage(m.bit, IMAGES_FOLDER) == 0;
        std::string detail;
        const int composed = scratch.ComposePackage(m.bit, folder, name, detail, FIRST_MCID);
        std::printf("model %s available message %s\n", model.c_str(), Quoted(detail).c_str());
        if (!base) {
            std::printf("  no base image in %s: base names not checked\n", IMAGES_FOLDER);
        }
        // Without a composed stick there is nothing to examine, so the remaining checks are
        // skipped for this model only. All the results printed here, "data not checked" included,
        // make the exit code 1.
        if (composed != 0) {
            std::printf("  %s\n", composed == 2   ? "data not checked"
                                  : composed == 3 ? "a data file cannot be read"
                                                  : "cannot be composed");
            sound = false;
            continue;
        }
        // Each name is looked up in the archive of its own type, so a sound does not satisfy a
        // reference to a motion of the same name. Types other than Audio and Led are looked up
        // among the motions; a negative index means not found.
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
        // What the data would do on the robot: motions it cannot take are refused.
        DataFileFindings findings;
        // Gathers the findings of all entries first, so that every refused line of a model is
        // printed before its warnings.
        const auto add = [&](const DataFileFindings& more) {
            findings.problems.insert(findings.problems.end(), more.problems.begin(),
                                     more.problems.end());
            findings.warnings.insert(findings.warnings.end(), more.warnings.begin(),
                                     more.warnings.end());
        };
        for (const OdaEntry& entry : scratch.stick.motion.entries()) {
            add(CheckMotionData(m.bit, entry));
        }
        for (const OdaEntry& entry : scratch.stick.led.entries()) {
            add(CheckLedData(m.bit, entry));
        }
        for (const std::string& problem : findings.problems) {
            std::printf("  refused %s\n", problem.c_str());
        }
        for (const std::string& warning : findings.warnings) {
            std::printf("  warning %s\n", warning.c_str());
        }
        // Once false, sound stays false for the remaining models. Warnings do not count, and a
        // package available for no model leaves it true and exits 0.
        sound = sound && missing.empty() && findings.problems.empty();
    }
    return sound ? 0 : 1;
}

}  // namespace

// The two numbers in each entry are the fewest and the most words its synopsis allows. For build,
// --model M --dest DIR makes 4, and --data-dir D, --select LIST and --yes bring it to 9. The count
// cannot tell which words were given, so the handlers still check them.
std::vector<StickCommand> InstallCommands() {
    return {
        {"build", "--model M --dest DIR [--data-dir D] [--select A.zip,B.zip] [--yes]", 4, 9,
         "Composes the emoticons selected for the model M (ers-7, ers-31x, ers-220 or\n"
         "ers-210) and writes a complete Memory Stick to DIR, as \"Install on Memory Stick\"\n"
         "does: from the packages of D/emoticon/ (default: the current folder) and of your\n"
         "own emoticon folder with your catalogue, or exactly the packages given with\n"
         "--select, onto the model's image (your own copy, made on first need; see image).\n"
         "An OPEN-R folder already in DIR is deleted only with --yes. Messages go to the\n"
         "standard error, the last one saying what was written where; once the stick is\n"
         "written the catalogue is saved with the new numbers, and one line per selected\n"
         "package is printed:\n"
         "  package FILE mcid MCID emoticon NUMBER   or   package FILE not installed\n"
         "Exits 0 when the stick was written, 1 when nothing could be composed, 2 when DIR\n"
         "holds AIBO software and --yes was not given, or is, holds or lies in D or your\n"
         "own data folder (nothing touched), 3 when the stick could not be written\n"
         "completely (the numbers stay), 4 when D cannot be entered or a package given\n"
         "with --select is not listed or has nothing for the model.",
         Build},
        {"image", "--model M [--data-dir D]", 2, 4,
         "Makes your own copy of the model's Memory Stick image from the one in D/images/\n"
         "(default: the current folder) unless you have one, and prints its folder: add\n"
         "the model's R-CODE runtime from the robot maker's PC-control software there, and\n"
         "every stick written for the model carries it (an installation makes the copy\n"
         "too). Says on the standard error whether the copy was made and holds a runtime.\n"
         "Exits 0, or 1 when the copy cannot be made.",
         Image},
        {"verify", "DIR [--model M]", 1, 3,
         "Checks a Memory Stick folder: the model's MWC file loads, gzip-compressed or not\n"
         "(the model is found from the file unless given), and holds every item that the\n"
         "runtime's SYSTEM.CFG (postures) and ACTION.AMS (actions) name; the three\n"
         "archives are sound; every record of every item from MCID 26000 on names data in\n"
         "the archive of its type or of the base items; r-code.r holds the marker line\n"
         "once, no line over 127 bytes, and one case per emoticon that plays its MCID;\n"
         "NOAUTH.CFG is there and no OWNER.TXT (the ERS-7's or the ERS-210's) is.\n"
         "Prints one line per problem, or \"no problems\". Exits 0 when there is none,\n"
         "else 1.",
         Verify},
        {"check-package", "ZIP [--data-dir D]", 1, 3,
         "Checks an emoticon package before it is added: its trigger, then per model\n"
         "whether it is available, the MWC.CFG parser's message, whether every data\n"
         "name is in the package's own data folders or among the base names of the\n"
         "model's image in D/images/ (default: the current folder), and what its data\n"
         "would do: every motion must be a motion file whose joints stay within the\n"
         "model's ranges (known for the ERS-7), every LED pattern a MIDI file, and on the\n"
         "ERS-7 a note that lights none of its LEDs is warned about:\n"
         "  package FILE trigger TEXT\n"
         "  model M not available    or    model M available message TEXT\n"
         "    data complete   |   missing NAME is missing in type TYPE   |   ...\n"
         "    refused motion NAME: ...   |   warning LED pattern NAME: ...\n"
         "Exits 0 when the package reads and every available model is complete with\n"
         "nothing refused, else 1.",
         CheckPackage},
    };
}
