#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QTreeWidgetItem;

// Text -> tree entry, a hash table of a fixed number of chained buckets. A text's bucket
// takes its bytes as signed 8-bit numbers: h = (h * 256 + byte) mod 9901 from h = 0, kept
// in 0..9900 so that bytes of 0x80 and above cannot give a negative bucket. Keys compare
// exactly, byte for byte.
class TreeEntryMap {
  public:
    static constexpr int kBuckets = 9901;

    TreeEntryMap();

    // The entry of key; nullptr when the key is not there.
    QTreeWidgetItem* Lookup(std::string_view key) const;
    void SetAt(std::string_view key, QTreeWidgetItem* entry);
    bool RemoveKey(std::string_view key);
    void RemoveAll();
    std::size_t GetCount() const { return count_; }

  private:
    static int BucketOf(std::string_view key);

    using Chain = std::vector<std::pair<std::string, QTreeWidgetItem*>>;
    std::vector<Chain> buckets_;
    std::size_t count_ = 0;
};
