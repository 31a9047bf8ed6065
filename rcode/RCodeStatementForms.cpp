// Reading one statement: the forms of the ERS-7's statements, the words each takes, IF's and
// PLAY's and PRINT's own forms, and the R-CODE 1.x statements the ERS-7 does not know.
#include "rcode/RCodeStatementForms.h"

#include <array>
#include <optional>
#include <set>
#include <utility>

#include "rcode/RCodeWords.h"

namespace {

// A word of the language and what it stands for.
template <typename Meaning>
struct NamedWord {
    // An entry is found only by its exact, case-sensitive spelling. The views point at string
    // literals, so the tables own no text and need no cleanup.
    std::string_view word;
    Meaning meaning;
};

// Scans from the front and returns the first match. Whole words are compared, so "<" never catches
// "<=" whichever comes first in the table. A word that is not listed gives nullopt, which callers
// use as a plain "is it one of these" test.
template <typename Meaning, std::size_t N>
std::optional<Meaning> FindWord(const std::array<NamedWord<Meaning>, N>& words,
                                std::string_view word) {
    for (const NamedWord<Meaning>& named : words) {
        if (named.word == word) {
            return named.meaning;
        }
    }
    return std::nullopt;
}

// Two spellings may share a meaning: "=" and "==" both give Eq, "<>" and "!=" both give Ne. The
// array size is written out, so a new row needs a new count.
constexpr std::array<NamedWord<RCodeCompare>, 13> OPERATORS = {{
    {"=", RCodeCompare::Eq},
    {"==", RCodeCompare::Eq},
    {"<>", RCodeCompare::Ne},
    {"!=", RCodeCompare::Ne},
    {"<", RCodeCompare::Lt},
    {"<=", RCodeCompare::Le},
    {">", RCodeCompare::Gt},
    {">=", RCodeCompare::Ge},
    {"&", RCodeCompare::BitAnd},
    {"|", RCodeCompare::BitOr},
    {"^", RCodeCompare::BitXor},
    {"&&", RCodeCompare::And},
    {"||", RCodeCompare::Or},
}};

// ShapeIf also uses this to tell whether IF's first word is an operator, not only to translate
// one.
std::optional<RCodeCompare> FindOperator(std::string_view word) {
    return FindWord(OPERATORS, word);
}

// One table serves both ways of writing arithmetic. ADD:x:1 and a bare ADD both yield Add here;
// the matching row of FORMS decides whether the operation works on a variable or on the stack.
constexpr std::array<NamedWord<RCodeArith>, 18> ARITH_WORDS = {{
    {"ADD", RCodeArith::Add},
    {"SUB", RCodeArith::Sub},
    {"MUL", RCodeArith::Mul},
    {"DIV", RCodeArith::Div},
    {"MOD", RCodeArith::Mod},
    {"AND", RCodeArith::And},
    {"IOR", RCodeArith::Ior},
    {"XOR", RCodeArith::Xor},
    {"LAND", RCodeArith::Land},
    {"LIOR", RCodeArith::Lior},
    {"EQ", RCodeArith::Eq},
    {"NE", RCodeArith::Ne},
    {"LT", RCodeArith::Lt},
    {"LE", RCodeArith::Le},
    {"GT", RCodeArith::Gt},
    {"GE", RCodeArith::Ge},
    {"NOT", RCodeArith::Not},
    {"LNOT", RCodeArith::LNot},
}};

// The forms of a statement, by the words after its name, one letter each: v a variable,
// x a value, l a label, o an operator, c a constant, k WHILE or UNTIL, w any word.
struct Form {
    // A name may have several rows, but each must have a different number of words, because
    // ShapeByForm picks the row by count alone. IF, PLAY and PRINT have no row, as they have
    // shapers of their own.
    std::string_view name;
    // The letter at index i describes words[i + 1], and the string's length is the number of words
    // the form takes. An "o" must stand between two "x", because the operator's step takes both
    // neighbours into the condition.
    std::string_view kinds;
    RCodeOp op;
};

constexpr std::array<Form, 90> FORMS = {{
    {"GLOBAL", "v", RCodeOp::Global},
    {"GLOBAL", "vx", RCodeOp::Global},
    {"LOCAL", "v", RCodeOp::Local},
    {"LOCAL", "vx", RCodeOp::Local},
    {"SET", "vx", RCodeOp::Set},
    {"LET", "vx", RCodeOp::Let},
    {"CLR", "w", RCodeOp::Clear},
    {"ADD", "vx", RCodeOp::Arith},
    {"ADD", "", RCodeOp::StackArith},
    {"SUB", "vx", RCodeOp::Arith},
    {"SUB", "", RCodeOp::StackArith},
    {"MUL", "vx", RCodeOp::Arith},
    {"MUL", "", RCodeOp::StackArith},
    {"DIV", "vx", RCodeOp::Arith},
    {"DIV", "", RCodeOp::StackArith},
    {"MOD", "vx", RCodeOp::Arith},
    {"MOD", "", RCodeOp::StackArith},
    {"AND", "vx", RCodeOp::Arith},
    {"AND", "", RCodeOp::StackArith},
    {"IOR", "vx", RCodeOp::Arith},
    {"IOR", "", RCodeOp::StackArith},
    {"XOR", "vx", RCodeOp::Arith},
    {"XOR", "", RCodeOp::StackArith},
    {"LAND", "vx", RCodeOp::Arith},
    {"LAND", "", RCodeOp::StackArith},
    {"LIOR", "vx", RCodeOp::Arith},
    {"LIOR", "", RCodeOp::StackArith},
    {"NOT", "vx", RCodeOp::Unary},
    {"NOT", "", RCodeOp::StackArith},
    {"LNOT", "vx", RCodeOp::Unary},
    {"LNOT", "", RCodeOp::StackArith},
    {"EQ", "", RCodeOp::StackArith},
    {"NE", "", RCodeOp::StackArith},
    {"LT", "", RCodeOp::StackArith},
    {"LE", "", RCodeOp::StackArith},
    {"GT", "", RCodeOp::StackArith},
    {"GE", "", RCodeOp::StackArith},
    {"RND", "vxx", RCodeOp::Random},
    {"RND", "xx", RCodeOp::StackRandom},
    {"RND", "x", RCodeOp::StackRandom},
    {"PUSH", "x", RCodeOp::Push},
    {"POP", "", RCodeOp::Pop},
    {"POP", "v", RCodeOp::Pop},
    {"DUP", "", RCodeOp::Dup},
    {"JT", "l", RCodeOp::JumpIf},
    {"JF", "l", RCodeOp::JumpIf},
    {"GO", "l", RCodeOp::Go},
    {"ELSE", "", RCodeOp::Else},
    {"ENDIF", "", RCodeOp::EndIf},
    {"SWITCH", "x", RCodeOp::Switch},
    {"CSET", "xoxx", RCodeOp::ContextSet},
    {"FOR", "vxx", RCodeOp::For},
    {"FOR", "vxxx", RCodeOp::For},
    {"NEXT", "", RCodeOp::Next},
    {"WHILE", "xox", RCodeOp::While},
    {"WEND", "", RCodeOp::Wend},
    {"REPEAT", "", RCodeOp::Repeat},
    {"UNTIL", "xox", RCodeOp::Until},
    {"DO", "", RCodeOp::Do},
    {"DO", "kxox", RCodeOp::Do},
    {"LOOP", "", RCodeOp::Loop},
    {"LOOP", "kxox", RCodeOp::Loop},
    {"BREAK", "", RCodeOp::Break},
    {"BREAK", "c", RCodeOp::Break},
    {"CALL", "l", RCodeOp::Call},
    {"CALL", "lc", RCodeOp::Call},
    {"ARG", "v", RCodeOp::Arg},
    {"RETURN", "", RCodeOp::Return},
    {"RETURN", "x", RCodeOp::Return},
    {"RET", "x", RCodeOp::Ret},
    {"ONCALL", "xoxl", RCodeOp::OnCall},
    {"ONCALL", "xoxlcl", RCodeOp::OnCall},
    {"ONCALL", "c", RCodeOp::OnCallCancel},
    {"RESUME", "", RCodeOp::Resume},
    {"STOP", "", RCodeOp::Stop},
    {"QUIT", "", RCodeOp::Quit},
    {"WAIT", "", RCodeOp::WaitAction},
    {"WAIT", "x", RCodeOp::Sleep},
    {"SYNC", "", RCodeOp::Sync},
    {"NONE", "", RCodeOp::None},
    {"GET", "v", RCodeOp::Get},
    {"VDUMP", "v", RCodeOp::Dump},
    {"VSAVE", "v", RCodeOp::Save},
    {"VLOAD", "v", RCodeOp::Load},
    {"RUN", "", RCodeOp::Run},
    {"EXIT", "", RCodeOp::Exit},
    {"HALT", "", RCodeOp::Halt},
    {"INIT", "", RCodeOp::Init},
    {"INIT", "c", RCodeOp::Init},
    {"INIT", "cx", RCodeOp::Init},
}};

// Statements and forms of R-CODE 1.x that the ERS-7 does not know.
constexpr std::array<std::string_view, 9> OLD_STATEMENTS = {
    "POSE", "MOVE", "DEF", "SET_MOVE", "SET_POSE", "REC", "LOAD_POSE", "SAVE_POSE", "LIMITTER"};
// Tested as the second word of STOP, QUIT, WAIT and PLAY, so that old code gets an explanation
// instead of a general complaint.
constexpr std::array<std::string_view, 9> OLD_REGIONS = {"AIBO", "HEAD",  "LEGS",  "TAIL", "HLT",
                                                         "ESC",  "SOUND", "LIGHT", "APK"};

// Exact comparison, as in FindWord, for lists that carry no meaning beside the word.
template <typename List>
bool Holds(const List& list, std::string_view word) {
    for (std::string_view entry : list) {
        if (entry == word) {
            return true;
        }
    }
    return false;
}

std::string OldForm(const std::string& what) {
    return what + " is R-CODE 1.x (ERS-110/111); the ERS-7 does not know it";
}

// Counts "%d" and "%x" (with flags and a width) in a PRINT format.
int Conversions(std::string_view format) {
    // Traced examples: "%-05d" counts one, since the flags and width are skipped before the d;
    // "%%d" counts none; a lone "%" at the end counts none, because j stops at the format's size.
    int count = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        std::size_t j = i + 1;
        // Flags and width digits are accepted in any mix and order. The bound is tested first so
        // that a format ending in "%05" is not read past its end.
        while (j < format.size() && (format[j] == '-' || format[j] == '0' || format[j] == '+' ||
                                     format[j] == ' ' || (format[j] >= '1' && format[j] <= '9'))) {
            ++j;
        }
        if (j < format.size() && (format[j] == 'd' || format[j] == 'x' || format[j] == 'X')) {
            ++count;
        }
        // When the scan ended on a second '%', jump onto it so that the loop's increment steps
        // past it. Otherwise the second '%' of "%%d" would start a conversion and be counted with
        // the d.
        i = j < format.size() && format[j] == '%' ? j : i;
    }
    return count;
}

