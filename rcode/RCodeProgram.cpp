/*
 * Turns program text into the list of statements the interpreter runs, and checks single lines
 * typed at the console. Load cuts the text into lines and feeds them in order to a ProgramParser,
 * which writes straight into the program's statements and labels and carries a little state from
 * line to line, for runs of CASE and CSET and for conditions spread over several rows. Blocks are
 * checked as statements are added, and labels are resolved at the end, as they may be used before
 * they are defined. Problems travel as text, an empty string meaning success, and the first one
 * empties the program again.
 */
#include "rcode/RCodeProgram.h"

#include <unordered_set>
#include <utility>

#include "rcode/RCodeBlocks.h"
#include "rcode/RCodeLineError.h"
#include "rcode/RCodeStatementForms.h"
#include "rcode/RCodeWords.h"

namespace {

// A row of the condition of the IF above: OR, and AND with a comparison (AND:a:op:b:<what>,
// not the arithmetic AND:var:value).
bool IsConditionRow(const std::vector<std::string>& words) {
    // An OR counts whatever its length, so that Fold can report a wrong one; AND needs its five
    // words here to be told from the arithmetic.
    return words[0] == "OR" || (words[0] == "AND" && words.size() == 5);
}

// Reads a whole program line by line.
class ProgramParser {
  public:
    // Statements and labels belong to the caller and must outlive the parser. blocks_ works on the
    // same vector.
    ProgramParser(RCodeModel model, std::vector<RCodeStatement>& statements,
                  std::unordered_map<std::string, int>& labels)
        : model_(model), statements_(statements), labels_(labels), blocks_(statements) {}

    std::string Line(std::string_view text, int number) {
        RCodeLine line = SplitRCodeLine(text);
        if (!line.problem.empty()) {
            return RCodeLineError(number, line.problem);
        }
        if (line.kind == RCodeLine::Kind::Blank || line.kind == RCodeLine::Kind::Comment) {
            return {};
        }
        // Each line's state is taken and reset here, after blank and comment lines have returned.
        // Those therefore do not break a run or a condition, while a label or another statement
        // does.
        const bool wasCase = std::exchange(lastWasCase_, false);
        const bool wasCset = std::exchange(lastWasCset_, false);
        const int foldInto = std::exchange(foldInto_, -1);
        if (line.kind == RCodeLine::Kind::Label) {
            return Label(line.words, number);
        }
        std::vector<std::string>& words = line.words;
        if (IsConditionRow(words)) {
            return Fold(words, number, foldInto);
        }
        // ELSE alone is the block form and goes on to the ordinary path; with a second word it
        // names a label for the IF above.
        if (words[0] == "ELSE" && words.size() == 2) {
            return ElseLabel(words, number, foldInto);
        }
        // foldInto_ stays -1 on this path, so an IF held by a CASE cannot be continued by rows
        // below it.
        if (words[0] == "CASE") {
            lastWasCase_ = true;
            return Case(std::move(words), number, wasCase);
        }
        RCodeStatement statement;
        statement.line = number;
        statement.words = std::move(words);
        if (std::string problem = ShapeRCodeStatement(model_, statement); !problem.empty()) {
            return RCodeLineError(number, problem);
        }
        if (statement.op == RCodeOp::ContextSet) {
            lastWasCset_ = true;
            // Marks the first CSET of a run, where the interpreter forgets the outcome of the run
            // before.
            statement.runStart = !wasCset;
        }
        if (statement.op == RCodeOp::IfThen || statement.op == RCodeOp::IfBreak ||
            statement.op == RCodeOp::IfGo) {
            // The index the statement is about to get from Add. An IF that calls is not listed, so
            // it cannot be continued.
            foldInto_ = static_cast<int>(statements_.size());
        }
        return Add(std::move(statement));
    }

    std::string Finish() {
        // An unclosed block is reported before names and labels are looked at.
        if (std::string problem = blocks_.Finish(); !problem.empty()) {
            return problem;
        }
        if (names_.size() > RCodeProgram::MAX_NAMES) {
            return "ERROR: the program names " + std::to_string(names_.size()) +
                   " variables and labels; the robot's dictionary holds " +
                   std::to_string(RCodeProgram::MAX_NAMES);
        }
        return ResolveRCodeLabels(statements_, labels_);
    }

    std::size_t names() const { return names_.size(); }

  private:
    std::string Label(const std::vector<std::string>& words, int number) {
        if (words.size() != 1) {
            return RCodeLineError(number, "a label line holds its label only");
        }
        if (!IsRCodeLabel(words[0])) {
            return RCodeLineError(number, "bad label " + words[0]);
        }
        // A label stands for the next statement to be added, so one on the last line points just
        // past the end. emplace leaves an earlier definition in place and reports the clash.
        if (!labels_.emplace(words[0], static_cast<int>(statements_.size())).second) {
            return RCodeLineError(number, "label " + words[0] + " is defined twice");
        }
        names_.insert(words[0]);
        return {};
    }

