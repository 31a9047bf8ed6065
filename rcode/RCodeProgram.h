#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rcode/RCodeActions.h"
#include "rcode/RCodeBody.h"

// What a statement does, decided once when the program is loaded.
enum class RCodeOp {
    // Variables
    Global,  // GLOBAL:var[:init]
    Local,   // LOCAL:var[:init]
    Set,     // SET:var:value (with the special effects of some system variables)
    Let,     // LET:var:value
    Clear,   // CLR:SENSORS
    // Arithmetic and logic
    Arith,        // ADD SUB MUL DIV MOD AND IOR XOR LAND LIOR:var:value
    Unary,        // NOT LNOT:var:value
    StackArith,   // the same words, and EQ NE LT LE GT GE, alone: on the stack
    Random,       // RND:var:from:to
    StackRandom,  // RND:from:to and RND:to push
    // Stack
    Push,    // PUSH:value
    Pop,     // POP[:var]
    Dup,     // DUP
    JumpIf,  // JT:label and JF:label
    // Flow
    Go,            // GO:label
    IfThen,        // IF:a:op:b:THEN
    Else,          // ELSE
    EndIf,         // ENDIF
    IfCall,        // IF:a:op:b:CALL:label[:argc]
    IfBreak,       // IF:a:op:b:BREAK
    IfGo,          // IF:a:op:b:label[:label]
    Switch,        // SWITCH:value
    ContextSet,    // CSET:a:op:b:value
    Case,          // CASE:value|ELSE:statement; the statement follows as one of its own
    For,           // FOR:var:from:to[:step]
    Next,          // NEXT
    While,         // WHILE:a:op:b
    Wend,          // WEND
    Repeat,        // REPEAT
    Until,         // UNTIL:a:op:b
    Do,            // DO[:WHILE|UNTIL:a:op:b]
    Loop,          // LOOP[:WHILE|UNTIL:a:op:b]
    Break,         // BREAK[:n]
    Call,          // CALL:label[:argc]
    Arg,           // ARG:var
    Return,        // RETURN[:value]
    Ret,           // RET:context
    OnCall,        // ONCALL:a:op:b:label[:type:label]
    OnCallCancel,  // ONCALL:-n
    Resume,        // RESUME
    // Actions
    Play,        // PLAY:ACTION|ACTION+|ACTIONX|MWCID:...
    Stop,        // STOP
    Quit,        // QUIT
    WaitAction,  // WAIT, WAIT:0, WAIT:<resource group>
    Sleep,       // WAIT:ms
    Sync,        // SYNC
    None,        // NONE
    // Output
    Print,  // PRINT:format[:v1...v5]
    Get,    // GET:var
    Dump,   // VDUMP:var
    Save,   // VSAVE:var
    Load,   // VLOAD:var
    // Control
    Run,   // RUN
    Exit,  // EXIT
    Halt,  // HALT
    Init,  // INIT[:n[:id]]
};

// A value as written: a number or a named constant, a system variable or a variable.
struct RCodeOperand {
    enum class Kind { Constant, System, Variable };
    Kind kind = Kind::Constant;
    std::int32_t value = 0;
    RCodeSystem system = RCodeSystem::Count;
    std::string name;  // as written
};

enum class RCodeCompare { Eq, Ne, Lt, Le, Gt, Ge, BitAnd, BitOr, BitXor, And, Or };

// One comparison of a condition; the ones after the first join the result so far with AND
// or OR, left to right.
struct RCodeTerm {
    RCodeOperand left;
    RCodeCompare compare = RCodeCompare::Eq;
    RCodeOperand right;
    bool orWithBefore = false;
};

enum class RCodeArith {
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    And,
    Ior,
    Xor,
    Land,
    Lior,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Not,
    LNot
};

enum class RCodePlayKind { Action, UserAction, TypedAction, Mwcid };

// One statement: its words as written and what loading made of them.
struct RCodeStatement {
    RCodeOp op = RCodeOp::None;
    int line = 0;                             // 1-based line of the source
    std::vector<std::string> words;           // words[0] is the statement's name
    std::string variable;                     // the variable it writes or names
    RCodeSystem system = RCodeSystem::Count;  // when that variable is a system variable
    std::vector<RCodeOperand> values;
    std::vector<RCodeTerm> condition;
    RCodeArith arith = RCodeArith::Add;
    // CALL's argument count, BREAK's loops, ONCALL's resume type and cancel count, INIT's
    // number, JT (1) or JF (0), DO's and LOOP's WHILE (1) or UNTIL (2).
    int number = 0;
    bool runStart = false;  // the first CASE or CSET of a run
    bool caseElse = false;  // CASE:ELSE
    RCodePlayKind play = RCodePlayKind::Mwcid;
    const RCodeAction* action = nullptr;  // PLAY:ACTION's
    std::string label;                    // GO's, CALL's, IF's, JT's and ONCALL's label
    std::string otherLabel;               // IF's else label, ONCALL's resume label
    int target = -1;                      // the label's, a block partner's or a loop end's index
    int otherTarget = -1;                 // the else label's; NEXT's and LOOP's opening statement
};

// An R-CODE program, parsed and checked: statements, labels and the blocks they form.
// Loading checks everything that can be known before the program runs (line lengths,
// statements, words, numbers, labels, blocks, the robot's limits); what is left is checked
// as it runs.
class RCodeProgram {
  public:
    // A line is at most this many bytes, its comment and line break included.
    static constexpr std::size_t MAX_LINE = 127;
    // The robot's program memory.
    static constexpr std::size_t MAX_SIZE = 512 * 1024;
    // The robot's statement table and dictionary.
    static constexpr std::size_t MAX_STATEMENTS = 32768;
    static constexpr std::size_t MAX_NAMES = 32768;

    explicit RCodeProgram(RCodeModel model = RCodeModel::Ers7) : model_(model) {}

    // Empty when loaded; otherwise the console's "ERROR: line N: ..." line, and the
    // program is empty.
    std::string Load(std::string_view text);
    // One line typed at the console, as a statement of its own (no labels, no blocks).
    // Empty when it is one; otherwise why not.
    std::string ParseConsoleLine(std::string_view line, RCodeStatement& statement) const;

    const std::vector<RCodeStatement>& statements() const { return statements_; }
    bool empty() const { return statements_.empty(); }
    // How many names (variables and labels) the program holds.
    std::size_t names() const { return names_; }

  private:
    RCodeModel model_;
    std::vector<RCodeStatement> statements_;
    std::unordered_map<std::string, int> labels_;  // name -> index of the next statement
    std::size_t names_ = 0;
};
