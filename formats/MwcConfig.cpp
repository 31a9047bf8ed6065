/*
 * Parses the text by recursive descent with one token of look-ahead, and fills the lists as it
 * goes. Each Expect method checks the current token, takes its value and moves the lexer on, so
 * every parse method starts on its own first token. A mismatch throws SyntaxError out of the whole
 * descent, and ParseMwcText turns it into a message and a result code.
 */
#include "formats/MwcConfig.h"

#include <limits>

#include "formats/ByteIo.h"
#include "formats/MwcLexer.h"
#include "platform/FileUtils.h"

namespace {

// Ends a parse at its first syntax error.
struct SyntaxError {
    std::string text;
};

// Where the grammar puts what it reads, as it reads it.
struct Lists {
    // References to the config's own members: whatever was read before a syntax error is already
    // there when the exception leaves the grammar.
    std::int32_t& declaredEntries;
    std::int32_t& declaredActions;
    std::vector<MwcEntry>& entries;
    std::vector<MwcAction>& actions;
};

class Grammar {
  public:
    Grammar(std::string_view text, Lists lists) : lexer_(text), lists_(lists) {}
    void Run();
    int line() const { return lexer_.line(); }

  private:
    [[noreturn]] void Fail(const std::string& expected) const {
        throw SyntaxError{"Expected " + expected + ", received '" + lexer_.text() + "'"};
    }
    void Expect(MwcToken kind);
    std::int32_t ExpectInteger();
    std::uint32_t ExpectHex();
    std::string ExpectIdentifier();
    void ParseEntry();
    void ParseAction();

    MwcLexer lexer_;
    Lists lists_;
};

void Grammar::Expect(MwcToken kind) {
    if (lexer_.kind() != kind) {
        Fail(MwcTokenName(kind));
    }
    lexer_.Next();
}

std::int32_t Grammar::ExpectInteger() {
    if (lexer_.kind() != MwcToken::Integer) {
        Fail(MwcTokenName(MwcToken::Integer));
    }
    std::int64_t value = 0;
    for (char c : lexer_.text()) {
        value = value * 10 + (c - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the number is:
        // 2147483648 fails at its last digit.
        if (value > std::numeric_limits<std::int32_t>::max()) {
            Fail(MwcTokenName(MwcToken::Integer));
        }
    }
    lexer_.Next();
    return static_cast<std::int32_t>(value);
}

std::uint32_t Grammar::ExpectHex() {
    const std::string& text = lexer_.text();
    // The lexer also gives this kind to "1x10" and to a bare "0x", so the prefix and at least one
    // digit are checked here.
    if (lexer_.kind() != MwcToken::HexNumber || text.size() < 3 || text.compare(0, 2, "0x") != 0) {
        Fail(MwcTokenName(MwcToken::HexNumber));
    }
    std::uint64_t value = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        // Setting bit 0x20 makes letters lower case: 'F' becomes 'f' and gives 15, so "0x1F" is 1
        // * 16 + 15 = 31. Leading zeros add nothing and so never reach the limit.
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            Fail(MwcTokenName(MwcToken::HexNumber));
        }
    }
    lexer_.Next();
    return static_cast<std::uint32_t>(value);
}

std::string Grammar::ExpectIdentifier() {
    // Copied first, because Expect moves the lexer on to the next token.
    std::string text = lexer_.text();
    Expect(MwcToken::Identifier);
    return text;
}

void Grammar::Run() {
    // Loads the first token; the checks below look at a current token and would have none without
    // it.
    lexer_.Next();
    Expect(MwcToken::Hash);
    if (lexer_.kind() != MwcToken::Identifier || lexer_.text() != "MWC") {
        Fail("'MWC'");
    }
    lexer_.Next();
    if (lexer_.kind() != MwcToken::Float || lexer_.text() != "1.0") {
        Fail("'1.0'");
    }
    lexer_.Next();
    lists_.declaredEntries = ExpectInteger();
    lists_.declaredActions = ExpectInteger();
    do {
        ParseEntry();
    } while (lexer_.kind() == MwcToken::Integer);
}

void Grammar::ParseEntry() {
    MwcEntry entry;
    entry.mcid = ExpectInteger();
    entry.actionCount = ExpectInteger();
    // The next token decides, not actionCount: an identifier starts another action, an integer
    // another entry. At least one action is required.
    do {
        ParseAction();
    } while (lexer_.kind() == MwcToken::Identifier);
    // Added after its actions, so a syntax error inside an entry leaves its finished actions in
    // the list without the entry.
    lists_.entries.push_back(entry);
}

void Grammar::ParseAction() {
    MwcAction action;
    action.agent = ExpectIdentifier();
    action.dataName = ExpectIdentifier();
    action.int1 = ExpectInteger();
    action.int2 = ExpectInteger();
    action.hex1 = ExpectHex();
    action.hex2 = ExpectHex();
    action.int3 = ExpectInteger();
    lists_.actions.push_back(std::move(action));
}

}  // namespace

void CMwcConfig::Reset() {
    declaredEntries_ = 0;
    declaredActions_ = 0;
    entries_.clear();
    actions_.clear();
}

int CMwcConfig::ParseMwcFile(const std::string& path, std::string& message) {
    Reset();
    message.clear();
    std::string text;
    if (ReadWholeFileBelow(path, FORMAT_READ_LIMIT, text) != 0) {
        message = MWC_NO_EMOTICON;
        return 3;
    }
    return ParseMwcText(text, message);
}

int CMwcConfig::ParseMwcText(std::string_view text, std::string& message) {
    Reset();
    message.clear();
    // Lives outside the try block so that the handler can still ask it for the line.
    Grammar grammar(text, Lists{declaredEntries_, declaredActions_, entries_, actions_});
    try {
        grammar.Run();
    } catch (const SyntaxError& error) {
        message =
            "Parse error around line " + std::to_string(grammar.line()) + ": " + error.text + ".";
        return 1;
    }
    // Both declared numbers come from ExpectInteger and cannot be negative, so the casts keep
    // their values.
    if (entries_.size() != static_cast<std::size_t>(declaredEntries_) ||
        actions_.size() != static_cast<std::size_t>(declaredActions_)) {
        message = "Warning: Totals do not match number of actions.";
        return 2;
    }
    return 0;
}
