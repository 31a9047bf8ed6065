/*
 * Turns program text into a flat list of statements whose jumps are indices into that same list.
 * Load walks the lines once: ParseLine strips a line and checks its words, then Load pairs block
 * openers with closers on a stack and fills in their targets. Labels may stand below their use, so
 * ResolveLabels fills in those targets after the last line. The first problem ends the load and
 * leaves the program empty. The checking helpers report success as an empty string.
 */
#include "rcode/RCodeProgram.h"

#include <array>

namespace {

// Plain ranges keep the result independent of the locale, and bytes of multi-byte UTF-8 characters
// are refused whether char is signed or not.
bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string LineError(int line, const std::string& text) {
    return "ERROR: line " + std::to_string(line) + ": " + text;
}

constexpr std::array<std::string_view, 13> OPERATORS = {"=",  "==", "<>", "!=", "<",  "<=", ">",
                                                        ">=", "&",  "|",  "^",  "&&", "||"};

bool IsOperator(std::string_view word) {
    for (std::string_view op : OPERATORS) {
        if (word == op) {
            return true;
        }
    }
    return false;
}

// One row of the table ShapeStatement searches by name. Several names may share an op, as ADD and
// SUB do, and then words[0] alone tells them apart.
struct Shape {
    std::string_view name;
    RCodeOp op;
    std::size_t minWords;  // the name included
    std::size_t maxWords;
};

// Every statement but IF and PLAY, whose forms depend on their words.
constexpr std::array<Shape, 22> SHAPES = {{
    {"GLOBAL", RCodeOp::Global, 2, 3}, {"LOCAL", RCodeOp::Local, 2, 3},
    {"SET", RCodeOp::Set, 3, 3},       {"LET", RCodeOp::Set, 3, 3},
    {"ADD", RCodeOp::Arith, 3, 3},     {"SUB", RCodeOp::Arith, 3, 3},
    {"MUL", RCodeOp::Arith, 3, 3},     {"DIV", RCodeOp::Arith, 3, 3},
    {"MOD", RCodeOp::Arith, 3, 3},     {"GO", RCodeOp::Go, 2, 2},
    {"CALL", RCodeOp::Call, 2, 3},     {"RETURN", RCodeOp::Return, 1, 1},
    {"ELSE", RCodeOp::Else, 1, 1},     {"ENDIF", RCodeOp::EndIf, 1, 1},
    {"WHILE", RCodeOp::While, 4, 4},   {"WEND", RCodeOp::Wend, 1, 1},
    {"REPEAT", RCodeOp::Repeat, 1, 1}, {"UNTIL", RCodeOp::Until, 4, 4},
    {"FOR", RCodeOp::For, 4, 5},       {"NEXT", RCodeOp::Next, 1, 1},
    {"BREAK", RCodeOp::Break, 1, 1},   {"WAIT", RCodeOp::Wait, 1, 2},
}};

// The words after the name that name a variable, a value or a label, by statement
// (CALL's value is the argument count).
struct WordKinds {
    // A string such as "13" is a set of word positions, one digit each, so a position above 9
    // could not be expressed; the longest shape, FOR, reaches 4.
    std::string variable;  // positions as digits
    std::string values;
    std::string labels;
};

// A listed position may be absent from the statement: FOR lists 4 although its step is optional,
// because ShapeStatement walks just the words present. WHILE and UNTIL leave 2 unlisted, which
// makes ShapeStatement test that word as an operator.
WordKinds KindsOf(RCodeOp op) {
    switch (op) {
        case RCodeOp::Global:
        case RCodeOp::Local:
            return {"1", "2", ""};
        case RCodeOp::Set:
        case RCodeOp::Arith:
            return {"1", "2", ""};
        case RCodeOp::Go:
            return {"", "", "1"};
        case RCodeOp::Call:
            return {"", "2", "1"};
        case RCodeOp::Wait:
            return {"", "1", ""};
        case RCodeOp::While:
        case RCodeOp::Until:
            return {"", "13", ""};
        case RCodeOp::For:
            return {"1", "234", ""};
        default:
            return {};
    }
}

// The first character decides how a word is read: "12ab" is a bad number, not a variable name.
// Whether a named variable exists is not checked here.
std::string CheckValue(std::string_view word) {
    if (IsRCodeNumberWord(word)) {
        return ParseRCodeNumber(word) ? std::string() : "bad number " + std::string(word);
    }
    return IsRCodeName(word) ? std::string() : "bad word " + std::string(word);
}

// A word that starts with a digit is refused even though IsRCodeName accepts it, since CheckValue
// would read it as a number. `what` goes into the message, as in "bad variable 5x".
std::string CheckName(std::string_view word, const char* what) {
    if (IsRCodeName(word) && !IsRCodeNumberWord(word)) {
        return {};
    }
    return std::string("bad ") + what + " " + std::string(word);
}

// IF:a:op:b:... in its four forms.
std::string ShapeIf(RCodeStatement& statement) {
    const auto& w = statement.words;
    if (w.size() < 5) {
        return "IF needs a condition and what to do";
    }
    if (!IsOperator(w[2])) {
        return "unknown operator " + w[2];
    }
    for (std::size_t i : {1u, 3u}) {
        if (std::string problem = CheckValue(w[i]); !problem.empty()) {
            return problem;
        }
    }
    // The keywords count just with the word totals tested here; otherwise the words are taken as
    // labels. IF:a:=:1:THEN has five words and opens a block, while IF:a:=:1:THEN:B has six and
    // becomes a jump to the labels THEN and B.
    if (w[4] == "THEN" && w.size() == 5) {
        statement.op = RCodeOp::IfThen;
    } else if (w[4] == "BREAK" && w.size() == 5) {
        statement.op = RCodeOp::IfBreak;
    } else if (w[4] == "CALL" && (w.size() == 6 || w.size() == 7)) {
        statement.op = RCodeOp::IfCall;
        if (std::string problem = CheckName(w[5], "label"); !problem.empty()) {
            return problem;
        }
        if (w.size() == 7) {
            return CheckValue(w[6]);
        }
    } else if (w.size() == 5 || w.size() == 6) {
        statement.op = RCodeOp::IfGo;
        for (std::size_t i = 4; i < w.size(); ++i) {
            if (std::string problem = CheckName(w[i], "label"); !problem.empty()) {
                return problem;
            }
        }
    } else {
        return "IF has " + std::to_string(w.size()) + " words";
    }
    return {};
}

std::string ShapePlay(RCodeStatement& statement) {
    const auto& w = statement.words;
    if (w.size() != 3) {
        return "PLAY needs MWCID:n or ACTION:name";
    }
    if (w[1] == "MWCID") {
        statement.op = RCodeOp::PlayMwc;
        return CheckValue(w[2]);
    }
    if (w[1] == "ACTION") {
        statement.op = RCodeOp::PlayAction;
        return CheckName(w[2], "action name");
    }
    return "PLAY cannot play " + w[1];
}

// Sets the op and returns any problem without a line number, which ParseLine adds. words[0] can be
// read at once because SplitRCodeWords returns at least one word. Names are compared exactly, so
// "set" is an unknown statement.
std::string ShapeStatement(RCodeStatement& statement) {
    const std::string& name = statement.words[0];
    if (name == "IF") {
        return ShapeIf(statement);
    }
    if (name == "PLAY") {
        return ShapePlay(statement);
    }
    if (name == "STOP" || name == "QUIT" || name == "EXIT") {
        statement.op = name == "EXIT" ? RCodeOp::Exit : RCodeOp::StopAction;
        return statement.words.size() == 1 ? std::string() : name + " takes no words";
    }
    for (const Shape& shape : SHAPES) {
        if (name != shape.name) {
            continue;
        }
        statement.op = shape.op;
        const std::size_t count = statement.words.size();
        if (count < shape.minWords || count > shape.maxWords) {
            const std::size_t least = shape.minWords - 1;
            const std::size_t most = shape.maxWords - 1;
            return name + " takes " + std::to_string(least) +
                   (most == least ? "" : " or " + std::to_string(most)) + " words after it, not " +
                   std::to_string(count - 1);
        }
        const WordKinds kinds = KindsOf(shape.op);
        for (std::size_t i = 1; i < count; ++i) {
            const char position = static_cast<char>('0' + i);
            std::string problem;
            if (kinds.variable.find(position) != std::string::npos) {
                problem = CheckName(statement.words[i], "variable");
            } else if (kinds.labels.find(position) != std::string::npos) {
                problem = CheckName(statement.words[i], "label");
            } else if (kinds.values.find(position) != std::string::npos) {
                problem = CheckValue(statement.words[i]);
            } else if (statement.op == RCodeOp::While || statement.op == RCodeOp::Until) {
                problem =
                    IsOperator(statement.words[i]) ? "" : "unknown operator " + statement.words[i];
            }
            if (!problem.empty()) {
                return problem;
            }
        }
        return {};
    }
    return "unknown statement " + name;
}

// An open block while the program is read.
struct Block {
    RCodeOp op;
    // An index, because statements_ grows while the block is open and a pointer into it could
    // dangle.
    int index;                // the opening statement
    int elseIndex = -1;       // IF ... THEN only
    std::vector<int> breaks;  // loops only: BREAKs that jump past the end
};

bool IsLoop(RCodeOp op) {
    return op == RCodeOp::While || op == RCodeOp::Repeat || op == RCodeOp::For;
}

const char* Closer(RCodeOp op) {
    switch (op) {
        case RCodeOp::While:
            return "WEND";
        case RCodeOp::Repeat:
            return "UNTIL";
        case RCodeOp::For:
            return "NEXT";
        default:
            return "ENDIF";
    }
}

}  // namespace

