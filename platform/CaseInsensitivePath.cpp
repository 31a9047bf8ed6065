/*
 * Rebuilds a path component by component, taking the spelling found in the tree where the given
 * one does not exist. The walk sees only the FolderTree interface; DiskTree answers for the file
 * system, so other trees follow the same rules.
 */
#include "platform/CaseInsensitivePath.h"

#include <sys/stat.h>

#include "platform/FilePattern.h"

namespace {

class DiskTree : public FolderTree {
  public:
    bool Exists(const std::string& path) const override {
        struct stat st;
        // lstat does not follow links, so a link with a missing target still counts as existing.
        return lstat(path.c_str(), &st) == 0;
    }
    std::vector<std::string> Names(const std::string& folder) const override {
        return ListFolder(folder.empty() ? "." : folder, "*");
    }
};

// The entry of the folder that matches the name in some letter case, or the name itself.
std::string FindEntry(const FolderTree& tree, const std::string& folder, const std::string& name,
                      bool& found) {
    for (const std::string& entry : tree.Names(folder)) {
        if (SameNameIgnoringCase(entry, name)) {
            found = true;
            return entry;
        }
    }
    found = false;
    return name;
}

}  // namespace

std::string ResolveCaseInsensitive(const std::string& path) {
    return ResolveCaseInsensitive(path, DiskTree());
}

std::string ResolveCaseInsensitive(const std::string& path, const FolderTree& tree) {
    std::string out = !path.empty() && path.front() == '/' ? "/" : "";
    bool resolving = true;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        // Doubled slashes collapse here: "a//b" becomes "a/b".
        if (name.empty()) {
            continue;
        }
        // out is empty or ends in "/", so it serves both as folder and as prefix. With only
        // "OPEN-R" present, "open-r/new/x" becomes "OPEN-R/new/x": "new" is not found, and "x" is
        // then not looked up.
        if (resolving && name != "." && name != ".." && !tree.Exists(out + name)) {
            bool found = false;
            out += FindEntry(tree, out, name, found);
            resolving = found;
        } else {
            out += name;
        }
        out += '/';
    }
    if (!out.empty() && out != "/" && path.back() != '/') {
        out.pop_back();
    }
    return out;
}
