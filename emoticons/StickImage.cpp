/*
 * Decides which folder and which MWC file a stick for a model starts from, preferring the user's
 * copy of an image to the one in the images folder. MakeUserImage creates that copy, ModelImage
 * picks between the two, and BaseMwcPath and HasRuntime look into an image. GoesOntoStick is the
 * filter for copying an image to a stick.
 */
#include "emoticons/StickImage.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "emoticons/EmoticonPackage.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/FilePattern.h"
#include "platform/FileUtils.h"
#include "platform/UserData.h"

namespace fs = std::filesystem;

namespace {

bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    // A path that does not exist gives an error and so false: a copy not yet made counts as a
    // different folder.
    return fs::equivalent(a, b, ec);
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

}  // namespace

std::string UserImagesFolder() {
    const std::string data = UserDataFolder();
    return data.empty() ? std::string() : data + "images/";
}

std::string ModelImage(const std::string& imagesFolder, std::uint32_t model) {
    const std::string user = UserImagesFolder();
    const std::string own = ModelFolder(user, model);
    // For an unknown model ModelFolder returns the folder it was given, so without the comparison
    // the whole user images folder would pass for an image.
    if (!user.empty() && own != user && IsFolder(own)) {
        return own;
    }
    return ModelFolder(imagesFolder, model);
}

int MakeUserImage(const std::string& imagesFolder, std::uint32_t model, bool& made,
                  FileError& error) {
    made = false;
    const std::string user = UserImagesFolder();
    const std::string own = ModelFolder(user, model);
    const std::string shipped = ResolveCaseInsensitive(ModelFolder(imagesFolder, model));
    if (user.empty() || own == user) {
        // ENOENT stands for no user data folder, EINVAL for an unknown model.
        error = {own, user.empty() ? ENOENT : EINVAL};
        return 1;
    }
    if (IsFolder(own) || SameFolder(shipped, own)) {
        return 0;
    }
    // Copied whole under another name first, so that a copy cut short is never taken for
    // the image.
    const std::string part = own.substr(0, own.size() - 1) + ".part/";
    // Clears what an interrupted earlier call may have left, so that old files do not mix into the
    // new copy.
    RecursiveDelete(part);
    std::error_code ec;
    if (CopyTree(shipped, part, {}, &error) != 0 ||
        (fs::rename(part.substr(0, part.size() - 1), own.substr(0, own.size() - 1), ec), ec)) {
        if (ec) {
            error = {own, ec.value()};
        }
        RecursiveDelete(part);
        return 1;
    }
    made = true;
    return 0;
}

std::string BaseMwcPath(const std::string& imagesFolder, std::uint32_t model, bool* fromImage) {
    const EmoticonModel* m = FindEmoticonModel(model);
    if (m == nullptr) {
        return {};
    }
    const std::string own =
        ResolveCaseInsensitive(ModelImage(imagesFolder, model) + STICK_MWC_FOLDER + m->mwcFile);
    const bool found = FileExists(own);
    if (fromImage != nullptr) {
        *fromImage = found;
    }
    // The base file is not looked for here: the path comes back even if nothing is there.
    return found ? own : ResolveCaseInsensitive(imagesFolder + m->folder + m->baseFile);
}

bool GoesOntoStick(const std::string& relative) {
    // The whole relative path is compared, so a README.TXT in a subfolder still goes onto the
    // stick.
    if (SameNameIgnoringCase(relative, "README.TXT")) {
        return false;
    }
    for (const EmoticonModel& m : EMOTICON_MODELS) {
        if (SameNameIgnoringCase(relative, m.baseFile)) {
            return false;
        }
    }
    for (const char* owner : OWNER_FILES) {
        if (SameNameIgnoringCase(relative, owner)) {
            return false;
        }
    }
    return true;
}

bool HasRuntime(const std::string& image) {
    const std::string system = ResolveCaseInsensitive(image + "OPEN-R/SYSTEM/");
    return IsFolder(system) && !ListFolder(system, "*").empty();
}
