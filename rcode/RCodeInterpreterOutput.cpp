// The console's output: PRINT, GET and VDUMP, and the files of VSAVE and VLOAD.
#include "rcode/RCodeInterpreter.h"

#include <cstdio>

#include "rcode/RCodeWords.h"

namespace {

// PRINT's format with %d and %x (flags and a width of up to two digits); "%%" is "%".
std::string Format(std::string_view format, const std::vector<std::int32_t>& values) {
    // Values are used up from left to right, and those left over are ignored. "%3d|%x" with 5 and
    // 255 gives "  5|ff".
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::string spec = "%";
        while (j < format.size() &&
               (format[j] == '-' || format[j] == '0' || format[j] == '+' || format[j] == ' ')) {
            spec += format[j++];
        }
        int digits = 0;
        // Stopping at two digits bounds the text a conversion can make. In "%123d" the 3 is then
        // no conversion letter, so the whole is printed as written.
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && digits < 2) {
            spec += format[j++];
            ++digits;
        }
        // Running out of values also ends here. As i still stands on the '%', the characters after
        // it are copied as ordinary text.
        if (j >= format.size() || (format[j] != 'd' && format[j] != 'x' && format[j] != 'X') ||
            next >= values.size()) {
            out += '%';  // not a conversion: as written
            continue;
        }
        const std::int32_t value = values[next++];
        char text[128];  // a width of 99 at most
        if (format[j] == 'd') {
            std::snprintf(text, sizeof text, (spec + "d").c_str(), value);
        } else {
            // %x takes an unsigned argument, so -1 prints as ffffffff.
            std::snprintf(text, sizeof text, (spec + format[j]).c_str(),
                          static_cast<std::uint32_t>(value));
        }
        out += text;
        // Moves to the conversion letter; the loop's own step then passes it.
        i = j;
    }
    return out;
}

// Changes ASCII letters alone, whatever the locale.
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace

bool RCodeInterpreter::ExecuteOutput(const RCodeStatement& statement) {
    switch (statement.op) {
        case RCodeOp::Print: {
            std::vector<std::int32_t> values;
            for (const RCodeOperand& operand : statement.values) {
                values.push_back(Value(operand));
            }
            host_.Print(Format(RCodeStringText(statement.words[1]), values));
            return true;
        }
        case RCodeOp::Get:
        case RCodeOp::Dump:
            // VDUMP puts the name in front, GET prints the bare number.
            host_.Print((statement.op == RCodeOp::Dump ? statement.variable + " = " : "") +
                        std::to_string(VariableValue(statement)));
            return true;
        default:  // VSAVE and VLOAD
            break;
    }
    // The upper-case name is the key in saved_, so names that differ only in case share one saved
    // value. The file name is just told to the host; the value itself is kept in saved_.
    const std::string name = Upper(statement.variable);
    const std::string file = "/OPEN-R/APP/PC/AMS/" + name + ".SAV";
    if (statement.op == RCodeOp::Save) {
        const std::int32_t value = VariableValue(statement);
        saved_[name] = value;
        host_.Tell("VSAVE: " + statement.variable + " = " + std::to_string(value) + " in " + file);
        return true;
    }
    const auto found = saved_.find(name);
    // Loading what was never saved is no error: the host is told and the program goes on.
    if (found == saved_.end()) {
        host_.Tell("VLOAD: no " + file + " yet; " + statement.variable + " keeps its value");
        return true;
    }
    // Goes through Write, so a local of that name comes before a global, and the robot's own
    // readings stay as they are.
    return Write(statement, statement.variable, statement.system, found->second);
}
