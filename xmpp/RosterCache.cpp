#include "xmpp/RosterCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>

namespace {

const char* const kMagic = "Pawpalio roster 1";

std::string Lower(std::string text) {
    for (char& c : text) {
        // Without the cast to unsigned char, a byte above 127 could reach tolower as a negative
        // number, which is undefined.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Tabs and line breaks separate the file's fields; the server's texts may hold either.
std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            // The backslash needs escaping too: otherwise a name holding a backslash and a "t"
            // would read back as a tab.
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The reverse of Escaped. An escape that Escaped does not write makes the whole text invalid, as
// the file must then be damaged.
std::optional<std::string> Unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the character after the backslash; a text that ends there was cut off.
        if (++i == text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

// Empty fields are kept, so n tabs give n + 1 fields: "a", two tabs and "b" give "a", "" and "b".
// The views point into the line and are valid only as long as its bytes.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string_view::npos;
         start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be the number: "12x" stops at the x, and an empty or too large one
    // sets the error.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The fields come in the order Save writes them: tag, jid, name, group, subscription, ask. Name
// and group may be empty, the jid may not.
std::optional<RosterItem> ReadItem(const std::vector<std::string_view>& f) {
    if (f.size() != 6 || f[0] != "item") {
        return std::nullopt;
    }
    auto jid = Unescaped(f[1]), name = Unescaped(f[2]), group = Unescaped(f[3]);
    auto subscription = Number(f[4]), ask = Number(f[5]);
    if (!jid || jid->empty() || !name || !group || !subscription || *subscription < 0 ||
        *subscription > 3 || !ask || (*ask != 0 && *ask != 1)) {
        return std::nullopt;
    }
    RosterItem item;
    item.jid = *jid;
    item.name = *name;
    item.group = *group;
    item.subscription = *subscription;
    // Fits in a byte because the check above let only 0 and 1 through.
    item.askSubscribe = static_cast<std::uint8_t>(*ask);
    return item;
}

// Whether the user alone can have written what `status` describes (as ssh treats its files):
// it belongs to the user and nobody else may write to it. Anything else could hold buddies
// someone else made up.
bool OwnedByUserAlone(const struct stat& status) {
    return status.st_uid == geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The file's bytes when it is a regular file that the user alone can have written, in a
// folder that the user alone can change.
std::optional<QByteArray> ReadOwnFile(const QString& path) {
    struct stat folder {};
    if (lstat(QFile::encodeName(QFileInfo(path).path()).constData(), &folder) != 0 ||
        !S_ISDIR(folder.st_mode) || !OwnedByUserAlone(folder)) {
        return std::nullopt;
    }
    // Not through a link, and without waiting on a pipe put in the file's place.
    const int fd =
        open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    QFile file;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !OwnedByUserAlone(status) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        return std::nullopt;
    }
    return file.readAll();
}

}  // namespace

std::string RosterCache::FileFor(const std::string& account) {
    // The file name keeps letters, digits and a few signs of the address; every other byte
    // is written as "%" and two hex digits, so that no address can leave the folder.
    std::string name;
    for (unsigned char c : Lower(account)) {
        if (std::isalnum(c) || c == '.' || c == '@' || c == '-' || c == '_') {
            name += static_cast<char>(c);
        } else {
            static const char* const kHex = "0123456789abcdef";
            name += '%';
            // The high half of the byte comes first: "/" is 0x2f and becomes "%2f". A "%" itself
            // becomes "%25", so it cannot be mistaken for an escape.
            name += kHex[c >> 4];
            name += kHex[c & 15];
        }
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return (folder + "/Kennelco/Kennelco Pawpalio/rosters/").toStdString() + name + ".roster";
}

std::optional<CachedRoster> RosterCache::Load(const std::string& account) {
    const std::optional<QByteArray> read = ReadOwnFile(QString::fromStdString(FileFor(account)));
    if (!read) {
        return std::nullopt;
    }
    const QByteArray& bytes = *read;
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    // Magic, account, version, the items, and the count that proves the file is whole.
    if (start != text.size() || lines.size() < 4 || lines[0] != kMagic) {
        return std::nullopt;
    }
    const auto owner = Fields(lines[1]);
    const auto version = Fields(lines[2]);
    const auto end = Fields(lines.back());
    if (owner.size() != 2 || owner[0] != "account" || Unescaped(owner[1]) != Lower(account) ||
        version.size() != 2 || version[0] != "version" || end.size() != 2 || end[0] != "end" ||
        Number(end[1]) != static_cast<int>(lines.size() - 4)) {
        return std::nullopt;
    }
    CachedRoster roster;
    const auto ver = Unescaped(version[1]);
    if (!ver || ver->empty()) {
        return std::nullopt;
    }
    roster.version = *ver;
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
        std::optional<RosterItem> item = ReadItem(Fields(lines[i]));
        if (!item) {
            return std::nullopt;
        }
        roster.items.push_back(std::move(*item));
    }
    return roster;
}

bool RosterCache::Save(const std::string& account, const CachedRoster& roster) {
    const QString path = QString::fromStdString(FileFor(account));
    const QString folder = QFileInfo(path).path();
    // The folder is the user's alone, so the file is never readable by others, not even
    // while it is being written.
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        return false;
    }
    std::string text = std::string(kMagic) + "\naccount\t" + Escaped(Lower(account)) +
                       "\nversion\t" + Escaped(roster.version) + "\n";
    for (const RosterItem& item : roster.items) {
        text += "item\t" + Escaped(item.jid) + "\t" + Escaped(item.name) + "\t" +
                Escaped(item.group) + "\t" + std::to_string(item.subscription) + "\t" +
                std::to_string(item.askSubscribe) + "\n";
    }
    text += "end\t" + std::to_string(roster.items.size()) + "\n";
    // Written aside and renamed over the old file: a crash leaves one or the other, whole.
    // A link in the file's place goes (it would be written through, and never read).
    if (QFileInfo(path).isSymLink()) {
        QFile::remove(path);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size())) {
        return false;
    }
    return file.commit();
}
