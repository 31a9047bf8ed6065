#pragma once

#include <string>

#include "platform/FileUtils.h"

// A ZIP extracted whole into a temporary folder of its own (ExtractToTempFolder), which goes
// again with the object: what reading a package straight from its ZIP is compared with.
class ExtractedZip {
  public:
    explicit ExtractedZip(const std::string& zip) : result_(ExtractToTempFolder(zip, folder_)) {}
    ~ExtractedZip() {
        if (result_ != 1) {
            RemoveTempFolder(folder_);
        }
    }
    ExtractedZip(const ExtractedZip&) = delete;
    ExtractedZip& operator=(const ExtractedZip&) = delete;

    bool ok() const { return result_ == 0; }
    // Ends in "/".
    const std::string& folder() const { return folder_; }

  private:
    std::string folder_;
    int result_;
};