// Reads the words of one statement into what it does.
class StatementShaper {
  public:
    // Keeps references only: w_ is the statement's own word list. The statement must outlive the
    // shaper, and its words must not change while it is being read.
    StatementShaper(RCodeModel model, RCodeStatement& statement)
        : model_(model), s_(statement), w_(statement.words) {}

    // Needs at least one word, the statement's name. Here and in the helpers below, an empty
    // string means success and anything else is the message for the user. The special names are
    // tested before the table, which would otherwise call them unknown or miscounted.
    std::string Shape() {
        const std::string& name = w_[0];
        if (Holds(OLD_STATEMENTS, name)) {
            return OldForm(name);
        }
        if (name == "EDIT" || name == "END") {
            return name +
                   " belongs to the console (EDIT ... END loads a program); a program "
                   "cannot hold it";
        }
        if (name == "IF") {
            return ShapeIf();
        }
        if (name == "PLAY") {
            return ShapePlay();
        }
        // This must come before the table: WAIT:HEAD would otherwise fit WAIT's one-value form and
        // could be read as a wait for a variable called HEAD.
        if ((name == "STOP" || name == "QUIT" || name == "WAIT") && w_.size() > 1 &&
            Holds(OLD_REGIONS, w_[1])) {
            return OldForm(name + ":" + w_[1]);
        }
        return ShapeByForm();
    }