    // AND:a:op:b:<what> and OR:...: one more comparison of the IF above.
    std::string Fold(std::vector<std::string>& words, int number, int into) {
        if (words.size() != 5) {
            return RCodeLineError(number, words[0] + " takes a condition and what the IF does (" +
                                              words[0] + ":a:=:b:label)");
        }
        if (into < 0) {
            return RCodeLineError(number,
                                  words[0] + " with a condition continues an IF on the line above");
        }
        // The comparison, read by IF's own rules.
        RCodeStatement row;
        // Wrapped as a complete IF so that the usual shaping checks the comparison; the THEN
        // serves the form only, and the row's real ending is checked below.
        row.words = {"IF", words[1], words[2], words[3], "THEN"};
        if (std::string problem = ShapeRCodeStatement(model_, row); !problem.empty()) {
            return RCodeLineError(number, problem);
        }
        RCodeStatement& statement = statements_[static_cast<std::size_t>(into)];
        const std::string& what = words[4];
        if (statement.op == RCodeOp::IfThen || statement.op == RCodeOp::IfBreak) {
            const char* expected = statement.op == RCodeOp::IfThen ? "THEN" : "BREAK";
            if (what != expected) {
                return RCodeLineError(number, "the rows of one condition end alike: " + words[0] +
                                                  " ends with " + what + ", the IF with " +
                                                  expected);
            }
        } else if (!IsRCodeLabel(what) || what == "THEN" || what == "BREAK") {
            return RCodeLineError(number, "bad label " + what);
        } else {
            // For an IF that goes to a label, the label of the last row is the one that counts.
            statement.label = what;
        }
        // Tells Holds how to join this comparison to the result of those before it.
        row.condition.front().orWithBefore = words[0] == "OR";
        statement.condition.push_back(std::move(row.condition.front()));
        Remember(statement);
        // Line has reset this, so it is set again to let a further row continue the same IF.
        foldInto_ = into;
        return {};
    }

    // ELSE:<label> after an IF that goes to a label: where to go when it does not hold.
    std::string ElseLabel(const std::vector<std::string>& words, int number, int into) {
        // foldInto_ is not set again here, so an ELSE row closes the condition: no AND, OR or
        // second ELSE can follow it.
        RCodeStatement* statement =
            into >= 0 ? &statements_[static_cast<std::size_t>(into)] : nullptr;
        if (statement == nullptr || statement->op != RCodeOp::IfGo ||
            !statement->otherLabel.empty()) {
            return RCodeLineError(number, "ELSE with a label follows an IF that goes to a label");
        }
        if (!IsRCodeLabel(words[1])) {
            return RCodeLineError(number, "bad label " + words[1]);
        }
        statement->otherLabel = words[1];
        names_.insert(words[1]);
        return {};
    }

    // CASE:<value>:<statement> and CASE:ELSE:<statement>: the CASE, then its statement.
    std::string Case(std::vector<std::string> words, int number, bool wasCase) {
        if (words.size() < 3) {
            return RCodeLineError(number, "CASE needs a value and a statement");
        }
        RCodeStatement test;
        test.op = RCodeOp::Case;
        test.line = number;
        test.runStart = !wasCase;
        test.caseElse = words[1] == "ELSE";
        test.words = {words[0], words[1]};
        if (!test.caseElse) {
            RCodeStatement probe;
            // PUSH takes one value, so its rules serve to check and read the value of the CASE.
            probe.words = {"PUSH", words[1]};
            if (std::string problem = ShapeRCodeStatement(model_, probe); !problem.empty()) {
                return RCodeLineError(number, problem);
            }
            test.values = std::move(probe.values);
        }
        RCodeStatement inner;
        inner.line = number;
        inner.words.assign(words.begin() + 2, words.end());
        if (inner.words[0] == "CASE") {
            return RCodeLineError(number, "CASE cannot hold another CASE");
        }
        if (std::string problem = ShapeRCodeStatement(model_, inner); !problem.empty()) {
            return RCodeLineError(number, problem);
        }
        // The CASE skips exactly one statement, so that statement must not open or close a block.
        if (IsRCodeStructure(inner.op)) {
            return RCodeLineError(
                number, "CASE cannot hold " + inner.words[0] + ", which opens or closes a block");
        }
        // With 10 statements so far, the CASE becomes 10 and its statement 11, and a CASE that
        // does not match goes on at 12.
        test.target = static_cast<int>(statements_.size()) + 2;  // past its statement
        if (std::string problem = Add(std::move(test)); !problem.empty()) {
            return problem;
        }
        return Add(std::move(inner));
    }