// Empty words are kept: "SET::1" gives {"SET", "", "1"}, and a final colon adds one more empty
// word. The word count thus reflects what was written, and the checks on the single words refuse
// the empty one.
std::vector<std::string> SplitRCodeWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        std::string_view word = text.substr(start, colon - start);
        while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) {
            word.remove_suffix(1);
        }
        while (!word.empty() && (word.front() == ' ' || word.front() == '\t')) {
            word.remove_prefix(1);
        }
        words.emplace_back(word);
        if (colon == std::string_view::npos) {
            return words;
        }
        start = colon + 1;
    }
}

bool IsRCodeNumberWord(std::string_view word) {
    return !word.empty() &&
           (word[0] == '+' || word[0] == '-' || (word[0] >= '0' && word[0] <= '9'));
}

bool IsRCodeName(std::string_view word) {
    if (word.empty()) {
        return false;
    }
    for (char c : word) {
        if (!IsAsciiAlnum(c) && c != '_') {
            return false;
        }
    }
    return true;
}

// Gives nothing for a lone sign, a digit outside the base or a magnitude above 0xFFFFFFFF. The
// upper half of that range turns negative: 4294967295 gives -1.
std::optional<std::int32_t> ParseRCodeNumber(std::string_view word) {
    bool negative = false;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        negative = word[0] == '-';
        word.remove_prefix(1);
    }
    int base = 10;
    // A prefix needs a digit after it: "0x" alone stays decimal and fails on the x. A leading zero
    // by itself does not change the base, so "010" is 10.
    if (word.size() > 2 && word[0] == '0') {
        const char prefix = word[1];
        base = prefix == 'x' || prefix == 'X'   ? 16
               : prefix == 'o' || prefix == 'O' ? 8
               : prefix == 'b' || prefix == 'B' ? 2
                                                : 10;
        if (base != 10) {
            word.remove_prefix(2);
        }
    }
    if (word.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : word) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : 99;
        if (digit >= base) {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Tested after each digit, so value is at most 0xFFFFFFFF before the next multiplication
        // and the 64-bit arithmetic cannot overflow.
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    // The subtraction wraps in 64 bits and the cast keeps the low 32: "-5" becomes 0xFFFFFFFB,
    // which reads as -5.
    const auto bits = static_cast<std::uint32_t>(negative ? 0u - value : value);
    return static_cast<std::int32_t>(bits);
}

