/*
 * Puts the composed emoticons on a Memory Stick in a fixed sequence: compose into store.stick, ask
 * for a folder, check it, delete the old software there, copy the model's image, then write five
 * files over the copy. The questions about the folder come before the first deletion, so a refusal
 * leaves the stick as it was. One FileError carries the reason from the deleting and writing steps
 * to the message. The store adopts the new numbers only after the last file is written.
 */
#include "emoticons/StickInstallation.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "emoticons/EmoticonStore.h"
#include "emoticons/Messages.h"
#include "emoticons/ProgramGeneration.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/FilePattern.h"
#include "platform/FileUtils.h"
#include "platform/Prompts.h"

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
    for (const EmoticonModel& m : EMOTICON_MODELS) {
        if (m.bit == model) {
            return m.mwcFile;
        }
    }
    return "ers-7.mwc";
}

// Call it with a nonzero result only: 0 would reach the default branch and be told as an unhandled
// error.
void TellComposeFailure(int result, QWidget* owner) {
    switch (result) {
        case 1:
            Tell("No emoticon selected!  Please select at least one emoticon to install.", owner);
            break;
        case 3:  // composition has said what is missing
            break;
        case 4:
            Tell("(cannot load pristine image)", owner);
            break;
        default:
            Tell(
                "Unhandled error in ManageEmoticon - error code 457.  Please report this to "
                "customer support.",
                owner);
    }
}

// The closing promise about the numbers holds because both callers return before AdoptStickNumbers
// runs.
void TellStickProblem(const std::string& what, const FileError& error, QWidget* owner) {
    Prompts().Show({what + "\r\n" + error.Text() +
                        "\r\nCheck that the Memory Stick is neither full nor write-protected, "
                        "then install again.  The emoticons keep their numbers until then.",
                    "", CPrompts::Buttons::Ok, CPrompts::Icon::Stop, std::nullopt, owner});
}

// Creates the folders of the path (their existing entries found in any letter case) and
// returns the path as it then stands, or an empty text.
std::string PrepareFolders(const std::string& path, FileError& error) {
    const std::string resolved = ResolveCaseInsensitive(path);
    const std::string folder = resolved.substr(0, resolved.rfind('/') + 1);
    std::error_code ec;
    // Folders that already exist are no error here, which matters because three of the files share
    // one folder.
    fs::create_directories(folder, ec);
    if (ec) {
        error = {folder, ec.value()};
        return {};
    }
    return resolved;
}

// True when the folder is the image itself or lies inside it: writing there would delete and
// overwrite the image that is being copied.
bool InsideImage(const std::string& folder, const std::string& image) {
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(fs::path(folder).lexically_normal(), ec);
    const fs::path i = fs::weakly_canonical(fs::path(image).lexically_normal(), ec);
    auto fi = f.begin();
    // Compares whole path elements, not characters: with the image at /a/img, /a/img/sub is
    // inside, while /a/img2 and /a are not.
    for (auto ii = i.begin(); ii != i.end(); ++ii, ++fi) {
        // A trailing slash can yield an empty last element; it names no folder, so it must not
        // spoil the match.
        if (ii->empty()) {
            continue;
        }
        if (fi == f.end() || *fi != *ii) {
            return false;
        }
    }
    return true;
}

}  // namespace

int ChooseDestination(std::string& folder, QWidget* owner) {
    std::error_code ec;
    const std::string current = fs::current_path(ec).string();
    const auto chosen =
        Prompts().ChooseFolder({"Select location to install Memory stick files", current, owner});
    // No answer and an empty answer both count as none. InstallOnMemoryStick relies on this: it
    // calls back() on the folder, which needs a non-empty text.
    if (!chosen || chosen->empty()) {
        return 1;
    }
    folder = *chosen;
    return 0;
}

