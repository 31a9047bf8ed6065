#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

class ZipListing;

// A package ZIP's entries as the Memory Stick, which ignores letter case, would hold them
// once extracted: a folder spelt in two letter cases inside the ZIP ("ers-7/" beside
// "ERS-7/") is one folder with the entries of both. A path is found under its exact spelling
// when the ZIP has it, else under the first spelling in name order.
class PackageListing {
  public:
    explicit PackageListing(const ZipListing& listing);

    // The path as the ZIP spells it (for reading the entry), or "" when there is no entry of
    // that path in any letter case. Folders are given with or without a final "/".
    std::string Find(const std::string& path) const;
    bool IsFile(const std::string& path) const;
    // The names in the folder (ending in "/", "" for the root), files and folders, in name
    // order; none for a folder that is not there.
    std::vector<std::string> Names(const std::string& folder) const;

  private:
    void Walk(const ZipListing& listing, const std::string& spelt, const std::string& folded);

    std::map<std::string, std::string> paths_;  // folded path (folders end in "/") -> spelt
    std::set<std::string> exact_;               // every path as spelt, folders ending in "/"
    std::map<std::string, std::vector<std::string>> names_;  // folded folder -> names
};