// A target can equal the number of statements, when a label or a block's end comes last, so code
// that follows targets must take that index as the end of the program.
std::string CRCodeProgram::Load(std::string_view text) {
    statements_.clear();
    labels_.clear();
    if (text.size() > MAX_SIZE) {
        return "ERROR: the program has " + std::to_string(text.size()) +
               " bytes; the robot holds " + std::to_string(MAX_SIZE);
    }
    std::vector<Block> blocks;
    std::string problem;
    int number = 0;
    std::size_t start = 0;
    while (problem.empty() && start < text.size()) {
        ++number;
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        // The count includes the line break, so a line that ends in one may hold 126 other bytes.
        // The message spells out the number and must change with MAX_LINE.
        if (next - start > MAX_LINE) {
            problem = LineError(number, "the line is longer than 127 bytes");
            break;
        }
        std::string_view line =
            text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
        start = next;
        const std::size_t before = statements_.size();
        problem = ParseLine(line, number);
        // Blank lines, comments and labels add no statement, so there is nothing to pair; after a
        // problem the loop condition ends the reading.
        if (!problem.empty() || statements_.size() == before) {
            continue;
        }
        const int index = static_cast<int>(before);
        RCodeStatement& statement = statements_.back();
        switch (statement.op) {
            case RCodeOp::IfThen:
            case RCodeOp::While:
            case RCodeOp::Repeat:
            case RCodeOp::For:
                blocks.push_back({statement.op, index, -1, {}});
                break;
            case RCodeOp::Else:
                if (blocks.empty() || blocks.back().op != RCodeOp::IfThen ||
                    blocks.back().elseIndex >= 0) {
                    problem = LineError(number, "ELSE without IF ... THEN");
                } else {
                    blocks.back().elseIndex = index;
                    // A false condition lands behind the ELSE, and the ELSE itself is pointed past
                    // the ENDIF once that is read. With IF at 0, ELSE at 2 and ENDIF at 4, IF gets
                    // 3 and ELSE gets 5.
                    statements_[blocks.back().index].target = index + 1;
                }
                break;
            case RCodeOp::EndIf:
            case RCodeOp::Wend:
            case RCodeOp::Until:
            case RCodeOp::Next: {
                const RCodeOp opener = statement.op == RCodeOp::EndIf   ? RCodeOp::IfThen
                                       : statement.op == RCodeOp::Wend  ? RCodeOp::While
                                       : statement.op == RCodeOp::Until ? RCodeOp::Repeat
                                                                        : RCodeOp::For;
                // The innermost block must close first, so crossed blocks such as WHILE, IF ...
                // THEN, WEND fail here.
                if (blocks.empty() || blocks.back().op != opener) {
                    problem =
                        LineError(number, statement.words[0] + " without its opening statement");
                    break;
                }
                const Block block = blocks.back();
                blocks.pop_back();
                RCodeStatement& open = statements_[block.index];
                if (opener == RCodeOp::IfThen) {
                    if (block.elseIndex >= 0) {
                        statements_[block.elseIndex].target = index + 1;
                    } else {
                        open.target = index + 1;
                    }
                    break;
                }
                // With the opener at 0 and the closer at 2, the opener gets 3. WEND gets 0, the
                // WHILE itself, while UNTIL and NEXT get 1, the first statement after their
                // opener.
                open.target = index + 1;  // past the loop
                // WEND and UNTIL go back to the condition, NEXT to the body.
                statement.target = opener == RCodeOp::While ? block.index : block.index + 1;
                statement.otherTarget = block.index;
                for (int at : block.breaks) {
                    statements_[at].target = index + 1;
                }
                break;
            }
            case RCodeOp::Break:
            case RCodeOp::IfBreak: {
                Block* loop = nullptr;
                // Walks outwards over IF ... THEN blocks to the innermost loop. The BREAK is noted
                // there because its target, the index after the closer, is not known yet.
                for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
                    if (IsLoop(it->op)) {
                        loop = &*it;
                        break;
                    }
                }
                if (loop == nullptr) {
                    problem = LineError(number, "BREAK outside a loop");
                } else {
                    loop->breaks.push_back(index);
                }
                break;
            }
            default:
                break;
        }
    }
    if (problem.empty() && !blocks.empty()) {
        const RCodeStatement& open = statements_[blocks.back().index];
        problem = LineError(open.line, open.words[0] + " without " + Closer(blocks.back().op));
    }
    if (problem.empty()) {
        problem = ResolveLabels();
    }
    // Lines before the problem were already stored, so they are dropped again.
    if (!problem.empty()) {
        statements_.clear();
        labels_.clear();
    }
    return problem;
}