int WriteMemoryStick(StickContent& content, std::uint32_t model, const std::string& imagesFolder,
                     const std::string& destination, FileError& error, QWidget* owner) {
    const std::string image = ModelFolder(imagesFolder, model);
    // An image path equal to imagesFolder names no folder of the model's own, and copying it would
    // take the whole images folder. An empty destination is refused here because back() is called
    // on it below.
    if (image == imagesFolder || destination.empty()) {
        error = {image == imagesFolder ? image : destination, EINVAL};
        return 1;
    }
    const auto progress = Prompts().BeginProgress({"", "Writing the Memory Stick...", owner});
    // A cancel and a failed copy both come back from CopyTree as nonzero; this flag tells them
    // apart.
    bool cancelled = false;
    std::size_t imageFiles = 0;
    const auto step = [&](std::size_t done, std::size_t total) {
        cancelled = !progress->Step(done, total);
        return !cancelled;
    };
    const int copied = CopyTree(
        ResolveCaseInsensitive(image), destination,
        [&](std::size_t done, std::size_t total) {
            // Remembers the image's file count so that the progress runs on without a jump: with
            // 40 image files the copy counts out of 45, and the files written afterwards go on
            // from 40.
            imageFiles = total;
            return step(done, total + STICK_FILES);
        },
        &error);
    if (copied != 0) {
        return cancelled ? 2 : 1;
    }
    const std::string stick = destination.back() == '/' ? destination : destination + "/";
    using Writer = std::function<int(const std::string& path)>;
    // Written after the copy, so that these versions win over the image's. The lambdas borrow
    // content and error, so the table must not outlive this call. A writer returns 0 on success.
    const std::pair<std::string, Writer> files[STICK_FILES] = {
        {std::string("OPEN-R/MW/CONF/") + MwcFileName(model),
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
        // Asked before each file, so a cancel takes effect between files, not halfway through one.
        // Files already written stay.
        if (!step(imageFiles + i, imageFiles + STICK_FILES)) {
            return 2;
        }
        const std::string path = PrepareFolders(stick + files[i].first, error);
        if (path.empty() || files[i].second(path) != 0) {
            return 1;
        }
    }
    return 0;
}

InstallResult InstallOnMemoryStick(EmoticonStore& store, std::uint32_t model, QWidget* owner) {
    {
        // The inner block ends the wait cursor before the folder chooser opens.
        CWaitCursor wait;
        const int composed = store.Compose(model, IMAGES_FOLDER, EMOTICON_FOLDER, owner);
        if (composed != 0) {
            TellComposeFailure(composed, owner);
            return InstallResult::NotComposed;
        }
    }
    std::string destination;
    if (ChooseDestination(destination, owner) != 0) {
        return InstallResult::Cancelled;
    }
    if (destination.back() != '/') {
        destination += '/';
    }
    // Has to precede the deletion below, which would otherwise remove OPEN-R from the image
    // itself.
    if (InsideImage(destination, ModelFolder(IMAGES_FOLDER, model))) {
        Tell(destination +
                 " holds Pawpalio's own Memory Stick image.  Please choose the folder "
                 "of your Memory Stick.",
             owner);
        return InstallResult::Cancelled;
    }
    // A stick that already holds AIBO software (in any letter case) is replaced only when the
    // user agrees.
    const std::vector<std::string> existing = ListFolder(destination, "OPEN-R");
    if (!existing.empty() &&
        Prompts().Show({REPLACE_WARNING, "", CPrompts::Buttons::OkCancel, CPrompts::Icon::Stop,
                        CPrompts::Answer::Cancel, owner}) != CPrompts::Answer::Ok) {
        return InstallResult::Cancelled;
    }
    CWaitCursor wait;
    FileError error;
    // A case-sensitive file system can hold several matches, such as OPEN-R and open-r; all are
    // deleted, so the copy does not mix with an old tree. RecursiveDelete reports success as 1,
    // unlike the writers, which use 0.
    for (const std::string& name : existing) {
        if (RecursiveDelete(destination + name, &error) != 1) {
            TellStickProblem("Cannot delete the AIBO software that is on the Memory Stick.", error,
                             owner);
            return InstallResult::NotWritten;
        }
    }
    switch (WriteMemoryStick(store.stick, model, IMAGES_FOLDER, destination, error, owner)) {
        case 0:
            break;
        case 2:
            Prompts().Show(
                {"Installation cancelled.  The Memory Stick is incomplete: install "
                 "again before you put it into your AIBO.",
                 "", CPrompts::Buttons::Ok, CPrompts::Icon::Warning, std::nullopt, owner});
            return InstallResult::NotWritten;
        default:
            TellStickProblem("Cannot write the Memory Stick.", error, owner);
            return InstallResult::NotWritten;
    }
    // Adopt first, then save: the other way round the saved catalogue would hold the old numbers.
    store.AdoptStickNumbers();
    store.SaveCatalogue();
    return InstallResult::Installed;
}