  private:
    // Tries a number, then a named constant, then a name, so a constant's name can never be taken
    // for a variable. The kind is left at its default, Constant, in the first two cases, so the
    // operand passed in must be a fresh one.
    std::string Operand(const std::string& word, RCodeOperand& operand) {
        operand.name = word;
        if (IsRCodeNumberWord(word)) {
            // A word that looks like a number but does not parse is refused here and does not go
            // on to be tried as a name.
            const auto number = ParseRCodeNumber(word);
            if (!number) {
                return "bad number " + word;
            }
            operand.value = *number;
            return {};
        }
        if (const auto constant = RCodeConstant(word)) {
            operand.value = *constant;
            return {};
        }
        if (!IsRCodeName(word)) {
            return "bad word " + word;
        }
        // A variable that is not a system variable is accepted without asking whether it has been
        // declared; nothing in this step knows the other statements.
        operand.kind = RCodeBody::Find(word, operand.system) != nullptr
                           ? RCodeOperand::Kind::System
                           : RCodeOperand::Kind::Variable;
        return {};
    }

    // For a word that is written to or named, so constants are refused along with malformed names.
    // The lookup's result is ignored because ordinary variables are just as welcome; Check turns
    // system variables away where they are not allowed.
    std::string Variable(const std::string& word) {
        if (!IsRCodeName(word) || RCodeConstant(word)) {
            return "bad variable " + word;
        }
        s_.variable = word;
        RCodeBody::Find(word, s_.system);
        return {};
    }

