/*
 * Reads what a package ZIP offers without extracting it, and maps model bits to their folders. The
 * folder lookup also decides which entries count for a model.
 */
#include "emoticons/EmoticonPackage.h"

#include <algorithm>

#include "emoticons/PackageListing.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/FileUtils.h"  // READ_LIMIT, TrimWhiteSpace
#include "platform/Zip.h"

namespace {

const char* const kTriggerFile = "trigger.txt";

bool InModelFolder(const PackageListing& listing, std::uint32_t model, const char* name) {
    return listing.IsFile(ModelFolder("", model) + name);
}

}  // namespace

// Compares the whole value, so a set of two models, such as 9, finds nothing.
const EmoticonModel* FindEmoticonModel(std::uint32_t model) {
    for (const EmoticonModel& m : EMOTICON_MODELS) {
        if (m.bit == model) {
            return &m;
        }
    }
    return nullptr;
}

std::string ModelFolder(const std::string& path, std::uint32_t model) {
    const EmoticonModel* m = FindEmoticonModel(model);
    return m != nullptr ? path + m->folder : path;
}

// Resets the package once the archive is read, so folder, fileName and the user's selection must
// be filled in afterwards. After a 2 the model bits are set but the triggers are empty.
int ReadPackageFile(const std::string& path, EmoticonPackage& package, std::size_t folderLength) {
    ZipListing listing;
    ZipEntryBytes trigger;
    if (ReadZip(path, folderLength, kTriggerFile, READ_LIMIT, listing, trigger) != UNZIP_OK) {
        return 1;
    }
    package = EmoticonPackage();
    const PackageListing merged(listing);
    for (const EmoticonModel& model : EMOTICON_MODELS) {
        if (InModelFolder(merged, model.bit, "mwc.cfg")) {
            package.availableModels |= model.bit;
        }
    }
    for (const EmoticonModel& model : EMOTICON_MODELS) {
        if (InModelFolder(merged, model.bit, "default.txt")) {
            package.defaultModels |= model.bit;
        }
    }
    // Only a trigger file in another letter case needs a second look into the archive.
    const std::string name = merged.Find(kTriggerFile);
    // The first read asked for the exact lower-case name; a file found under another spelling
    // replaces that result.
    if (name != kTriggerFile && listing.IsFile(name) &&
        ReadZip(path, folderLength, name, READ_LIMIT, listing, trigger) != UNZIP_OK) {
        return 1;
    }
    if (!trigger.found || trigger.tooLarge || trigger.bytes.size() >= READ_LIMIT) {
        return 2;
    }
    std::string text = std::move(trigger.bytes);
    // The trigger is a text: it ends at a zero byte.
    text.resize(std::min(text.size(), text.find('\0')));
    // Trimming follows the cut, so blanks just before the zero byte go too: "hi", two blanks, a
    // zero byte and more text leave "hi".
    TrimWhiteSpace(text);
    package.packageTrigger = text;
    package.trigger = text;
    return 0;
}