// Stores at most one label or one statement. The result is empty for skipped lines too, so Load
// looks at whether statements_ grew.
std::string CRCodeProgram::ParseLine(std::string_view line, int number) {
    if (const std::size_t comment = line.find("//"); comment != std::string_view::npos) {
        line = line.substr(0, comment);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (line.empty()) {
        return {};
    }
    if (line.front() == ':') {
        const std::string name(line.substr(1));
        if (!IsRCodeName(name)) {
            return LineError(number, "bad label " + name);
        }
        // A label maps to the index the next statement will get, so several labels can mark one
        // place. emplace refuses a name that is taken, which is how a second definition is
        // noticed.
        if (!labels_.emplace(name, static_cast<int>(statements_.size())).second) {
            return LineError(number, "label " + name + " is defined twice");
        }
        return {};
    }
    if (!IsAsciiAlnum(line.front())) {
        return {};  // a comment line
    }
    RCodeStatement statement;
    statement.line = number;
    statement.words = SplitRCodeWords(line);
    if (std::string problem = ShapeStatement(statement); !problem.empty()) {
        return LineError(number, problem);
    }
    statements_.push_back(std::move(statement));
    return {};
}

// The position of the label is fixed by the form: word 1 in GO and CALL, word 4 in an IF that
// jumps, word 5 in IF ... CALL, where word 4 is CALL itself.
std::string CRCodeProgram::ResolveLabels() {
    for (RCodeStatement& statement : statements_) {
        auto resolve = [&](std::size_t word, int& into) -> std::string {
            const auto found = labels_.find(statement.words[word]);
            if (found == labels_.end()) {
                return LineError(statement.line, "unknown label " + statement.words[word]);
            }
            into = found->second;
            return {};
        };
        std::string problem;
        switch (statement.op) {
            case RCodeOp::Go:
            case RCodeOp::Call:
                problem = resolve(1, statement.target);
                break;
            case RCodeOp::IfCall:
                problem = resolve(5, statement.target);
                break;
            case RCodeOp::IfGo:
                problem = resolve(4, statement.target);
                // With five words there is no second label, and otherTarget stays -1 to say so.
                if (problem.empty() && statement.words.size() == 6) {
                    problem = resolve(5, statement.otherTarget);
                }
                break;
            default:
                break;
        }
        if (!problem.empty()) {
            return problem;
        }
    }
    return {};
}
