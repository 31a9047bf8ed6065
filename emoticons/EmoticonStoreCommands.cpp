// The Select Emoticons buttons that change the emoticon folder or the whole list.
#include <filesystem>
#include <system_error>

#include "emoticons/EmoticonStore.h"
#include "emoticons/Messages.h"
#include "platform/FileUtils.h"
#include "platform/Prompts.h"

namespace {

bool Confirm(const char* question, QWidget* owner) {
    return Prompts().Show({question, "", CPrompts::Buttons::YesNo, CPrompts::Icon::Warning,
                           std::nullopt, owner}) == CPrompts::Answer::Yes;
}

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

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

}  // namespace

bool EmoticonStore::AddPackageFile(QWidget* owner) {
    const auto chosen = Prompts().ChooseOpenFile(
        {"Select Emoticon Zip File to Add", "Emoticon Zip Files", "*.zip", owner});
    if (!chosen) {
        return false;
    }
    const std::string& path = *chosen;
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string bytes;
    if (name.empty() || ReadWholeFile(path, bytes) != 0) {
        return false;
    }
    const std::string target = EMOTICON_FOLDER + name;
    // A file that does not read as a package must not replace a good one of the same name.
    if (FileExists(target) && !SameFile(path, target)) {
        EmoticonStore trial;
        const int checked = trial.ReadPackage(path.substr(0, path.size() - name.size()), name);
        if (checked != 0) {
            TellAddFailure(checked, owner);
            return false;
        }
    }
    WriteDataFile(target, bytes.data(), bytes.size());
    const int result = ReadPackage(EMOTICON_FOLDER, name);
    if (result != 0) {
        TellAddFailure(result, owner);
    }
    return true;
}

bool EmoticonStore::DeletePackage(int index, QWidget* owner) {
    if (index < 0 || static_cast<std::size_t>(index) >= packages.size()) {
        return false;
    }
    if (!Confirm("Do you really want to delete this emoticon from disk?", owner)) {
        return false;
    }
    RecursiveDelete(EMOTICON_FOLDER + packages[static_cast<std::size_t>(index)].fileName);
    if (RemovePackageAt(static_cast<std::size_t>(index)) != 0) {
        Tell(
            "Cannot remove item.  Error code 566.  Computer resources may be too low; please "
            "reboot and try again, or contact customer support.",
            owner);
    }
    return true;
}

bool EmoticonStore::Refresh(QWidget* owner) {
    if (!Confirm("Refresh emoticon list and lose recent changes?", owner)) {
        return false;
    }
    ScanFolder(EMOTICON_FOLDER);
    LoadCatalogue();
    return true;
}

bool EmoticonStore::Reset(QWidget* owner) {
    if (!Confirm("Do you really want to reset selections to default settings?", owner)) {
        return false;
    }
    ResetSelections();
    return true;
}