    // Collects the names that count against the dictionary. Constants and system operands are left
    // out, and a name used many times counts once.
    void Remember(const RCodeStatement& statement) {
        auto remember = [this](const std::string& name) {
            if (!name.empty()) {
                names_.insert(name);
            }
        };
        remember(statement.variable);
        remember(statement.label);
        remember(statement.otherLabel);
        for (const RCodeOperand& value : statement.values) {
            if (value.kind == RCodeOperand::Kind::Variable) {
                remember(value.name);
            }
        }
        for (const RCodeTerm& term : statement.condition) {
            for (const RCodeOperand* value : {&term.left, &term.right}) {
                if (value->kind == RCodeOperand::Kind::Variable) {
                    remember(value->name);
                }
            }
        }
    }

    std::string Add(RCodeStatement statement) {
        // Checked before adding, so the list never grows past the limit.
        if (statements_.size() >= RCodeProgram::MAX_STATEMENTS) {
            return RCodeLineError(statement.line, "the program has more than " +
                                                      std::to_string(RCodeProgram::MAX_STATEMENTS) +
                                                      " statements; the robot holds no more");
        }
        Remember(statement);
        statements_.push_back(std::move(statement));
        // Called after the push, because blocks_ is given an index into the shared vector and the
        // statement must be there.
        return blocks_.Add(static_cast<int>(statements_.size()) - 1);
    }

    RCodeModel model_;
    std::vector<RCodeStatement>& statements_;
    std::unordered_map<std::string, int>& labels_;
    RCodeBlocks blocks_;
    // Variables and labels share one set, so a label and a variable of the same name take one
    // place.
    std::unordered_set<std::string> names_;
    // Whether the last line that was neither blank nor a comment was a CASE; the next flag says
    // the same of CSET.
    bool lastWasCase_ = false;
    bool lastWasCset_ = false;
    int foldInto_ = -1;  // the IF that an AND, OR or ELSE row on the next line continues
};

}  // namespace

std::string RCodeProgram::Load(std::string_view text) {
    // Cleared before any check, so a failed load leaves an empty program and not the old one.
    statements_.clear();
    labels_.clear();
    names_ = 0;
    if (text.size() > MAX_SIZE) {
        return "ERROR: the program has " + std::to_string(text.size()) +
               " bytes; the robot holds " + std::to_string(MAX_SIZE);
    }
    ProgramParser parser(model_, statements_, labels_);
    std::string problem;
    int number = 0;
    std::size_t start = 0;
    while (problem.empty() && start < text.size()) {
        ++number;
        const std::size_t end = text.find('\n', start);
        // The last line may lack its newline. When it has one, next equals the size and no extra
        // empty line is read.
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        // The newline counts towards the length of the line, although the parser does not get to
        // see it.
        if (next - start > MAX_LINE) {
            problem = RCodeLineError(number, "the line is longer than 127 bytes");
            break;
        }
        const std::string_view line =
            text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
        start = next;
        problem = parser.Line(line, number);
    }
    if (problem.empty()) {
        problem = parser.Finish();
    }
    if (!problem.empty()) {
        // The parser has been writing into these directly, so what it read before the problem must
        // go.
        statements_.clear();
        labels_.clear();
        return problem;
    }
    names_ = parser.names();
    return {};
}

// Problems come back without a line number, as a console line has none. Labels are not resolved
// here, one reason why statements that jump are refused.
std::string RCodeProgram::ParseConsoleLine(std::string_view text, RCodeStatement& statement) const {
    RCodeLine line = SplitRCodeLine(text);
    if (!line.problem.empty()) {
        return line.problem;
    }
    if (line.kind != RCodeLine::Kind::Statement) {
        return "not a statement";
    }
    // Wipes what an earlier line left in the caller's statement, since shaping fills in fields of
    // the same object.
    statement = {};
    statement.words = std::move(line.words);
    const std::string& name = statement.words[0];
    // These take their meaning from the lines around them, which a single line does not have.
    if (name == "CASE" || IsConditionRow(statement.words)) {
        return name + " belongs in a program";
    }
    if (std::string problem = ShapeRCodeStatement(model_, statement); !problem.empty()) {
        return problem;
    }
    switch (statement.op) {
        case RCodeOp::Go:
        case RCodeOp::IfCall:
        case RCodeOp::IfBreak:
        case RCodeOp::IfGo:
        case RCodeOp::Break:
        case RCodeOp::Call:
        case RCodeOp::Arg:
        case RCodeOp::Return:
        case RCodeOp::Ret:
        case RCodeOp::OnCall:
        case RCodeOp::OnCallCancel:
        case RCodeOp::Resume:
        case RCodeOp::Push:
        case RCodeOp::Pop:
        case RCodeOp::Dup:
        case RCodeOp::JumpIf:
        case RCodeOp::StackArith:
        case RCodeOp::StackRandom:
        case RCodeOp::WaitAction:
        case RCodeOp::Sleep:
        case RCodeOp::Sync:
        case RCodeOp::Run:
            return statement.words[0] + " belongs in a program";
        default:
            // Statements that open or close a block are refused as well; whatever remains may run
            // from the console.
            return IsRCodeStructure(statement.op) ? statement.words[0] + " belongs in a program"
                                                  : std::string();
    }
}