    // Goes through Operand so that a number and a named constant work alike. The target is written
    // only on success.
    std::string Constant(const std::string& word, int& into) {
        RCodeOperand operand;
        if (std::string problem = Operand(word, operand); !problem.empty()) {
            return problem;
        }
        if (operand.kind != RCodeOperand::Kind::Constant) {
            return w_[0] + " takes a constant here, not " + word;
        }
        into = operand.value;
        return {};
    }

    // Reads the words at first, first + 1 and first + 2; the caller must have made sure that they
    // exist. Both callers pass false for orWithBefore, since a first comparison has nothing before
    // it to join.
    std::string Term(std::size_t first, bool orWithBefore) {
        RCodeTerm term;
        term.orWithBefore = orWithBefore;
        const auto compare = FindOperator(w_[first + 1]);
        if (!compare) {
            return "unknown operator " + w_[first + 1];
        }
        term.compare = *compare;
        for (auto [at, into] : {std::pair{first, &term.left}, std::pair{first + 2, &term.right}}) {
            if (std::string problem = Operand(w_[at], *into); !problem.empty()) {
                return problem;
            }
        }
        // Added only when the operator and both operands were good, so the condition never holds
        // half a comparison.
        s_.condition.push_back(std::move(term));
        return {};
    }

    // Checks only how the label is spelled. Whether it exists is not known here, and the
    // statement's target index stays untouched.
    std::string Label(const std::string& word, std::string& into) {
        if (!IsRCodeLabel(word)) {
            return "bad label " + word;
        }
        into = word;
        return {};
    }

    // Appends every word from the given index to the last. An index equal to the word count is
    // fine and adds nothing, as for PRINT with a format and no values.
    std::string Values(std::size_t from) {
        for (std::size_t i = from; i < w_.size(); ++i) {
            RCodeOperand operand;
            if (std::string problem = Operand(w_[i], operand); !problem.empty()) {
                return problem;
            }
            s_.values.push_back(std::move(operand));
        }
        return {};
    }

