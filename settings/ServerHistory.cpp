/*
 * Keeps five server texts, newest first, in memory and in the settings. Construction reads them;
 * Add changes only the memory, so its caller has to call Write, while Reset and Forget write by
 * themselves. Whole texts are compared without letter case, port included; Forgotten compares host
 * names alone.
 */
#include "settings/ServerHistory.h"

#include <QString>

#include <algorithm>

#include "settings/ServerText.h"

namespace {

std::size_t CharacterCount(const std::string& utf8) {
    std::size_t n = 0;
    for (const unsigned char c : utf8) {
        // Counts every byte except the UTF-8 continuation bytes (binary 10xxxxxx), so a two-byte
        // letter is one character.
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

bool SameServer(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

ServerHistory::ServerHistory() {
    Read();
}

void ServerHistory::Read() {
    slots_ = SettingsStore::ReadServerHistory();
}

void ServerHistory::Write() const {
    SettingsStore::WriteServerHistory(slots_);
}

void ServerHistory::Add(const std::string& text) {
    // Cutting a longer text would keep a server nobody logged in to.
    if (CharacterCount(text) > kMaxLength) {
        return;
    }
    // With A B C D E, adding C finds index 2 and gives C A B D E; adding F keeps index 4 and gives
    // F A B C D. The last slot needs no comparison, as it is overwritten either way.
    std::size_t overwritten = kSlots - 1;
    for (std::size_t i = 0; i + 1 < kSlots; ++i) {
        if (SameServer(slots_[i], text)) {
            overwritten = i;
            break;
        }
    }
    // Runs from the back so that each text is copied before its slot is overwritten.
    for (std::size_t i = overwritten; i > 0; --i) {
        slots_[i] = slots_[i - 1];
    }
    slots_[0] = text;
}

void ServerHistory::Reset(const std::string& fallback) {
    slots_.fill({});
    Add(fallback);
    // Written even when Add refused a fallback that is too long; the stored history is then empty.
    Write();
}

bool ServerHistory::Forget(const std::string& text) {
    const auto found = std::find_if(slots_.begin(), slots_.end(), [&](const std::string& slot) {
        // Without the check for empty slots, an empty text would match an unused slot.
        return !slot.empty() && SameServer(slot, text);
    });
    if (found == slots_.end()) {
        return false;
    }
    std::move(found + 1, slots_.end(), found);
    slots_.back().clear();
    Write();
    return true;
}

std::vector<std::string> ServerHistory::Forgotten(const ServerSlots& before) const {
    const auto names = [](const ServerSlots& named, const std::string& host) {
        return std::any_of(named.begin(), named.end(), [&](const std::string& slot) {
            return !slot.empty() && SameServer(SplitServerText(slot).server, host);
        });
    };
    std::vector<std::string> gone;
    for (const std::string& slot : before) {
        const std::string host = SplitServerText(slot).server;
        // A slot changed from "host:5222" to "HOST" is not gone, because only hosts count. Two old
        // slots of one host with different ports yield it once.
        if (!slot.empty() && !host.empty() && !names(slots_, host) &&
            std::none_of(gone.begin(), gone.end(),
                         [&](const std::string& g) { return SameServer(g, host); })) {
            gone.push_back(host);
        }
    }
    return gone;
}
