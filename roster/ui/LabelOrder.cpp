#include "roster/ui/LabelOrder.h"

#include <QTreeWidgetItem>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>

namespace {

// Appends each UTF-16 unit as a case-insensitive comparison of QString sees it (folded,
// and a low surrogate as the folded code point of its pair), in three big-endian bytes:
// compared byte by byte, the texts compare as their code values do. Returns the end.
char* AppendFolded(const QString& text, char* folded) {
    char32_t last = 0;
    for (const QChar unit : text) {
        char32_t code = unit.unicode();
        if (code < 0x80) {
            code = code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code;
        } else {
            if (QChar::isLowSurrogate(code) && QChar::isHighSurrogate(last)) {
                code = QChar::surrogateToUcs4(static_cast<char16_t>(last),
                                              static_cast<char16_t>(code));
            }
            code = QChar::toCaseFolded(code);
        }
        *folded++ = static_cast<char>(code >> 16);
        *folded++ = static_cast<char>((code >> 8) & 0xFF);
        *folded++ = static_cast<char>(code & 0xFF);
        last = unit.unicode();
    }
    return folded;
}

}  // namespace

bool LabelLess(const QString& a, const QString& b) {
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
}

void SortByLabel(std::vector<QTreeWidgetItem*>& entries) {
    const std::size_t count = entries.size();
    std::vector<QString> texts;
    texts.reserve(count);
    std::size_t length = 0;
    for (QTreeWidgetItem* entry : entries) {
        texts.push_back(entry->text(0));
        length += static_cast<std::size_t>(texts.back().size());
    }
    // Every folded text in one buffer: its start in the buffer and its end.
    std::string folded(3 * length, '\0');
    std::vector<std::size_t> ends(count);
    char* end = folded.data();
    for (std::size_t i = 0; i < count; ++i) {
        end = AppendFolded(texts[i], end);
        ends[i] = static_cast<std::size_t>(end - folded.data());
    }
    const auto key = [&](std::uint32_t i) {
        const std::size_t start = i == 0 ? 0 : ends[i - 1];
        return std::string_view(folded.data() + start, ends[i] - start);
    };
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int compared = key(a).compare(key(b));
        return compared != 0 ? compared < 0
                             : QString::compare(texts[a], texts[b], Qt::CaseSensitive) < 0;
    });
    std::vector<QTreeWidgetItem*> sorted(count);
    for (std::size_t i = 0; i < count; ++i) {
        sorted[i] = entries[order[i]];
    }
    entries = std::move(sorted);
}