    // IF:a:op:b:... in its four forms.
    std::string ShapeIf() {
        // Catches IF:=:a:b before the length test, so the old order is named as such even when the
        // statement has too few words.
        if (w_.size() > 1 && FindOperator(w_[1])) {
            return OldForm("IF with its operator first") + " (write IF:a:=:b)";
        }
        if (w_.size() < 5) {
            return "IF needs a condition and what to do";
        }
        if (std::string problem = Term(1, false); !problem.empty()) {
            return problem;
        }
        const std::string& what = w_[4];
        // The keywords are compared before the label branch, so IF:a:=:1:THEN opens a block and is
        // not a jump to a label named THEN. Five words are the name, the three of the condition
        // and the action.
        if (what == "THEN" && w_.size() == 5) {
            s_.op = RCodeOp::IfThen;
        } else if (what == "BREAK" && w_.size() == 5) {
            s_.op = RCodeOp::IfBreak;
            // This form has no place for a count, so it leaves exactly one loop, like a bare
            // BREAK.
            s_.number = 1;
        } else if (what == "CALL" && (w_.size() == 6 || w_.size() == 7)) {
            s_.op = RCodeOp::IfCall;
            if (std::string problem = Label(w_[5], s_.label); !problem.empty()) {
                return problem;
            }
            // Without the seventh word the argument count keeps its default of 0.
            return w_.size() == 7 ? Argc(w_[6]) : std::string();
        } else if (w_.size() == 5 || w_.size() == 6) {
            s_.op = RCodeOp::IfGo;
            if (std::string problem = Label(w_[4], s_.label); !problem.empty()) {
                return problem;
            }
            return w_.size() == 6 ? Label(w_[5], s_.otherLabel) : std::string();
        } else {
            // Reached with seven words that are not a CALL, or with eight or more.
            return "IF has " + std::to_string(w_.size()) + " words";
        }
        return {};
    }

    // Zero is a valid count; only negative ones are refused.
    std::string Argc(const std::string& word) {
        if (std::string problem = Constant(word, s_.number); !problem.empty()) {
            return problem;
        }
        return s_.number < 0 ? "a count of arguments cannot be negative" : std::string();
    }

    // PLAY:ACTION|ACTION+|ACTIONX|MWCID:...
    std::string ShapePlay() {
        s_.op = RCodeOp::Play;
        if (w_.size() < 3) {
            return "PLAY needs ACTION:name or MWCID:n";
        }
        const std::string& kind = w_[1];
        std::size_t first = 3;  // the first argument's word
        if (kind == "MWCID") {
            s_.play = RCodePlayKind::Mwcid;
            // The item's number becomes values[0] and the arguments follow it, whereas for the
            // ACTION kinds values holds arguments only.
            first = 2;  // the item's number, then its arguments
        } else if (kind == "ACTION" || kind == "ACTION+" || kind == "ACTIONX") {
            if (!IsRCodeActionName(w_[2])) {
                return "bad action name " + w_[2];
            }
            s_.play = kind == "ACTION"    ? RCodePlayKind::Action
                      : kind == "ACTION+" ? RCodePlayKind::UserAction
                                          : RCodePlayKind::TypedAction;
            // Only plain ACTION is looked up among the model's actions, so an unknown name fails
            // at load. For ACTION+ and ACTIONX just the spelling of the name is checked, and
            // action stays null.
            if (s_.play == RCodePlayKind::Action) {
                s_.action = FindRCodeAction(w_[2], model_);
                if (s_.action == nullptr) {
                    return std::string("the ") + RCodeModelName(model_) + " has no action " + w_[2];
                }
            }
            if (s_.play == RCodePlayKind::TypedAction) {
                if (w_.size() < 4) {
                    return "PLAY:ACTIONX needs the action's argument type";
                }
                if (std::string problem = Constant(w_[3], s_.number); !problem.empty()) {
                    return problem;
                }
                if (s_.number < 0 || s_.number > 4) {
                    return "an action's argument type is 0 to 4, not " + w_[3];
                }
                // The argument type takes one word more, so PLAY:ACTIONX:name:2:5 stores 2 in
                // number and only 5 in values.
                first = 4;
            }
        } else if (Holds(OLD_REGIONS, kind)) {
            return OldForm("PLAY:" + kind);
        } else {
            return "PLAY cannot play " + kind;
        }
        // MWCID gets one more because its item number is counted among the values. The limit is
        // thus six words for MWCID, six for ACTION and ACTION+, and seven for ACTIONX.
        const std::size_t most = 3 + (s_.play == RCodePlayKind::Mwcid ? 1 : 0);
        if (w_.size() > first + most) {
            return "PLAY takes 3 values after the action at most";
        }
        return Values(first);
    }

