#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What a statement is, decided once when the program is loaded.
enum class RCodeOp {
    Global,      // GLOBAL:var[:init]
    Local,       // LOCAL:var[:init]
    Set,         // SET:var:value and LET:var:value
    Arith,       // ADD, SUB, MUL, DIV, MOD:var:value
    Go,          // GO:label
    Call,        // CALL:label[:argc]
    Return,      // RETURN
    IfThen,      // IF:a:op:b:THEN
    Else,        // ELSE
    EndIf,       // ENDIF
    IfCall,      // IF:a:op:b:CALL:label[:argc]
    IfBreak,     // IF:a:op:b:BREAK
    IfGo,        // IF:a:op:b:label[:label]
    While,       // WHILE:a:op:b
    Wend,        // WEND
    Repeat,      // REPEAT
    Until,       // UNTIL:a:op:b
    For,         // FOR:var:from:to[:step]
    Next,        // NEXT
    Break,       // BREAK
    Wait,        // WAIT (the playing action) and WAIT:ms
    PlayMwc,     // PLAY:MWCID:n
    PlayAction,  // PLAY:ACTION:name
    StopAction,  // STOP, QUIT
    Exit,        // EXIT
};

// One statement: its words as written and the places it may jump to.
struct RCodeStatement {
    RCodeOp op = RCodeOp::Exit;
    int line = 0;                    // 1-based line of the source
    std::vector<std::string> words;  // words[0] is the statement's name
    int target = -1;                 // a label's, a block partner's or a loop end's index
    int otherTarget = -1;            // IF's else label; NEXT's FOR
};

// An R-CODE program, parsed and checked: statements, labels and the blocks they form.
// Loading checks everything that can be known before the program runs (line lengths,
// statements, words, numbers, labels, blocks); what is left is checked as it runs.
class CRCodeProgram {
  public:
    // A line is at most this many bytes, its comment and line break included.
    static constexpr std::size_t MAX_LINE = 127;
    // The robot's program memory.
    static constexpr std::size_t MAX_SIZE = 512 * 1024;

    // Empty when loaded; otherwise the console's "ERROR: line N: ..." line, and the
    // program is empty.
    std::string Load(std::string_view text);

    const std::vector<RCodeStatement>& statements() const { return statements_; }
    bool empty() const { return statements_.empty(); }

  private:
    std::string ParseLine(std::string_view line, int number);
    std::string ResolveLabels();

    std::vector<RCodeStatement> statements_;
    std::unordered_map<std::string, int> labels_;  // name -> index of the next statement
};

// An R-CODE number: an optional + or -, then decimal digits or 0x, 0o, 0b and digits of
// that base. Values up to 0xFFFFFFFF are taken as their 32 bits.
std::optional<std::int32_t> ParseRCodeNumber(std::string_view word);
// Words that are numbers start with +, - or a digit.
bool IsRCodeNumberWord(std::string_view word);
// Letters, digits and "_".
bool IsRCodeName(std::string_view word);
// "SET: a :1" -> {"SET", "a", "1"}: the words between the colons, without their spaces.
std::vector<std::string> SplitRCodeWords(std::string_view text);
