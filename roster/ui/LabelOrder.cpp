#include "roster/ui/LabelOrder.h"

#include <QTreeWidgetItem>

#include <algorithm>
#include <string>

namespace {

// Each UTF-16 unit as a case-insensitive comparison of QString sees it: folded, and a low
// surrogate as the folded code point of its pair.
std::u32string Folded(const QString& text) {
    std::u32string folded;
    folded.reserve(static_cast<std::size_t>(text.size()));
    char32_t last = 0;
    for (const QChar unit : text) {
        char32_t code = unit.unicode();
        if (QChar::isLowSurrogate(code) && QChar::isHighSurrogate(last)) {
            code = QChar::surrogateToUcs4(static_cast<char16_t>(last), static_cast<char16_t>(code));
        }
        last = unit.unicode();
        folded += QChar::toCaseFolded(code);
    }
    return folded;
}

struct Keyed {
    std::u32string folded;
    QString text;
    QTreeWidgetItem* entry;
};

}  // namespace

bool LabelLess(const QString& a, const QString& b) {
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
}

void SortByLabel(std::vector<QTreeWidgetItem*>& entries) {
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (QTreeWidgetItem* entry : entries) {
        const QString text = entry->text(0);
        keyed.push_back({Folded(text), text, entry});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int folded = a.folded.compare(b.folded);
        return folded != 0 ? folded < 0 : QString::compare(a.text, b.text, Qt::CaseSensitive) < 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        entries[i] = keyed[i].entry;
    }
}
