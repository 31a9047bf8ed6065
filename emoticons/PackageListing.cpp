/*
 * Indexes a ZIP's entries under case-folded paths, so that lookups ignore letter case yet return
 * the ZIP's own spelling. The constructor walks the tree once and sorts the names; after that the
 * maps are only read.
 */
#include "emoticons/PackageListing.h"

#include <algorithm>

#include "platform/FilePattern.h"
#include "platform/Zip.h"

PackageListing::PackageListing(const ZipListing& listing) {
    Walk(listing, "", "");
    // Two spellings of one folder are walked one after the other, so their merged names need
    // sorting again.
    for (auto& [folder, names] : names_) {
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return NameLess(a, b); });
    }
}

void PackageListing::Walk(const ZipListing& listing, const std::string& spelt,
                          const std::string& folded) {
    // Names come in name order, so the first spelling of a name is the one kept.
    for (const std::string& name : listing.Names(spelt)) {
        const std::string path = spelt + name;
        const bool file = listing.IsFile(path);
        // The final "/" keeps a file and a folder of the same name apart.
        const std::string key = folded + FoldedName(name) + (file ? "" : "/");
        const std::string entry = file ? path : path + "/";
        exact_.insert(entry);
        if (paths_.emplace(key, entry).second) {
            names_[folded].push_back(name);
        }
        if (!file) {
            // Entered even when the key was taken: "ers-7/" and "ERS-7/" share one key, and the
            // entries of both gather under it.
            Walk(listing, entry, key);
        }
    }
}

std::string PackageListing::Find(const std::string& path) const {
    std::string given = path;
    while (!given.empty() && given.back() == '/') {
        given.pop_back();
    }
    // Exact spellings go before folded ones, and a file before a folder.
    for (const std::string& spelt : {given, given + "/"}) {
        if (exact_.count(spelt) != 0) {
            return spelt;
        }
    }
    for (const std::string& key : {FoldedName(given), FoldedName(given) + "/"}) {
        if (const auto found = paths_.find(key); found != paths_.end()) {
            return found->second;
        }
    }
    return {};
}

bool PackageListing::IsFile(const std::string& path) const {
    const std::string found = Find(path);
    return !found.empty() && found.back() != '/';
}

std::vector<std::string> PackageListing::Names(const std::string& folder) const {
    // Unlike Find, this does not supply a missing final "/": without it a folder comes back empty.
    const auto found = names_.find(FoldedName(folder));
    return found == names_.end() ? std::vector<std::string>() : found->second;
}