    std::string ShapeByForm() {
        const std::string& name = w_[0];
        const std::size_t count = w_.size() - 1;
        if (name == "PRINT") {
            return ShapePrint();
        }
        const Form* match = nullptr;
        // A set keeps the counts sorted and free of duplicates, ready for the message below. If it
        // is still empty after the loop, the name itself is unknown.
        std::set<std::size_t> counts;
        for (const Form& form : FORMS) {
            if (form.name == name) {
                counts.insert(form.kinds.size());
                // Keeps the earlier match when this row's length differs, so later rows of the
                // same name do not undo it.
                match = form.kinds.size() == count ? &form : match;
            }
        }
        if (counts.empty()) {
            return "unknown statement " + name;
        }
        if (match == nullptr) {
            std::string allowed;
            std::size_t left = counts.size();
            for (const std::size_t allowedCount : counts) {
                // ONCALL has forms of 1, 4 and 6 words: left falls to 2, 1 and 0, which gives "1,
                // 4 or 6".
                allowed += std::to_string(allowedCount) + (--left == 0 ? ""
                                                           : left == 1 ? " or "
                                                                       : ", ");
            }
            return name + " takes " + allowed + " words after it, not " + std::to_string(count);
        }
        s_.op = match->op;
        // Looked up for every statement; those that are not arithmetic simply keep the default,
        // which their op gives no meaning.
        if (const auto arith = FindWord(ARITH_WORDS, name)) {
            s_.arith = *arith;
        }
        for (std::size_t i = 0; i < match->kinds.size(); ++i) {
            const std::string& word = w_[i + 1];
            std::string problem;
            switch (match->kinds[i]) {
                case 'v':
                    problem = Variable(word);
                    break;
                case 'x':
                    // The operand is built in place at the end of the list, where the operator's
                    // step can find it and take it back out.
                    s_.values.emplace_back();
                    problem = Operand(word, s_.values.back());
                    break;
                case 'l':
                    // The first label fills label and the second otherLabel, which works only if
                    // the statement arrives with both empty. ONCALL:a:=:1:L:2:R gives label L,
                    // number 2 and otherLabel R.
                    problem = Label(word, s_.label.empty() ? s_.label : s_.otherLabel);
                    break;
                case 'o':
                    // The condition takes the operator and the two values around it.
                    s_.values.pop_back();
                    // For CSET:a:=:1:5 the operator is at i = 1, so Term(1) reads a, = and 1. The
                    // a already stored as a value has just been dropped, and the step below skips
                    // the 1, leaving 5 as the only value.
                    problem = Term(i, false);
                    ++i;
                    break;
                case 'c':
                    problem = Constant(word, s_.number);
                    break;
                case 'k':
                    // A bare DO or LOOP never gets here and keeps 0, which is how it differs from
                    // the conditional forms.
                    s_.number = word == "WHILE" ? 1 : word == "UNTIL" ? 2 : 0;
                    problem = s_.number == 0 ? name + " takes WHILE or UNTIL, not " + word : "";
                    break;
                default:  // 'w'
                    break;
            }
            if (!problem.empty()) {
                return problem;
            }
        }
        // Runs last because it relies on the op, number, variable and label that the loop has
        // filled in.
        return Check();
    }

