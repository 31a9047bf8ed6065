#pragma once

#include <string>
#include <vector>

// What resolving a path asks of a tree of files and folders: whether a path exists under
// its exact name, and the names in a folder in NameLess order. Folders are given with a
// final "/", the tree's root (or the current folder) as "".
class FolderTree {
  public:
    virtual ~FolderTree() = default;
    virtual bool Exists(const std::string& path) const = 0;
    virtual std::vector<std::string> Names(const std::string& folder) const = 0;
};

// Shipped images, user-made packages and Memory Sticks mix letter cases ("open-r/mw/conf"
// beside "OPEN-R/MW/CONF"). Returns the path with every component that does not exist
// under its exact name replaced by an existing entry of the same name in another letter
// case (the first in name order when there are several). Components from the first one
// that exists in no case on are kept as given, so the result also names where a new file
// would go. A final "/" is kept.
std::string ResolveCaseInsensitive(const std::string& path);
// The same over another tree than the file system (a ZIP's listing, say).
std::string ResolveCaseInsensitive(const std::string& path, const FolderTree& tree);
