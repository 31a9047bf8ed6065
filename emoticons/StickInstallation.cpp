/*
 * Carries an installation from the chosen emoticons to a written Memory Stick.
 * InstallOnMemoryStick composes the content in the store first, then asks for the destination,
 * refuses Pawpalio's own folders, gets consent before deleting existing AIBO software and calls
 * WriteMemoryStick. That copies the model's image and writes the composed files over it, noting in
 * a StickReport what it did, from which InstalledMessage makes the closing text. The store takes
 * over the stick's emoticon numbers and saves its catalogue only after the writing has succeeded,
 * so a cancelled or failed run leaves the numbers as they were.
 */
#include "emoticons/StickInstallation.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "emoticons/EmoticonStore.h"
#include "emoticons/Messages.h"
#include "emoticons/ProgramGeneration.h"
#include "emoticons/StickImage.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/FilePattern.h"
#include "platform/FileUtils.h"
#include "platform/Prompts.h"
#include "platform/UserData.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* REPLACE_WARNING =
    "The destination directory already contains AIBO software.  Please make sure this is an "
    "ERA-MS008 or ERA-MS016 AIBO Programming Memory Stick.  Press OK to delete the contents and "
    "replace with Pawpalio software.\r\n\r\nDO NOT install this on your AIBO's personality "
    "Memory Stick (ex. AIBO Mind, AIBO Life, Hello AIBO, ...).  If you do, Pawpalio will not "
    "work AND your AIBO will no longer work with this personality!";

// The files written over the image, in the order they are written.
constexpr std::size_t STICK_FILES = 5;

const char* MwcFileName(std::uint32_t model) {
    const EmoticonModel* m = FindEmoticonModel(model);
    return m != nullptr ? m->mwcFile : "ers-7.mwc";
}

// The model's name for people ("ERS-7/7B"), or "AIBO" for no model.
std::string ModelName(std::uint32_t model) {
    const EmoticonModel* m = FindEmoticonModel(model);
    return m != nullptr ? m->choice : "AIBO";
}

// Turns the result of EmoticonStore::Compose into a message. Result 3 stays silent, because a
// second message would only repeat the first; a result without a case of its own gets the general
// error text.
void TellComposeFailure(int result, const std::string& baseProblem, QWidget* owner) {
    switch (result) {
        case 1:
            Tell("No emoticon selected!  Please select at least one emoticon to install.", owner);
            break;
        case 3:  // composition has said what is missing
            break;
        case 4:
            Tell("(cannot load pristine image)" +
                     (baseProblem.empty() ? std::string() : "\r\n" + baseProblem),
                 owner);
            break;
        case 6:
            TellProblem(std::string("The template of the robot's program, ") + IMAGES_FOLDER +
                            PROGRAM_TEMPLATE + ", is empty.  Please reinstall Pawpalio.",
                        owner);
            break;
        default:
            Tell(
                "Unhandled error in ManageEmoticon - error code 457.  Please report this to "
                "customer support.",
                owner);
    }
}

// The promise about the numbers holds because InstallOnMemoryStick calls this only on paths that
// return before AdoptStickNumbers.
void TellStickProblem(const std::string& what, const FileError& error, QWidget* owner) {
    CurrentPrompts().Show(
        {what + "\r\n" + error.Text() +
             "\r\nCheck that the Memory Stick is neither full nor write-protected, "
             "then install again.  The emoticons keep their numbers until then.",
         "", Prompts::Buttons::Ok, Prompts::Icon::Stop, std::nullopt, owner});
}

// Creates the folders of the path (their existing entries found in any letter case) and
// returns the path as it then stands, or an empty text.
std::string PrepareFolders(const std::string& path, FileError& error) {
    // Resolved before anything is created: where letter case counts, an existing "open-r" is then
    // used again instead of getting an "OPEN-R" beside it.
    const std::string resolved = ResolveCaseInsensitive(path);
    const std::string folder = resolved.substr(0, resolved.rfind('/') + 1);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = {folder, ec.value()};
        return {};
    }
    return resolved;
}

fs::path RealPath(const std::string& path) {
    std::error_code ec;
    // Links are followed as far as the path exists and the rest is only tidied, so a folder
    // reached through a link compares equal to the real one. If that fails, the path is just
    // normalized as text.
    const fs::path real = fs::weakly_canonical(fs::absolute(path, ec).lexically_normal(), ec);
    return ec ? fs::path(path).lexically_normal() : real;
}