    std::string ShapePrint() {
        s_.op = RCodeOp::Print;
        if (w_.size() < 2 || w_.size() > 7) {
            return "PRINT takes a format and up to 5 values";
        }
        // The values are read first because the comparison with the format needs their number.
        if (std::string problem = Values(2); !problem.empty()) {
            return problem;
        }
        const int wanted = Conversions(RCodeStringText(w_[1]));
        // Too few values is an error, but extra ones are let through: "%d %d" with one value
        // fails, "%d" with two passes.
        if (wanted > static_cast<int>(s_.values.size())) {
            return "PRINT's format asks for " + std::to_string(wanted) + " values but has " +
                   std::to_string(s_.values.size());
        }
        return {};
    }

    // What the forms leave to be checked.
    std::string Check() {
        // Only a place for the lookup to write to; the test needs just whether the name was found.
        RCodeSystem system;
        switch (s_.op) {
            case RCodeOp::Global:
            case RCodeOp::Local:
            case RCodeOp::Arg:
                if (RCodeBody::Find(s_.variable, system) != nullptr) {
                    return s_.variable + " is a system variable; it cannot be declared";
                }
                return {};
            case RCodeOp::Clear:
                return w_[1] == "SENSORS" ? std::string() : "CLR clears SENSORS, not " + w_[1];
            case RCodeOp::JumpIf:
                s_.number = w_[0] == "JT" ? 1 : 0;
                return {};
            case RCodeOp::Break:
                // Only the bare form defaults to 1. BREAK:0 keeps its written 0 and is refused.
                if (w_.size() == 1) {
                    s_.number = 1;
                }
                return s_.number >= 1 ? std::string() : "BREAK leaves 1 loop or more";
            case RCodeOp::Call:
                // The loop has already stored the count; this second reading adds the test for a
                // negative one.
                return w_.size() == 3 ? Argc(w_[2]) : std::string();
            case RCodeOp::OnCall:
                // Seven words mean that the resume type and its label were given. The short form
                // leaves number at 0.
                if (w_.size() == 7 && (s_.number < 0 || s_.number > 5)) {
                    return "ONCALL's resume type is 0 to 5, not " + w_[5];
                }
                return {};
            case RCodeOp::OnCallCancel:
                if (s_.number >= 0) {
                    return "ONCALL cancels registrations with a negative count (ONCALL:-1)";
                }
                // Stored as a positive count: ONCALL:-2 becomes 2.
                s_.number = -s_.number;
                return {};
            case RCodeOp::Init:
                // A bare INIT passes as well, with number still at its default of 0.
                if (s_.number != 0 && s_.number != 1 && s_.number != 2 && s_.number != 3 &&
                    s_.number != 4 && s_.number != 9) {
                    return "INIT takes 0, 1, 2, 3, 4 or 9, not " + w_[1];
                }
                return {};
            case RCodeOp::Save:
            case RCodeOp::Load:
                // Exactly 8 characters are still accepted.
                if (s_.variable.size() > 8) {
                    return w_[0] + " keeps a variable in a file named after it: " + s_.variable +
                           " is longer than 8 characters";
                }
                return {};
            case RCodeOp::Sleep:
                // One written form covers two statements. The table reads WAIT with a word as a
                // sleep, and a word that names something to wait for changes the op here; the
                // operand stays in values either way.
                if (IsRCodeWaitMask(w_[1])) {
                    s_.op = RCodeOp::WaitAction;
                }
                return {};
            default:
                return {};
        }
    }

    // Used only by PLAY:ACTION, for the lookup and for the robot's name in its message.
    RCodeModel model_;
    RCodeStatement& s_;
    const std::vector<std::string>& w_;
};

}  // namespace

// The statement must come in fresh, with its words already split: values and conditions are
// appended and defaults are relied on. If a message comes back, the statement may be partly filled
// and should not be used. Jump targets are not set here.
std::string ShapeRCodeStatement(RCodeModel model, RCodeStatement& statement) {
    return StatementShaper(model, statement).Shape();
}
