/*
 * Shared helpers for the tool's commands: splitting a command's words into options and plain
 * arguments, turning those options into a model bit or a working folder, and writing bytes as
 * printable text and back. ReadCommandLine comes first, since ReadModel and EnterDataFolder look
 * their options up in the CommandLine it fills. EnterDataFolder changes the current folder of the
 * whole process, so relative paths used after it start from there.
 */
#include "tools/pawpalio-stick/StickCommand.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "emoticons/EmoticonStore.h"
#include "platform/InstalledData.h"

std::string Quoted(std::string_view bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xe9 would otherwise be negative and be formatted
        // as ffffffe9 instead of e9.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte > 0x7e) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// `text` is shortened on success alone; after a failure it is as it was, though `bytes` may hold
// the part read so far. From "a\x0a" followed by a space and more, `bytes` gets the letter a and a
// newline, and `text` begins at the space.
bool Unquote(std::string_view& text, std::string& bytes) {
    if (text.empty() || text.front() != '"') {
        return false;
    }
    bytes.clear();
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            text.remove_prefix(i + 1);
            return true;
        }
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (++i == text.size()) {
            return false;
        }
        if (text[i] == '"' || text[i] == '\\') {
            // Both digits must lie inside the text and be hexadecimal before std::stoi sees them,
            // as it throws on a text it cannot convert.
            bytes += text[i];
        } else if (text[i] == 'x' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            bytes += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            // Steps over the first digit and onto the second; the loop's own increment passes that
            // one.
            i += 2;
        } else {
            return false;
        }
    }
    return false;
}

std::string Hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// Options may stand anywhere among the words. The word after a value option is taken whatever it
// looks like, so "--data-dir --yes" gives the value "--yes" and no switch. A repeated option keeps
// its last value.
bool ReadCommandLine(const std::vector<std::string>& arguments,
                     const std::set<std::string>& valueOptions,
                     const std::set<std::string>& switchOptions, CommandLine& line) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (switchOptions.count(word) > 0) {
            line.switches.insert(word);
        } else if (valueOptions.count(word) == 0) {
            line.rest.push_back(word);
        } else if (++i == arguments.size()) {
            std::fprintf(stderr, "%s needs a value\n", word.c_str());
            return false;
        } else {
            line.values[word] = arguments[i];
        }
    }
    return true;
}

bool ReadModel(const CommandLine& line, std::uint32_t& model) {
    model = 0;
    const auto name = line.values.find("--model");
    if (name == line.values.end()) {
        return true;
    }
    for (const EmoticonModel& m : EMOTICON_MODELS) {
        // The model folders end in a slash, so "ers-7" is compared as "ers-7/".
        if (name->second + "/" == m.folder) {
            model = m.bit;
            return true;
        }
    }
    std::fprintf(stderr, "%s: not a model (ers-7, ers-31x, ers-220 or ers-210)\n",
                 name->second.c_str());
    return false;
}

int EnterDataFolder(const CommandLine& line) {
    const auto given = line.values.find("--data-dir");
    std::string folder;
    if (given != line.values.end()) {
        folder = given->second;
    } else if (const auto installed = InstalledDataFolder()) {
        folder = installed->string();
    }
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot be entered\n", folder.c_str());
        return 1;
    }
    return 0;
}

EmoticonStore LoadedStore() {
    EmoticonStore store;
    store.ScanPackages();
    store.LoadCatalogue();
    return store;
}
