// The Select Emoticons buttons that change the emoticon folder or the whole list.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "emoticons/EmoticonStore.h"
#include "emoticons/Messages.h"
#include "platform/FileUtils.h"
#include "platform/Prompts.h"
#include "platform/Zip.h"

namespace {

// Takes the result codes of EmoticonStore::ReadPackage; 0 must not be passed, as it would end in
// the unhandled error text.
void TellAddFailure(int result, QWidget* owner) {
    switch (result) {
        case 1:
            Tell(
                "Cannot uncompress ZIP file.  It may not be a ZIP file, the file may be corrupt, "
                "or could use an unrecognized compression format.  Please re-create the ZIP "
                "file with different compression options.",
                owner);
            break;
        case 2:
            Tell(
                "Trigger file not found in emoticon ZIP file.  Please verify if this is a valid "
                "Pawpalio emoticon.",
                owner);
            break;
        case 3:
            Tell(
                "Out of memory while adding new emoticon.  Your computer resources may be low; "
                "please reboot and try again.",
                owner);
            break;
        default:
            Tell(
                "Unhandled error in ManageEmoticon - error code 525.  Please report this to "
                "customer support.",
                owner);
    }
}

// Compares the files themselves and not the spelling of their paths, so a relative path or a link
// to the same file matches. When the comparison fails the answer is false, and AddPackageFile then
// takes the cautious way and reads the chosen file as a package first.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

// A file chosen with "&New..." that cannot be taken: said, rather than nothing happening.
void TellUnreadable(int result, const std::string& path, const std::string& name, QWidget* owner) {
    // These are the codes of the whole-file read, not of ReadPackage: 2 stands for a file that is
    // too large here, but for a missing trigger in TellAddFailure. Only 3 shares its message with
    // that function.
    if (result == 3) {
        TellAddFailure(result, owner);
    } else if (result == 2) {
        TellProblem(name +
                        " is too large for an emoticon package.  A package must be smaller "
                        "than 12 MB (12,582,912 bytes).",
                    owner);
    } else {
        TellProblem("Cannot read " + path + ".", owner);
    }
}

// Falls back to the path as given when it cannot be made absolute.
std::string Absolute(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

}  // namespace

bool EmoticonStore::AddPackageFile(QWidget* owner) {
    const auto chosen = CurrentPrompts().ChooseOpenFile(
        {"Select Emoticon Zip File to Add", "Emoticon Zip Files", "*.zip", owner});
    if (!chosen) {
        return false;
    }
    const std::string& path = *chosen;
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string bytes;
    const int read = name.empty() ? 1 : ReadWholeFile(path, bytes);
    if (read != 0) {
        TellUnreadable(read, path, name, owner);
        return false;
    }
    // Every entry must read to its end before the file is taken: a ZIP damaged past its
    // directory, or one whose entries hold more than they declare, would only fail later.
    ZipListing listing;
    ZipFiles none;
    if (ReadZipFiles(
            path, TempFolderLength(), [](const std::string&) { return false; }, listing, none) !=
        UNZIP_OK) {
        TellAddFailure(1, owner);
        return false;
    }
    const std::string folder = UserEmoticonFolder();
    const std::string target = folder + name;
    // A file that does not read as a package must not replace a good one of the same name.
    if (FileExists(target) && !SameFile(path, target)) {
        EmoticonStore trial;
        const int checked = trial.ReadPackage(path.substr(0, path.size() - name.size()), name);
        if (checked != 0) {
            TellAddFailure(checked, owner);
            return false;
        }
    }
    // The copy is complete before it takes the name: a full disk leaves the old file whole.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    FileError error;
    if (folder.empty() || ReplaceFile(target, bytes.data(), bytes.size(), &error) != 0) {
        TellProblem(
            "Cannot copy " + name + " into your emoticon folder " + folder + ".\r\n" + error.Text(),
            owner);
        return false;
    }
    const int result = ReadPackage(folder, name);
    if (result != 0) {
        TellAddFailure(result, owner);
        return true;
    }
    TakeOverEarlierEntry();
    return true;
}

void EmoticonStore::TakeOverEarlierEntry() {
    // Needs a list that is not empty: the call belongs right after a successful ReadPackage, which
    // put the new package last.
    EmoticonPackage& added = packages.back();
    // The search stops short of the last element, or the new package would find itself. Names are
    // compared exactly, letter case included.
    const auto earlier =
        std::find_if(packages.begin(), packages.end() - 1,
                     [&](const EmoticonPackage& p) { return p.fileName == added.fileName; });
    if (earlier == packages.end() - 1) {
        return;
    }
    // One line per file: the new contents under the user's choices, the user's own trigger
    // kept where there is one.
    added.selectedModels = earlier->selectedModels;
    // The number is kept along with the selection; the available and default models and
    // packageTrigger come from the new file.
    added.mcid = earlier->mcid;
    // A trigger that differs from the package's own was set by the user. If the old package
    // brought "hi" and the user made it "hello", "hello" stays; if it was still "hi", the new
    // file's trigger applies.
    if (earlier->trigger != earlier->packageTrigger) {
        added.trigger = earlier->trigger;
    }
    *earlier = std::move(added);
    // The last element has been moved from and is only an empty shell. The reference added ends
    // with it.
    packages.pop_back();
}

bool EmoticonStore::DeletePackage(int index, QWidget* owner) {
    if (index < 0 || static_cast<std::size_t>(index) >= packages.size()) {
        return false;
    }
    EmoticonPackage& package = packages[static_cast<std::size_t>(index)];
    const std::string user = UserEmoticonFolder();
    if (!SameFile(package.folder, user)) {
        TellProblem(package.fileName + " came with Pawpalio and stays in its folder " +
                        Absolute(package.folder) +
                        ".  Untick it to leave it off your Memory Sticks.",
                    owner);
        return false;
    }
    if (!Ask("Do you really want to delete this emoticon from disk?", owner)) {
        return false;
    }
    const std::string path = package.folder + package.fileName;
    FileError error;
    std::error_code ec;
    // A file that is already gone takes its line with it; one that stays keeps it.
    if (RecursiveDelete(path, &error) != 1 &&
        std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        TellProblem("Cannot delete the emoticon.\r\n" + error.Text(), owner);
        return false;
    }
    // The shipped package of that name, hidden by the user's until now, takes its line.
    EmoticonPackage shipped;
    if (!SameFile(shippedFolder_, user) &&
        ReadPackageFile(shippedFolder_ + package.fileName, shipped, TempFolderLength()) == 0) {
        shipped.folder = shippedFolder_;
        shipped.fileName = package.fileName;
        shipped.selectedModels = package.selectedModels;
        package = std::move(shipped);
        return true;
    }
    if (RemovePackageAt(static_cast<std::size_t>(index)) != 0) {
        Tell(
            "Cannot remove item.  Error code 566.  Computer resources may be too low; please "
            "reboot and try again, or contact customer support.",
            owner);
    }
    return true;
}

bool EmoticonStore::Reset(QWidget* owner) {
    if (!Ask("Do you really want to reset selections to default settings?", owner)) {
        return false;
    }
    ResetSelections();
    return true;
}