// True when one path is the other or lies inside it.
bool Nested(const fs::path& a, const fs::path& b) {
    // Compares whole path components, not characters, so "/a/images" and "/a/images2" are not
    // nested. For "/home/u/" and "/home/u/data" the first path's last component is empty; the loop
    // stops there with all before it equal, and the result is true. The order of the two paths
    // makes no difference.
    auto ai = a.begin();
    auto bi = b.begin();
    for (; ai != a.end() && bi != b.end(); ++ai, ++bi) {
        if (ai->empty() || bi->empty()) {
            break;  // a final "/"
        }
        if (*ai != *bi) {
            return false;
        }
    }
    return true;
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Where a stick usually shows up: the user's removable media folder, else the home folder.
std::string MediaFolder() {
    const char* user = std::getenv("USER");
    if (user != nullptr && *user != '\0') {
        // The first of the two folders that exists for the user wins; no stick needs to be mounted
        // in it.
        for (const std::string base : {"/media/", "/run/media/"}) {
            if (IsFolder(base + user)) {
                return base + user;
            }
        }
    }
    const char* home = std::getenv("HOME");
    // A HOME that is unset or not an absolute path gives "/", so the folder dialog has a starting
    // place in any case.
    return home != nullptr && home[0] == '/' ? std::string(home) : std::string("/");
}

// "1,262".
std::string Count(std::size_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so the positions still to come are not shifted by the commas put in.
    // For 1262000 the first goes in at 4 ("1262,000") and the next at 1 ("1,262,000"); then at is
    // 1 and the loop ends. Three digits or fewer stay as they are.
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
    return Count(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int ChooseDestination(std::string& folder, QWidget* owner) {
    const auto chosen = CurrentPrompts().ChooseFolder(
        {"Select location to install Memory stick files", MediaFolder(), owner});
    // A closed dialog and an empty choice are the same to the caller, and folder is untouched
    // then. After a 0 the folder is not empty, which the caller needs for back().
    if (!chosen || chosen->empty()) {
        return 1;
    }
    folder = *chosen;
    return 0;
}

std::string ProtectedFolderOf(const std::string& destination) {
    std::error_code ec;
    const fs::path target = RealPath(destination);
    // Two folders are guarded, the current one and the user's data folder; an empty path, as
    // without a home folder, is skipped. Nested works both ways, so a destination that contains
    // one of them is refused as well: "/" holds both. The first match is returned, with a final
    // "/" for the message.
    for (const std::string& folder : {fs::current_path(ec).string(), UserDataFolder()}) {
        if (!folder.empty() && Nested(target, RealPath(folder))) {
            return folder.back() == '/' ? folder : folder + "/";
        }
    }
    return {};
}

// Returns 0 when the stick is written, 1 on an error (described in error) and 2 when the user
// cancelled. After 1 or 2 the destination may hold part of the files; nothing is taken back. The
// report is filled only on 0.
int WriteMemoryStick(StickContent& content, std::uint32_t model, const std::string& imagesFolder,
                     const std::string& destination, FileError& error, QWidget* owner,
                     StickReport* report) {
    const std::string image = ResolveCaseInsensitive(ModelImage(imagesFolder, model));
    // For an unknown model ModelImage gives the images folder itself; copying that would put the
    // images of all models onto the stick.
    if (image == ResolveCaseInsensitive(imagesFolder) || destination.empty()) {
        error = {image == imagesFolder ? image : destination, EINVAL};
        return 1;
    }
    StickReport done;
    done.image = image;
    done.runtime = HasRuntime(image);
    const auto progress =
        CurrentPrompts().BeginProgress({"", "Writing the Memory Stick...", owner});
    bool cancelled = false;
    const auto step = [&](std::size_t count, std::size_t total) {
        // CopyTree answers a cancel and a failure alike with a value other than 0, so the flag
        // keeps them apart for the return value below.
        cancelled = !progress->Step(count, total);
        return !cancelled;
    };
    const int copied = CopyTree(
        image, destination,
        [&](std::size_t count, std::size_t total) {
            done.imageFiles = total;
            // The files written after the copy are counted into the total from the start, so the
            // progress runs on in one piece. With an image of 40 files the copy reports out of 45,
            // and the loop below goes on with 40 to 44.
            return step(count, total + STICK_FILES);
        },
        &error, GoesOntoStick);
    // The image must be complete before the loop below: the composed files replace those of the
    // same name that the image brought along.
    if (copied != 0) {
        return cancelled ? 2 : 1;
    }
    for (const char* owned : OWNER_FILES) {
        const std::string found = ResolveCaseInsensitive(image + owned);
        // GoesOntoStick has kept these files from being copied; they are looked up again only so
        // that the closing message can name them.
        if (FileExists(found)) {
            done.leftOff.push_back(found.substr(image.size()));
        }
    }
    const std::string stick = destination.back() == '/' ? destination : destination + "/";
    using Writer = std::function<int(const std::string& path)>;
    // InstalledMessage depends on this order: it adds the item counts after the first name and the
    // data file count after the fourth, the last archive. Keep its indices in step when a file is
    // added or moved, and STICK_FILES too.
    const std::pair<std::string, Writer> files[STICK_FILES] = {
        {std::string(STICK_MWC_FOLDER) + MwcFileName(model),
         [&](const std::string& path) { return content.mwc.SaveMwcFile(path, &error); }},
        {"OPEN-R/MW/DATA/P/audio.oda",
         [&](const std::string& path) { return content.audio.WriteOdaFile(path, &error); }},
        {"OPEN-R/MW/DATA/P/led.oda",
         [&](const std::string& path) { return content.led.WriteOdaFile(path, &error); }},
        {"OPEN-R/MW/DATA/P/motion.oda",
         [&](const std::string& path) { return content.motion.WriteOdaFile(path, &error); }},
        {std::string("OPEN-R/APP/PC/AMS/") + PROGRAM_ON_STICK,
         [&](const std::string& path) { return WriteTextFile(path, content.program, &error); }},
    };
    for (std::size_t i = 0; i < STICK_FILES; ++i) {
        // Asked before each file, so a cancel takes effect between files and does not cut one
        // short.
        if (!step(done.imageFiles + i, done.imageFiles + STICK_FILES)) {
            return 2;
        }
        // Finds a file the image brought in another letter case, so that it is overwritten instead
        // of getting a second one beside it.
        const std::string path = PrepareFolders(stick + files[i].first, error);
        if (path.empty() || files[i].second(path) != 0) {
            return 1;
        }
        done.written.push_back(path.substr(stick.size()));
    }
    // The robot lets the PC in without an ID and password only while this file is there.
    if (!FileExists(ResolveCaseInsensitive(stick + NOAUTH_FILE))) {
        const std::string path = PrepareFolders(stick + NOAUTH_FILE, error);
        if (path.empty()) {
            return 1;
        }
        // Only the presence of the file counts, so it is created with nothing in it. Closing is
        // checked too, since a write error can show as late as that.
        FileWriter empty(path);
        if (!empty.opened() || !empty.Close()) {
            error = empty.error();
            return 1;
        }
        // Comes after the five fixed entries, so their positions in the list stay as
        // InstalledMessage expects them.
        done.written.push_back(path.substr(stick.size()));
    }
    if (report != nullptr) {
        *report = std::move(done);
    }
    return 0;
}

std::string InstalledMessage(const StickContent& content, std::uint32_t model,
                             const std::string& destination, const StickReport& report) {
    const std::size_t items = content.mwc.chunks().size();
    // Entries are counted per archive: a name that is in two archives counts twice.
    const std::size_t data = content.audio.entries().size() + content.led.entries().size() +
                             content.motion.entries().size();
    std::string text = "The Memory Stick in " + destination + " is written: the " +
                       ModelName(model) + " image " + report.image + " (" +
                       Plural(report.imageFiles, "file", "files") + ") and Pawpalio's files";
    for (std::size_t i = 0; i < report.written.size(); ++i) {
        // Joins the names as a sentence would: three of them read " a, b and c". A single name
        // takes the first branch and gets no "and".
        text += (i == 0                           ? " "
                 : i + 1 == report.written.size() ? " and "
                                                  : ", ") +
                report.written[i];
        // Position 0 is the MWC file and position 3 the motion archive, as WriteMemoryStick lists
        // them.
        if (i == 0) {
            text += " (" + Plural(items, "item", "items") + ", " + Count(content.baseItems) +
                    " of them " + (content.baseFromImage ? "the robot's own" : "Pawpalio's base") +
                    ")";
        } else if (i == 3) {
            text += " (" + Plural(data, "data file", "data files") + " in the three archives)";
        }
    }
    text += ".\r\n\r\n" + std::string(NOAUTH_FILE) +
            " lets Pawpalio connect to your AIBO over Wi-Fi without an ID and password";
    for (const std::string& owned : report.leftOff) {
        text += "; the image's " + owned + ", which would ask for them, was left off the stick";
    }
    text += ".  " + std::string(NETWORK_WARNING);
    // The stick counts as installed even without a runtime; the text then says what is still to be
    // added and to which folder.
    if (!report.runtime) {
        text +=
            "\r\n\r\nThe image holds no R-CODE runtime, so the robot cannot run this stick "
            "yet: add the " +
            ModelName(model) +
            "'s own runtime from the robot maker's PC-control software "
            "to " +
            report.image + " (its README.TXT says how), then install again.";
    }
    return text;
}

InstallResult InstallOnMemoryStick(EmoticonStore& store, std::uint32_t model, QWidget* owner) {
    {
        WaitCursor wait;
        // The user completes their own copy of the image: made the first time it is needed.
        bool made = false;
        FileError ignored;
        // A failure here does not stop the installation: ModelImage falls back on the image in the
        // images folder when the user has no copy.
        MakeUserImage(IMAGES_FOLDER, model, made, ignored);
        std::string baseProblem;
        // Composed before a destination is asked for, so content that cannot be made ends the
        // installation with no stick touched.
        const int composed = store.Compose(model, IMAGES_FOLDER, owner, &baseProblem);
        if (composed != 0) {
            TellComposeFailure(composed, baseProblem, owner);
            return InstallResult::NotComposed;
        }
    }
    std::string destination;
    if (ChooseDestination(destination, owner) != 0) {
        return InstallResult::Cancelled;
    }
    // The paths below are made by simple joining, so the final "/" is needed from here on.
    if (destination.back() != '/') {
        destination += '/';
    }
    // Has to come before the deletion further down, which would otherwise remove an OPEN-R folder
    // from Pawpalio's own data.
    if (const std::string own = ProtectedFolderOf(destination); !own.empty()) {
        TellProblem(destination + " is, holds or lies in Pawpalio's own data folder " + own +
                        ", with its stick images and emoticons.  Please choose the folder of "
                        "your Memory Stick.",
                    owner);
        return InstallResult::Cancelled;
    }
    // A stick that already holds AIBO software (in any letter case) is replaced only when the
    // user agrees.
    const std::vector<std::string> existing = ListFolder(destination, "OPEN-R");
    // Cancel is the preset answer, and any answer but Ok leaves the stick as it is. An empty
    // destination is written without a question.
    if (!existing.empty() &&
        CurrentPrompts().Show({REPLACE_WARNING, "", Prompts::Buttons::OkCancel, Prompts::Icon::Stop,
                               Prompts::Answer::Cancel, owner}) != Prompts::Answer::Ok) {
        return InstallResult::Cancelled;
    }
    StickReport report;
    {
        WaitCursor wait;
        FileError error;
        // There can be several names, such as "OPEN-R" and "open-r" side by side where letter case
        // counts. All of them go, so that nothing of the old software mixes with the new.
        for (const std::string& name : existing) {
            // Here 1 means deleted, unlike the other calls in this function, where 0 is success.
            if (RecursiveDelete(destination + name, &error) != 1) {
                TellStickProblem("Cannot delete the AIBO software that is on the Memory Stick.",
                                 error, owner);
                return InstallResult::NotWritten;
            }
        }
        switch (WriteMemoryStick(store.stick, model, IMAGES_FOLDER, destination, error, owner,
                                 &report)) {
            case 0:
                break;
            // The old software is already gone at this point and the new is only partly there, so
            // the user is told not to use the stick as it is.
            case 2:
                CurrentPrompts().Show(
                    {"Installation cancelled.  The Memory Stick is incomplete: install "
                     "again before you put it into your AIBO.",
                     "", Prompts::Buttons::Ok, Prompts::Icon::Warning, std::nullopt, owner});
                return InstallResult::NotWritten;
            default:
                TellStickProblem("Cannot write the Memory Stick.", error, owner);
                return InstallResult::NotWritten;
        }
        // Reached only with a completely written stick: the numbers the messenger sends must match
        // the cases in the program on it. They are adopted before the catalogue is saved, so that
        // the saved state includes them.
        store.AdoptStickNumbers();
        store.SaveCatalogue();
    }
    // Told outside the block above, so the wait cursor is gone while the message is open.
    Tell(InstalledMessage(store.stick, model, destination, report), owner);
    return InstallResult::Installed;
}
