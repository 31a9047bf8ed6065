/*
 * Finds tree entries by text in an array of 9901 chains, each searched front to back. Every access
 * by key picks its chain with BucketOf, and SetAt appends only after that search fails, so a key
 * is held once and count_ equals the number of pairs. The map keeps bare pointers and deletes no
 * entry, so a key has to go before its entry is freed.
 */
#include "roster/ui/TreeEntryMap.h"

#include <algorithm>
#include <cstdint>

TreeEntryMap::TreeEntryMap() : buckets_(kBuckets) {}

int TreeEntryMap::BucketOf(std::string_view key) {
    // The same remainder as taking it after every byte, taken after every sixth: below
    // 9901, six more bytes keep the sum within 63 bits.
    std::int64_t h = 0;
    int unreduced = 0;
    for (const char c : key) {
        h = h * 256 + static_cast<signed char>(c);
        if (++unreduced == 6) {
            h %= kBuckets;
            unreduced = 0;
        }
    }
    h %= kBuckets;
    // The remainder takes the sign of h. Bytes C3 A9 count as -61 and -87: h is -15703, the
    // remainder -5802 and the bucket 4099.
    return static_cast<int>(h < 0 ? h + kBuckets : h);
}

QTreeWidgetItem* TreeEntryMap::Lookup(std::string_view key) const {
    for (const auto& [k, entry] : buckets_[BucketOf(key)]) {
        if (k == key) {
            return entry;
        }
    }
    return nullptr;
}

void TreeEntryMap::SetAt(std::string_view key, QTreeWidgetItem* entry) {
    Chain& chain = buckets_[BucketOf(key)];
    for (auto& [k, e] : chain) {
        if (k == key) {
            e = entry;
            return;
        }
    }
    chain.emplace_back(std::string(key), entry);
    ++count_;
}

bool TreeEntryMap::RemoveKey(std::string_view key) {
    Chain& chain = buckets_[BucketOf(key)];
    const auto found = std::find_if(chain.begin(), chain.end(),
                                    [key](const auto& node) { return node.first == key; });
    if (found == chain.end()) {
        return false;
    }
    chain.erase(found);
    --count_;
    return true;
}

void TreeEntryMap::RemoveAll() {
    // The chains are emptied but stay in place, since the other methods index buckets_ without a
    // size check.
    for (Chain& chain : buckets_) {
        chain.clear();
    }
    count_ = 0;
}
