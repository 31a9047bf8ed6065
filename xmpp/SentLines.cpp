#include "xmpp/SentLines.h"

#include <algorithm>
#include <cctype>

#include "roster/Jid.h"

namespace {

const std::size_t kWords = 6;
const std::size_t kBytes = 40;

bool Space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string FirstWords(const std::string& text) {
    std::size_t at = 0, begin = std::string::npos, end = 0, words = 0;
    while (words < kWords) {
        while (at < text.size() && Space(text[at])) {
            ++at;
        }
        if (at == text.size()) {
            break;
        }
        begin = std::min(begin, at);
        while (at < text.size() && !Space(text[at])) {
            ++at;
        }
        end = at;
        ++words;
    }
    if (words == 0) {
        return {};
    }
    bool cut = false;
    for (std::size_t rest = end; rest < text.size() && !cut; ++rest) {
        cut = !Space(text[rest]);
    }
    if (end - begin > kBytes) {
        end = begin + kBytes;
        // Not inside a character: continuation bytes are 10xxxxxx.
        while (end > begin && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
        cut = true;
    }
    return text.substr(begin, end - begin) + (cut ? "..." : "");
}

void SentLines::Add(const std::string& id, const std::string& buddy, const std::string& text) {
    if (id.empty()) {
        return;
    }
    if (lines_.insert_or_assign(id, Line{NormalizeJid(buddy), FirstWords(text)}).second) {
        order_.push_back(id);
    }
    while (order_.size() > kLimit) {
        lines_.erase(order_.front());
        order_.pop_front();
    }
}

std::optional<SentLines::Line> SentLines::Find(const std::string& id,
                                               const std::string& buddy) const {
    const auto line = lines_.find(id);
    if (line == lines_.end() || line->second.buddy != NormalizeJid(buddy)) {
        return std::nullopt;
    }
    return line->second;
}
