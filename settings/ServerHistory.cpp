#include "settings/ServerHistory.h"

#include <QString>

namespace {

std::size_t CharacterCount(const std::string& utf8) {
    std::size_t n = 0;
    for (const unsigned char c : utf8) {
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
    slots_ = CSettingsStore::ReadServerHistory();
}

void ServerHistory::Write() const {
    CSettingsStore::WriteServerHistory(slots_);
}

void ServerHistory::Add(const std::string& text) {
    // Cutting a longer text would keep a server nobody logged in to.
    if (CharacterCount(text) > kMaxLength) {
        return;
    }
    std::size_t overwritten = kSlots - 1;
    for (std::size_t i = 0; i + 1 < kSlots; ++i) {
        if (SameServer(slots_[i], text)) {
            overwritten = i;
            break;
        }
    }
    for (std::size_t i = overwritten; i > 0; --i) {
        slots_[i] = slots_[i - 1];
    }
    slots_[0] = text;
}

void ServerHistory::Reset(const std::string& fallback) {
    slots_.fill({});
    Add(fallback);
    Write();
}
