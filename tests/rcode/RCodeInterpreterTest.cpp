/*
 * Runs small R-CODE programs through RCodeInterpreter on a simulated clock and compares the text
 * they leave behind with an expected trace. TraceHost stands in for the robot: it turns the
 * interpreter's calls into entries joined by "; ". The table tests hand a whole program to Trace,
 * which loads, starts and steps it through RunToEnd, while other tests call Load, Run, Step, Set
 * and Get themselves to look at the state between slices. Time moves only when a test changes
 * host.now or passes a later time to Step, so waits of seconds cost nothing and wake times can be
 * compared exactly.
 */
#include <QTest>

#include "rcode/RCodeInterpreter.h"
#include "tests/rcode/SampleShapedPrograms.h"

namespace {

// Records what the program asks of the robot; every item plays for actionMs.
struct TraceHost : IRCodeHost {
    // The return value is the item's playing time in ms, and the interpreter's wake times follow
    // from it: with 1500, an item played at 100 lets WAIT go on at 1600.
    int Play(const RCodePlay& play) override {
        Add(play.text);
        return actionMs;
    }
    // The flag is the sole difference between the two statements as the host sees them; what each
    // does to the queue shows in the program's Wait variable.
    void StopActions(bool atOnce) override { Add(atOnce ? "QUIT" : "STOP"); }
    void Print(const std::string& line) override { Add(line); }
    // Dropped unless tells is set, so these messages do not get into the expected traces. The
    // parentheses would keep them apart from Print's lines.
    void Tell(const std::string& line) override {
        if (tells) {
            Add("(" + line + ")");
        }
    }
    void ShutDown(bool restart) override { Add(restart ? "REBOOT" : "SHUT DOWN"); }
    // Builds the one string the tests compare. The separator goes before an entry, and not before
    // the first, so the trace never ends in "; ". With timed set, an entry reads like "@100
    // PLAY:MWCID:7".
    void Add(const std::string& entry) {
        trace +=
            (trace.empty() ? "" : "; ") + (timed ? "@" + std::to_string(now) + " " : "") + entry;
    }

    std::string trace;
    int actionMs = 0;
    bool timed = false;
    bool tells = false;
    // The clock in ms, read here for the time stamps alone. A test that steps the interpreter
    // itself must set it to the time it passes to Step, or the stamps no longer match the run.
    std::int64_t now = 0;
};

// "a\nb" from {"a", "b"}.
QByteArray Lines(const QStringList& lines, const char* end = "\n") {
    // The end stands between the lines and not after the last one, so these programs also check
    // that a last line without a line end is read.
    return lines.join(end).toUtf8();
}

// Loads and runs a program to its end on a clock that jumps to each wake time; gives up
// after `slices` slices (an endless program).
std::string RunToEnd(RCodeInterpreter& interpreter, TraceHost& host, const QByteArray& program,
                     int slices = 100) {
    // Load both returns its error and prints it to the host, so the trace already holds the
    // message. The rows of errors_data rely on this to compare load errors and running errors in
    // the same way.
    if (!interpreter.Load(program.toStdString()).empty()) {
        return host.trace;
    }
    // A refusal by Run is returned itself instead of the trace, so the caller sees the reason,
    // such as a battery that is too low.
    if (const std::string problem = interpreter.Run(host.now); !problem.empty()) {
        return problem;
    }
    // The limit turns an endless program into a trace that stops growing instead of a test that
    // hangs. A program that polls needs more slices than one that waits, as each slice of polling
    // moves the clock by one tick only.
    for (int i = 0; i < slices; ++i) {
        const std::int64_t next = interpreter.Step(host.now);
        // Both are signals and not times, so they must not reach host.now. UNTIL_CONSOLE ends the
        // run too, because nobody sends a SYNC from here.
        if (next == RCodeInterpreter::STOPPED || next == RCodeInterpreter::UNTIL_CONSOLE) {
            break;
        }
        // Jumping to the wake time keeps the time stamps exact and the run short, however long the
        // program waits.
        host.now = next;
    }
    return host.trace;
}

// Every item plays for a second.
std::string Trace(const QByteArray& program) {
    // The host comes first because the interpreter is built on it; locals are destroyed in reverse
    // order, so the interpreter goes before the host it calls.
    TraceHost host;
    host.actionMs = 1000;
    RCodeInterpreter interpreter(host);
    return RunToEnd(interpreter, host, program);
}

}  // namespace

// A slot whose name ends in _data fills the table for the slot without that ending, which then
// runs once per row. The class has no fields: each run builds its own host and interpreter, so
// rows cannot affect one another and may be added or moved freely.
class RCodeInterpreterTest : public QObject {
    Q_OBJECT

  private slots:
    // One small program per statement form and what it does; PRINT shows values.
    void programs_data() {
        // programs() fetches the columns by these names and types, so a change here needs the same
        // change there.
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QString>("trace");
        // Values are signed 32-bit numbers. 0xFFFFFFFF still fits in the 32 bits and reads as -1,
        // while 4294967296, one more, is refused in errors_data.
        QTest::newRow("numbers") << Lines({"SET:a:0x1F", "PLAY:MWCID:a", "PLAY:MWCID:0o17",
                                           "PLAY:MWCID:0b101", "PLAY:MWCID:-5", "PLAY:MWCID:+7",
                                           "PLAY:MWCID:0xFFFFFFFF", "PLAY:MWCID:007"})
                                 << "PLAY:MWCID:31; PLAY:MWCID:15; PLAY:MWCID:5; PLAY:MWCID:-5; "
                                    "PLAY:MWCID:7; PLAY:MWCID:-1; PLAY:MWCID:7";
        // %x prints the 32 bits as unsigned, so a constant with its top bit set appears as
        // 80000000 and not as a negative number.
        QTest::newRow("named constants")
            << Lines({"SET:a:ON", "PRINT:%d:a", "PRINT:%d:OFF", "PRINT:%d:PINK_BALL",
                      "PRINT:%d:TARGET3", "PRINT:%x:MOTION_ALL", "PRINT:%x:LED_BACK"})
            << "1; 0; 1; 3; ffff; 80000000";
        // Only the SET and the last PLAY act here. A comment may fill a line or follow a statement
        // after "//", and the CR of the line end must not stick to the last word, or a would
        // become another name and read 0.
        QTest::newRow("comments, blanks, labels, CR LF")
            << Lines({"// a comment", "' another", "# and one more", "", "\t  SET:a:1 // half",
                      ":here", "*** stars", "PLAY:MWCID:a", "_underscore starts a comment", "   "},
                     "\r\n")
            << "PLAY:MWCID:1";
        // A run of colons, spaces or both separates two words just as one colon does, and
        // delimiters at the end add no empty word. Inside quotes nothing is split: the comma, the
        // colon and "//" are printed as they stand. a is 5 + 1 = 6.
        QTest::newRow("consecutive delimiters and spaces")
            << Lines({"SET::a:5", "ADD : a :: 1", "SET  b   3", "PRINT:\"a = %d, b: %d\":a:b",
                      "PRINT::\"//\"::"})
            << "a = 6, b: 3; //";
        // EXIT keeps the main part from running on into the subroutine. Without it, :1001 would
        // print "in" a second time and RETURN would then have no CALL to go back to.
        QTest::newRow("numeric labels")
            << Lines({"GO:100", "PRINT:skipped", ":100", "CALL:1001", "PRINT:back", "EXIT", ":1001",
                      "PRINT:in", "RETURN"})
            << "in; back";
        // b goes 7 + 3 = 10, 10 - 20 = -10, -10 * 7 = -70, -70 / 2 = -35. The remainder takes the
        // sign of the dividend, so -35 MOD 4 is -3 and not 1. Adding 1 to the largest value wraps
        // round to the smallest without an error.
        QTest::newRow("SET, LET and arithmetic")
            << Lines({"SET:a:7", "LET:b:a", "ADD:b:3", "PRINT:%d:b", "SUB:b:20", "PRINT:%d:b",
                      "MUL:b:a", "PRINT:%d:b", "DIV:b:2", "PRINT:%d:b", "MOD:b:4", "PRINT:%d:b",
                      "SET:big:2147483647", "ADD:big:1", "PRINT:%d:big"})
            << "10; -10; -70; -35; -3; -2147483648";
        // 12 AND 10 is 8, 8 IOR 3 is 11, 11 XOR 1 is 10. NOT and LNOT store the inverse of their
        // second word in the first, whose old value plays no part: a was 10 and becomes -6, the
        // inverse of 5. The L forms give 0 or 1, so 0 LIOR 9 is 1.
        QTest::newRow("bitwise and boolean")
            << Lines({"SET:a:12", "AND:a:10", "PRINT:%d:a", "IOR:a:3", "PRINT:%d:a", "XOR:a:1",
                      "PRINT:%d:a", "NOT:a:5", "PRINT:%d:a", "SET:t:7", "LAND:t:0", "PRINT:%d:t",
                      "LIOR:t:9", "PRINT:%d:t", "LNOT:t:0", "PRINT:%d:t", "LNOT:t:4", "PRINT:%d:t"})
            << "8; 11; 10; -6; 0; 1; 1; 0";
        // Loading accepts a variable that is never set, so a misspelt name shows up as a 0 at run
        // time. A misspelt label is refused at load.
        QTest::newRow("an undeclared name reads 0")
            << Lines({"PLAY:MWCID:nothing"}) << "PLAY:MWCID:0";
        // a is 2. In the last block the outer condition holds and the inner one does not, so the
        // inner ENDIF must close the inner IF alone: 5 is left out and 6 is still printed.
        QTest::newRow("IF THEN ELSE")
            << Lines({"SET:a:2", "IF:a:==:2:THEN", "PRINT:1", "ELSE", "PRINT:0", "ENDIF",
                      "IF:a:==:3:THEN", "PRINT:1", "ELSE", "PRINT:0", "ENDIF", "IF:a:>:0:THEN",
                      "IF:a:<:0:THEN", "PRINT:5", "ENDIF", "PRINT:6", "ENDIF"})
            << "1; 0; 6";
        // With two labels the second is taken when the condition fails. With one label a failed
        // condition goes on with the next line, which is how "on" gets printed.
        QTest::newRow("IF to labels")
            << Lines({"SET:a:1", "IF:a:=:1:yes:no", ":no", "PRINT:no", "GO:end", ":yes",
                      "PRINT:yes", "IF:a:=:2:no", "PRINT:on", ":end"})
            << "yes; on";
        // The rows of a condition are judged together: a = 1 holds in the first IF, but its label
        // must not be taken before the AND row is known. As b is not 3, ELSE goes to notboth and
        // "both" is not printed. The last condition holds whichever of OR and AND binds first, so
        // it does not settle their precedence.
        QTest::newRow("compound conditions")
            << Lines({"SET:a:1", "SET:b:2", "IF:a:=:1:both", "AND:b:=:3:both", "ELSE::::notboth",
                      ":both", "PRINT:both", ":notboth", "IF:a:=:0:THEN", "OR:b:=:2:THEN",
                      "PRINT:either", "ENDIF", "IF:a:=:0:out", "OR:b:=:2:out", "AND:a:=:1:out",
                      "PRINT:not-out", ":out", "PRINT:out"})
            << "either; out";
        // The call passes 0 arguments. Inside show, LOCAL hides the global x, and SET:x:10 changes
        // the local one, so after RETURN x is 5 again. That 5 is not below 1, so the second CALL
        // does not happen either.
        QTest::newRow("IF CALL, LOCAL and RETURN")
            << Lines({"GLOBAL:x:5", "IF:x:>:1:CALL:show:0", "IF:x:<:1:CALL:show", "PRINT:%d:x",
                      "EXIT", ":show", "LOCAL:x:9", "PRINT:%d:x", "SET:x:10", "RETURN"})
            << "9; 5";
        // The jump goes back over the GLOBAL line with n at 2. If the declaration set n to 1
        // again, the loop would print 1 without end.
        QTest::newRow("a declaration met again keeps the value")
            << Lines({":top", "GLOBAL:n:1", "PRINT:%d:n", "ADD:n:1", "IF:n:<:3:top"}) << "1; 2";
        // Operands keep the order in which they were pushed: 7 then 2 with SUB gives 5, not -5.
        // Then 9 * 9 = 81; 3 < 4 and 4 >= 3 give 1 and 1, joined to 1; NOT 5 is -6; a bare POP
        // drops the 2 and leaves the 1; 17 MOD 5 is 2, which equals 2.
        QTest::newRow("the stack: second popped, then first")
            << Lines({"PUSH:7",     "PUSH:2", "SUB",    "POP:r",      "PRINT:%d:r", "PUSH:9",
                      "DUP",        "MUL",    "POP:r",  "PRINT:%d:r", "PUSH:3",     "PUSH:4",
                      "LT",         "PUSH:4", "PUSH:3", "GE",         "LAND",       "POP:r",
                      "PRINT:%d:r", "PUSH:5", "NOT",    "POP:r",      "PRINT:%d:r", "PUSH:1",
                      "PUSH:2",     "POP",    "POP:r",  "PRINT:%d:r", "PUSH:17",    "PUSH:5",
                      "MOD",        "PUSH:2", "EQ",     "POP:r",      "PRINT:%d:r"})
            << "5; 81; 1; -6; 1; 1";
        // JT jumps over the first "no" on 1 and does not jump on 0, so "yes" is printed; JF then
        // jumps on 0. The labels two and end name the same place.
        QTest::newRow("JT and JF")
            << Lines({"PUSH:1", "JT:one", "PRINT:no", ":one", "PUSH:0", "JT:two", "PRINT:yes",
                      "PUSH:0", "JF:end", "PRINT:no", ":two", ":end", "PRINT:end"})
            << "yes; end";
        // ARG takes the arguments in the order they were pushed, so a is 10 and b is 3; the other
        // order would give -7. RETURN:a leaves its value on the caller's stack, where POP:r finds
        // it.
        QTest::newRow("CALL with arguments, ARG first in first out, RETURN with a value")
            << Lines({"PUSH:10", "PUSH:3", "CALL:minus:2", "POP:r", "PRINT:%d:r", "EXIT", ":minus",
                      "ARG:a", "ARG:b", "SUB:a:b", "RETURN:a"})
            << "7";
        // No drawn number is written down here. The loop counts values outside -2 to 3, which must
        // stay 0, and two draws after the same seed must agree. Reading Seed after the draw still
        // gives 5. Without a variable RND pushes its result: 4 from the range 4 to 4 plus 0 from
        // RND:0 makes 4, so both bounds belong to the range.
        QTest::newRow("RND in its range, again after the same seed")
            << Lines({"SET:out:0",      "FOR:i:1:200", "RND:x:-2:3",     "IF:x:<:-2:THEN",
                      "ADD:out:1",      "ENDIF",       "IF:x:>:3:THEN",  "ADD:out:1",
                      "ENDIF",          "NEXT",        "PRINT:%d:out",   "SET:Seed:5",
                      "RND:a:1:100000", "SET:Seed:5",  "RND:b:1:100000", "IF:a:=:b:THEN",
                      "PRINT:same",     "ENDIF",       "PRINT:%d:Seed",  "RND:4:4",
                      "RND:0",          "ADD",         "POP:r",          "PRINT:%d:r",
                      "RND:x:6:6",      "PRINT:%d:x"})
            << "0; same; 5; 4; 6";
        // The BREAK comes before the PRINT in the third pass, so 3 is not printed and the program
        // goes on after WEND.
        QTest::newRow("WHILE and IF BREAK")
            << Lines({"SET:i:0", "WHILE:i:<:10", "ADD:i:1", "IF:i:==:3:BREAK", "PRINT:%d:i", "WEND",
                      "PRINT:99"})
            << "1; 2; 99";
        // i starts at 5, where the UNTIL condition already holds, yet the body runs once because
        // the test stands at its end.
        QTest::newRow("REPEAT runs once at least")
            << Lines({"SET:i:5", "REPEAT", "PRINT:%d:i", "ADD:i:1", "UNTIL:i:>=:3"}) << "5";
        // The end value belongs to the range, as 3 and 0 show. A loop from 3 to 1 with no step
        // given skips its body but has already set i, so the last line prints 3.
        QTest::newRow("FOR up, down, never")
            << Lines({"FOR:i:1:3", "PRINT:%d:i", "NEXT", "FOR:i:10:0:-5", "PRINT:%d:i", "NEXT",
                      "FOR:i:3:1", "PRINT:77", "NEXT", "PRINT:%d:i"})
            << "1; 2; 3; 10; 5; 0; 3";
        // One counter runs through all the loops, so each must stop at the right value for the
        // next to start well: 1 and 2 from WHILE at the top, 3 and 4 from UNTIL at the bottom, no
        // pass where UNTIL already holds, up to 9 with WHILE at the bottom, and 11 by BREAK from a
        // loop without a condition.
        QTest::newRow("DO and LOOP with their conditions") << Lines({"SET:i:0",
                                                                     "DO:WHILE:i:<:2",
                                                                     "ADD:i:1",
                                                                     "PRINT:%d:i",
                                                                     "LOOP",
                                                                     "DO",
                                                                     "ADD:i:1",
                                                                     "PRINT:%d:i",
                                                                     "LOOP:UNTIL:i:>=:4",
                                                                     "DO:UNTIL:i:>=:4",
                                                                     "PRINT:never",
                                                                     "LOOP",
                                                                     "DO",
                                                                     "ADD:i:1",
                                                                     "LOOP:WHILE:i:<:9",
                                                                     "PRINT:%d:i",
                                                                     "DO",
                                                                     "ADD:i:1",
                                                                     "IF:i:=:11:BREAK",
                                                                     "LOOP",
                                                                     "PRINT:%d:i"})
                                                           << "1; 2; 3; 4; 9; 11";
        // The BREAK stands inside an IF block, which does not count as a loop. Each pass of i
        // prints j = 1, leaves the j loop at 2 and then prints i.
        QTest::newRow("BREAK leaves the inner loop only")
            << Lines({"FOR:i:1:2", "FOR:j:1:5", "IF:j:==:2:THEN", "BREAK", "ENDIF", "PRINT:%d:j",
                      "NEXT", "PRINT:%d:i", "NEXT"})
            << "1; 1; 1; 2";
        // Loops are counted from the innermost outwards: the WHILE and the DO are left, while the
        // FOR around them goes on and prints i in each pass.
        QTest::newRow("BREAK:2 leaves two loops of any kind")
            << Lines({"FOR:i:1:3", "DO", "WHILE:1:=:1", "BREAK:2", "WEND", "LOOP", "PRINT:%d:i",
                      "NEXT"})
            << "1; 2; 3";
        // Every CASE line is tested by itself, so a match does not end the list: for 2 both CASE:2
        // lines run. CASE:ELSE runs when no earlier CASE matched, and more than one ELSE may run,
        // as for 3. The value tested stays readable in Context, here 7.
        QTest::newRow("SWITCH and CASE")
            << Lines({"FOR:n:1:3", "SWITCH:n", "CASE:1:PRINT:one", "CASE:2:PRINT:two",
                      "CASE:ELSE:PRINT:else", "CASE:2:PRINT:two-again",
                      "CASE:ELSE:PRINT:else-again", "NEXT", "SWITCH:7", "CASE:7:SET:hit:1",
                      "CASE:8:SET:hit:2", "PRINT:%d:hit", "PRINT:%d:Context"})
            << "one; two; two-again; else; else-again; 1; 7";
        // RET:2 goes back with a new context, so the next line, CASE:2, matches although SWITCH
        // gave 1. A plain RETURN puts the caller's context back: the SWITCH:3 inside other is
        // forgotten and Context is 7 again.
        QTest::newRow("CASE:n:CALL:label, RET and the context CALL keeps")
            << Lines({"SWITCH:1", "CASE:1:CALL:pick", "CASE:2:PRINT:two", "CASE:ELSE:PRINT:else",
                      "SWITCH:7", "CALL:other", "PRINT:%d:Context", "EXIT", ":pick", "RET:2",
                      ":other", "SWITCH:3", "RETURN"})
            << "two; 7";
        // With a at 5, both < 10 and < 100 hold, but the earlier line wins and the later one must
        // not overwrite its 2. When none holds, Context keeps what SWITCH gave it, here 0.
        QTest::newRow("CSET: the first that holds")
            << Lines({"SET:a:5", "CSET:a:<:3:1", "CSET:a:<:10:2", "CSET:a:<:100:3",
                      "PRINT:%d:Context", "SWITCH:0", "CSET:a:>:9:1", "PRINT:%d:Context"})
            << "2; 0";
        // The handler runs between two statements of the program, and RESUME goes back to the
        // place it left, so the loop goes on with 3. The handler clears Head_ON first, so the
        // condition no longer holds when the program goes on.
        QTest::newRow("ONCALL and RESUME")
            << Lines({"ONCALL:Head_ON:=:1:pet", "FOR:i:1:3", "PRINT:%d:i", "IF:i:=:2:THEN",
                      "SET:Head_ON:1", "ENDIF", "NEXT", "EXIT", ":pet", "PRINT:petted",
                      "SET:Head_ON:0", "RESUME"})
            << "1; 2; petted; 3";
        // Resume type 1 goes on at the label given after it. "skipped" is missing from the trace,
        // so the handler starts before the statement that follows SET:flag:1.
        QTest::newRow("ONCALL: back, then on at a label")
            << Lines({"ONCALL:flag:=:1:handler:1:later", "SET:flag:1", "PRINT:skipped", ":later",
                      "PRINT:later", "EXIT", ":handler", "SET:flag:0", "PRINT:handled", "RESUME"})
            << "handled; later";
        // Type 4 resumes from the top and type 2 at the ONCALL's own line. Pass 1 sets flag, and
        // restart sets again to 1 and starts pass 2. There the second ONCALL fires reline, which
        // returns to its line; flag is set once more and restart starts pass 3. With runs at 3 it
        // leaves before any ONCALL, so again is still 1 but no second "reline" appears.
        QTest::newRow("ONCALL: back to the ONCALL line, or from the top")
            << Lines({"ADD:runs:1", "IF:runs:>:2:done", "ONCALL:flag:=:1:restart:4:done",
                      "ONCALL:again:=:1:reline:2:done", "SET:flag:1", ":done", "PRINT:%d:runs",
                      "EXIT", ":restart", "SET:flag:0", "SET:again:1", "RESUME", ":reline",
                      "SET:again:0", "PRINT:reline", "RESUME"})
            << "reline; 3";
        // The handler would set a to 0, so the final 1 shows that it ran neither for a, whose
        // registration ONCALL:-1 took away, nor for b, whose registration ended with sub.
        QTest::newRow("ONCALL:-n cancels, a subroutine's registration ends with it")
            << Lines({"ONCALL:a:=:1:h", "ONCALL:-1", "SET:a:1", "PRINT:\"not called\"", "CALL:sub",
                      "SET:b:1", "PRINT:%d:a", "EXIT", ":sub", "ONCALL:b:=:1:h", "RETURN", ":h",
                      "PRINT:handler", "SET:a:0", "SET:b:0", "RESUME"})
            << "not called; 1";
        // The host receives values and not names: d arrives as -30 and PINK_BALL as 1. The name
        // after ACTION must be one the robot knows, while ACTION+ and ACTIONX take names of the
        // program's own. The first number after an ACTIONX name is its argument type.
        QTest::newRow("PLAY with arguments")
            << Lines({"PLAY:ACTION:WALK:0:100", "SET:d:-30", "PLAY:ACTION:TURN:d",
                      "PLAY:ACTION:MOVE_HEAD:30:-10", "PLAY:ACTION:SEARCH.HEAD.NORMAL:PINK_BALL",
                      "PLAY:ACTION+:MYDANCE:1", "PLAY:ACTIONX:MYWALK:1:0:50",
                      "PLAY:MWCID:2750:1:2:3", "PLAY:ACTION:SIT"})
            << "PLAY:ACTION:WALK:0:100; PLAY:ACTION:TURN:-30; PLAY:ACTION:MOVE_HEAD:30:-10; "
               "PLAY:ACTION:SEARCH.HEAD.NORMAL:1; PLAY:ACTION+:MYDANCE:1; "
               "PLAY:ACTIONX:MYWALK:1:0:50; PLAY:MWCID:2750:1:2:3; PLAY:ACTION:SIT";
        // Joint readings follow from the last action played. MOVE_HEAD spreads the tilt over two
        // joints: a negative one goes to Head_Tilt (-10 and 0), a positive one to Head_Tilt_2 (0
        // and 20). A pan of 500 is held at the joint's limit of 88. SIT also brings the head back
        // to 0.
        QTest::newRow("joints where the last action left them")
            << Lines({"PRINT:\"%d %d\":LRLeg_3:RFLeg_1", "PLAY:ACTION:MOVE_HEAD:30:-10",
                      "PRINT:\"%d %d %d\":Head_Pan:Head_Tilt:Head_Tilt_2",
                      "PLAY:ACTION:MOVE_HEAD:0:20", "PRINT:\"%d %d\":Head_Tilt:Head_Tilt_2",
                      "PLAY:ACTION:MOVE_HEAD:500:0", "PRINT:%d:Head_Pan", "PLAY:ACTION:SIT",
                      "PRINT:\"%d %d\":LRLeg_3:Head_Pan", "PLAY:ACTION:WALK:0:100",
                      "PRINT:%d:LRLeg_3"})
            << "120 -60; PLAY:ACTION:MOVE_HEAD:30:-10; 30 -10 0; PLAY:ACTION:MOVE_HEAD:0:20; 0 "
               "20; PLAY:ACTION:MOVE_HEAD:500:0; 88; PLAY:ACTION:SIT; 110 0; "
               "PLAY:ACTION:WALK:0:100; 40";
        // Year is compared with a bound and not printed, so the expected trace does not depend on
        // the year of the run.
        QTest::newRow("the system variables of an idle robot")
            << Lines({"PRINT:\"%d %d %d\":Batt_Rest:Distance:AiboType",
                      "PRINT:\"%d %d %d %d\":Head_ON:Pink_Ball:Face:AU_Voice",
                      "PRINT:\"%d %d %d\":Power:Status:Wait", "IF:Year:>=:2000:THEN", "PRINT:dated",
                      "ENDIF"})
            << "80 600 7; 0 0 0 0; 1 0 0; dated";
        // A program's write to Batt_Rest or Distance changes nothing and raises no error, so they
        // still read 80 and 600. The console's SET does change Distance, as consoleLines shows.
        // CLR:SENSORS brings pressed sensors back to 0.
        QTest::newRow("SET on writable system variables, CLR:SENSORS")
            << Lines({"SET:Power:1", "SET:Head_ON:1", "SET:Back_Pat:1",
                      "PRINT:\"%d %d\":Head_ON:Back_Pat", "CLR:SENSORS",
                      "PRINT:\"%d %d\":Head_ON:Back_Pat", "SET:Status:1", "PRINT:%d:Status",
                      "SET:Batt_Rest:5", "ADD:Distance:1", "PRINT:\"%d %d\":Batt_Rest:Distance"})
            << "1 1; 0 0; 1; 80 600";
        // Wait counts the item playing as well as those behind it: 3, then 1 after STOP, which
        // lets the current item finish, and 0 after QUIT, which does not. The clock stands still
        // meanwhile, so no item ends by itself.
        QTest::newRow("STOP and QUIT empty the queue")
            << Lines({"PLAY:MWCID:1", "PLAY:MWCID:2", "PLAY:MWCID:3", "PRINT:%d:Wait", "STOP",
                      "PRINT:%d:Wait", "PLAY:MWCID:4", "QUIT", "PRINT:%d:Wait"})
            << "PLAY:MWCID:1; PLAY:MWCID:2; PLAY:MWCID:3; 3; STOP; 1; PLAY:MWCID:4; QUIT; 0";
        // Conversions the format does not know, such as %s and %q, are printed as they stand and
        // ask for no value. GET prints the bare value, VDUMP puts the name before it.
        QTest::newRow("PRINT, GET and VDUMP")
            << Lines({"SET:x:255", "PRINT:\"x=%d hex=%x pad=%04d left=%-3d| 100%%\":x:x:x:x",
                      "GET:x", "VDUMP:x", "VDUMP:Batt_Rest", "PRINT:\"no %s or %q\""})
            << "x=255 hex=ff pad=0255 left=255| 100%; 255; x = 255; Batt_Rest = 80; no %s or %q";
        // The first VLOAD finds nothing saved and leaves n at 5. The second brings back the saved
        // 5 over the 0.
        QTest::newRow("VSAVE and VLOAD") << Lines({"SET:n:5", "VLOAD:n", "PRINT:%d:n", "VSAVE:n",
                                                   "SET:n:0", "VLOAD:n", "PRINT:%d:n"})
                                         << "5; 5";
        // INIT's number decides what is reset: with 3 the next word becomes AiboId, and with 2 the
        // variables are cleared, so v reads 0. The bare INIT lets the program go on to EXIT.
        QTest::newRow("NONE, INIT, EXIT")
            << Lines({"NONE", "INIT:3:42", "PRINT:%d:AiboId", "SET:v:1", "INIT:2", "PRINT:%d:v",
                      "INIT", "EXIT", "PRINT:after"})
            << "42; 0";
        // The statement keeps n, or the program would print 1 without end. The interpreter's Run()
        // differs: it starts with fresh variables, as consoleVariablesDriveARunningProgram shows.
        QTest::newRow("RUN starts again from the top with the variables")
            << Lines({"ADD:n:1", "PRINT:%d:n", "IF:n:<:3:THEN", "RUN", "ENDIF"}) << "1; 2; 3";
        QTest::newRow("HALT shuts the robot down") << Lines({"HALT", "PRINT:after"}) << "SHUT DOWN";
        QTest::newRow("INIT:9 restarts it") << Lines({"INIT:9", "PRINT:after"}) << "REBOOT";
        // The code is 1, so the first IF falls through and the second jumps to case 1. An
        // underscore starts a comment only as the first character of a line; after a colon, as
        // here, it begins an ordinary name or label.
        QTest::newRow("the generated switch")
            << Lines({"SET:__cmrcode_emoticonCode:1",
                      "IF:__cmrcode_emoticonCode:==:0:__cmrcode___actioncase0",
                      "IF:__cmrcode_emoticonCode:==:1:__cmrcode___actioncase1",
                      "GO:__cmrcode___actionswitch0break", ":__cmrcode___actioncase0",
                      "PLAY:MWCID:26500", "SET:__cmrcode_knownAction:1",
                      "GO:__cmrcode___actionswitch0break", ":__cmrcode___actioncase1",
                      "PLAY:MWCID:26501", "SET:__cmrcode_knownAction:1",
                      "GO:__cmrcode___actionswitch0break", ":__cmrcode___actionswitch0break",
                      "PLAY:MWCID:__cmrcode_knownAction"})
            << "PLAY:MWCID:26501; PLAY:MWCID:1";
    }
    void programs() {
        QFETCH(QByteArray, program);
        QFETCH(QString, trace);
        QCOMPARE(QString::fromStdString(Trace(program)), trace);
    }

    void operators_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<bool>("holds");
        // A condition holds when its result is not 0. The row 6 & 1 tells the bitwise operator
        // from the logical one: the bits share nothing and give 0, while 6 && 1 would hold.
        const struct {
            const char* op;
            int a, b;
            bool holds;
        } rows[] = {{"=", 2, 2, true},   {"==", 2, 3, false}, {"<>", 2, 3, true},
                    {"!=", 2, 2, false}, {"<", -1, 0, true},  {"<=", 1, 0, false},
                    {">", 1, 0, true},   {">=", 0, 0, true},  {"&", 6, 1, false},
                    {"|", 0, 0, false},  {"^", 5, 5, false},  {"&&", 2, 3, true},
                    {"||", 0, 4, true},  {"&&", 2, 0, false}};
        for (const auto& row : rows) {
            QTest::addRow("%d %s %d", row.a, row.op, row.b)
                << row.op << row.a << row.b << row.holds;
        }
    }
    void operators() {
        QFETCH(QString, op);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(bool, holds);
        const QString condition = QString("%1:%2:%3").arg(a).arg(op).arg(b);
        // The condition goes through both IF and WHILE, so the two must agree. BREAK ends the
        // WHILE after one pass: a condition that holds gives "1; 2", one that fails gives "0"
        // alone.
        const QByteArray program =
            Lines({"IF:" + condition + ":THEN", "PRINT:1", "ELSE", "PRINT:0", "ENDIF",
                   "WHILE:" + condition, "PRINT:2", "BREAK", "WEND"});
        QCOMPARE(Trace(program), holds ? std::string("1; 2") : std::string("0"));
    }

    // What the console says, and that nothing of a refused program runs.
    void errors_data() {
        // The expected trace is kept as bytes, unlike in programs_data, because one row has a byte
        // that is not valid UTF-8 and would not survive the way through QString.
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QByteArray>("trace");
        QTest::newRow("line of 128 bytes")
            << "PLAY:MWCID:1\n" + QByteArray(127, 'A') + "\n"
            << QByteArray("ERROR: line 2: the line is longer than 127 bytes");
        // 10 characters, 115 dashes and the two bytes of CR LF make exactly 127, the longest line
        // accepted.
        QTest::newRow("127 bytes with CR LF")
            << "SET:a:1 //" + QByteArray(115, '-') + "\r\nPLAY:MWCID:a"
            << QByteArray("PLAY:MWCID:1");
        QTest::newRow("unknown statement") << Lines({"PLAY:MWCID:1", "JUMP:x"})
                                           << QByteArray("ERROR: line 2: unknown statement JUMP");
        QTest::newRow("lower-case statement")
            << Lines({"set:a:1"}) << QByteArray("ERROR: line 1: unknown statement set");
        // Blank lines count, so the number in the message is the one an editor shows.
        QTest::newRow("unknown label") << Lines({"PLAY:MWCID:1", "", "GO:nowhere"})
                                       << QByteArray("ERROR: line 3: unknown label nowhere");
        // Labels are compared as text and not as numbers, so 0100 does not find 100.
        QTest::newRow("numeric label unknown by its text")
            << Lines({":100", "GO:0100"}) << QByteArray("ERROR: line 2: unknown label 0100");
        QTest::newRow("label twice")
            << Lines({":a", ":a"}) << QByteArray("ERROR: line 2: label a is defined twice");
        QTest::newRow("label line with more")
            << Lines({":a b"}) << QByteArray("ERROR: line 1: a label line holds its label only");
        QTest::newRow("bad number")
            << Lines({"SET:a:0x1G"}) << QByteArray("ERROR: line 1: bad number 0x1G");
        // This is 2 to the power of 32, the first value that no longer fits in 32 bits.
        QTest::newRow("number too large")
            << Lines({"SET:a:4294967296"}) << QByteArray("ERROR: line 1: bad number 4294967296");
        QTest::newRow("bad word") << Lines({"SET:a:b-c"})
                                  << QByteArray("ERROR: line 1: bad word b-c");
        QTest::newRow("a constant is no variable")
            << Lines({"SET:ON:1"}) << QByteArray("ERROR: line 1: bad variable ON");
        QTest::newRow("string left open") << Lines({"PRINT:\"abc"})
                                          << QByteArray(
                                                 "ERROR: line 1: a string without its "
                                                 "closing quote");
        // The conversions in the format are counted at load, so a PRINT that lacks a value is
        // refused before anything runs.
        QTest::newRow("PRINT short of values")
            << Lines({"PRINT:\"%d and %x\":a"})
            << QByteArray("ERROR: line 1: PRINT's format asks for 2 values but has 1");
        QTest::newRow("unknown operator") << Lines({"IF:1:=>:2:THEN", "ENDIF"})
                                          << QByteArray("ERROR: line 1: unknown operator =>");
        QTest::newRow("words missing")
            << Lines({"SET:a"}) << QByteArray("ERROR: line 1: SET takes 2 words after it, not 1");
        QTest::newRow("forms by count")
            << Lines({"RND:a:1:2:3"})
            << QByteArray("ERROR: line 1: RND takes 1, 2 or 3 words after it, not 4");
        QTest::newRow("PLAY of something else")
            << Lines({"PLAY:MOTION:1"}) << QByteArray("ERROR: line 1: PLAY cannot play MOTION");
        QTest::newRow("unknown action") << Lines({"PLAY:ACTION:FLY"})
                                        << QByteArray("ERROR: line 1: the ERS-7 has no action FLY");
        QTest::newRow("an ERS-210 action on the ERS-7")
            << Lines({"PLAY:ACTION:PALONE.AUTO.TAILUP"})
            << QByteArray("ERROR: line 1: the ERS-7 has no action PALONE.AUTO.TAILUP");
        QTest::newRow("too many action arguments")
            << Lines({"PLAY:ACTION:WALK:1:2:3:4"})
            << QByteArray("ERROR: line 1: PLAY takes 3 values after the action at most");
        QTest::newRow("ACTIONX type")
            << Lines({"PLAY:ACTIONX:A:5"})
            << QByteArray("ERROR: line 1: an action's argument type is 0 to 4, not 5");
        // Statements of the older dialect get a message of their own instead of "unknown
        // statement", so someone who brings an old program learns why it is refused. This row and
        // the next three cover the forms recognised by statement, by PLAY's first word, by WAIT's
        // word and by the place of IF's operator.
        QTest::newRow("1.x POSE")
            << Lines({"POSE:AIBO:sit:::1"})
            << QByteArray(
                   "ERROR: line 1: POSE is R-CODE 1.x (ERS-110/111); the ERS-7 does not "
                   "know it");
        QTest::newRow("1.x PLAY region")
            << Lines({"PLAY:SOUND:aku1_xxx<50"})
            << QByteArray(
                   "ERROR: line 1: PLAY:SOUND is R-CODE 1.x (ERS-110/111); the ERS-7 "
                   "does not know it");
        QTest::newRow("1.x WAIT region")
            << Lines({"WAIT:HEAD"})
            << QByteArray(
                   "ERROR: line 1: WAIT:HEAD is R-CODE 1.x (ERS-110/111); the ERS-7 does "
                   "not know it");
        QTest::newRow("1.x IF with its operator first")
            << Lines({":200", "IF:=:Melody_id:1:200"})
            << QByteArray(
                   "ERROR: line 2: IF with its operator first is R-CODE 1.x "
                   "(ERS-110/111); the ERS-7 does not know it (write IF:a:=:b)");
        QTest::newRow("EDIT in a program")
            << Lines({"EDIT"})
            << QByteArray(
                   "ERROR: line 1: EDIT belongs to the console (EDIT ... END loads a "
                   "program); a program cannot hold it");
        QTest::newRow("ELSE alone")
            << Lines({"ELSE"}) << QByteArray("ERROR: line 1: ELSE without IF ... THEN");
        QTest::newRow("WEND alone")
            << Lines({"SET:a:1", "WEND"})
            << QByteArray("ERROR: line 2: WEND without its opening statement");
        QTest::newRow("LOOP alone")
            << Lines({"LOOP"}) << QByteArray("ERROR: line 1: LOOP without its opening statement");
        QTest::newRow("crossed blocks")
            << Lines({"WHILE:1:=:1", "FOR:i:1:2", "WEND", "NEXT"})
            << QByteArray("ERROR: line 3: WEND without its opening statement");
        // The message names the line of the DO that stays open, not the end of the program where
        // the lack is noticed.
        QTest::newRow("DO left open")
            << Lines({"DO", "PLAY:MWCID:1"}) << QByteArray("ERROR: line 1: DO without LOOP");
        QTest::newRow("DO with something else")
            << Lines({"DO:IF:a:=:1", "LOOP"})
            << QByteArray("ERROR: line 1: DO takes WHILE or UNTIL, not IF");
        QTest::newRow("BREAK outside a loop") << Lines({"IF:1:=:1:THEN", "BREAK", "ENDIF"})
                                              << QByteArray("ERROR: line 2: BREAK outside a loop");
        // The depth is checked at load against the loops around the statement. That is why the
        // count must be a constant, as the next row shows.
        QTest::newRow("BREAK:3 inside 2 loops")
            << Lines({"DO", "DO", "BREAK:3", "LOOP", "LOOP"})
            << QByteArray("ERROR: line 3: BREAK:3 inside 2 loops");
        QTest::newRow("BREAK with a variable")
            << Lines({"DO", "BREAK:n", "LOOP"})
            << QByteArray("ERROR: line 2: BREAK takes a constant here, not n");
        QTest::newRow("CASE with nothing to do")
            << Lines({"CASE:1"}) << QByteArray("ERROR: line 1: CASE needs a value and a statement");
        QTest::newRow("CASE holding a block")
            << Lines({"CASE:1:WHILE:a:=:1", "WEND"})
            << QByteArray("ERROR: line 1: CASE cannot hold WHILE, which opens or closes a block");
        QTest::newRow("CASE in CASE") << Lines({"CASE:1:CASE:2:NONE"})
                                      << QByteArray("ERROR: line 1: CASE cannot hold another CASE");
        // The number of words decides which AND is meant: AND:a:10 is arithmetic, while this form
        // with an operator and a label is a condition row and needs an IF or another row directly
        // above it.
        QTest::newRow("AND without IF")
            << Lines({"SET:a:1", "AND:a:=:1:x", ":x"})
            << QByteArray("ERROR: line 2: AND with a condition continues an IF on the line above");
        QTest::newRow("rows that end differently")
            << Lines({"IF:a:=:1:THEN", "AND:b:=:1:x", "ENDIF", ":x"})
            << QByteArray(
                   "ERROR: line 2: the rows of one condition end alike: AND ends with x, "
                   "the IF with THEN");
        QTest::newRow("ELSE with a label after THEN")
            << Lines({"IF:a:=:1:THEN", "ELSE::x", "ENDIF", ":x"})
            << QByteArray("ERROR: line 2: ELSE with a label follows an IF that goes to a label");
        QTest::newRow("ONCALL resume type")
            << Lines({"ONCALL:a:=:1:h:6:h", ":h"})
            << QByteArray("ERROR: line 1: ONCALL's resume type is 0 to 5, not 6");
        QTest::newRow("ONCALL cancels with a negative count")
            << Lines({"ONCALL:2"})
            << QByteArray(
                   "ERROR: line 1: ONCALL cancels registrations with a negative count "
                   "(ONCALL:-1)");
        QTest::newRow("INIT's numbers")
            << Lines({"INIT:5"})
            << QByteArray("ERROR: line 1: INIT takes 0, 1, 2, 3, 4 or 9, not 5");
        QTest::newRow("VSAVE's file names")
            << Lines({"VSAVE:toolongname"})
            << QByteArray(
                   "ERROR: line 1: VSAVE keeps a variable in a file named after it: "
                   "toolongname is longer than 8 characters");
        QTest::newRow("a system variable declared")
            << Lines({"GLOBAL:Head_Pan:0"})
            << QByteArray("ERROR: line 1: Head_Pan is a system variable; it cannot be declared");
        QTest::newRow("CLR of something else")
            << Lines({"CLR:ALL"}) << QByteArray("ERROR: line 1: CLR clears SENSORS, not ALL");
        QTest::newRow("binary bytes") << QByteArray("SET:a:1\n\x01\xff\x00 junk\nX\x80Y:1", 22)
                                      << QByteArray("ERROR: line 3: unknown statement X\x80Y");
        // Errors met while running stop the program where they happen.
        QTest::newRow("RETURN without CALL")
            << Lines({"PLAY:MWCID:1", "RETURN", "PLAY:MWCID:2"})
            << QByteArray("PLAY:MWCID:1; ERROR: line 2: RETURN without CALL");
        // The depth is bounded by the interpreter's own stack limit, so a runaway program ends
        // with a message and does not use up the memory of the process.
        QTest::newRow("recursion without end")
            << Lines({":down", "CALL:down"})
            << QByteArray(
                   "ERROR: line 2: stack overflow: the robot's stack holds 32768 entries "
                   "(a recursion without end, or GO out of a subroutine?)");
        // GO leaves sub without ending its CALL, so each round leaves its entries on the stack
        // until the limit is met.
        QTest::newRow("GO out of a subroutine, again and again")
            << Lines({":top", "CALL:sub", ":sub", "GO:top"})
            << QByteArray(
                   "ERROR: line 2: stack overflow: the robot's stack holds 32768 entries "
                   "(a recursion without end, or GO out of a subroutine?)");
        // Pushed values and calls meet the same limit of 32768 entries.
        QTest::newRow("pushing without end")
            << Lines({":top", "PUSH:1", "GO:top"})
            << QByteArray(
                   "ERROR: line 2: stack overflow: the robot's stack holds 32768 entries "
                   "(a recursion without end, or GO out of a subroutine?)");
        QTest::newRow("POP of nothing")
            << Lines({"POP"}) << QByteArray("ERROR: line 1: POP finds nothing pushed");
        // The 1 is still on the stack, but a subroutine sees only what it pushed itself. Values
        // for it must be passed with a count and taken by ARG.
        QTest::newRow("the stack does not cross a CALL")
            << Lines({"PUSH:1", "CALL:sub", ":sub", "POP:x"})
            << QByteArray("ERROR: line 4: POP finds nothing pushed in this subroutine");
        QTest::newRow("CALL short of values")
            << Lines({"PUSH:1", "CALL:sub:2", ":sub"})
            << QByteArray("ERROR: line 2: CALL passes 2 values but finds 1 pushed");
        QTest::newRow("ARG beyond the arguments")
            << Lines({"CALL:sub", ":sub", "ARG:a"})
            << QByteArray("ERROR: line 3: ARG finds no argument left (the CALL passed 0)");
        QTest::newRow("arguments left")
            << Lines({"PUSH:1", "PUSH:2", "CALL:sub:2", "EXIT", ":sub", "ARG:a", "RETURN"})
            << QByteArray(
                   "ERROR: line 7: the subroutine took 1 of its 2 arguments (ARG takes "
                   "each)");
        // The condition 1 = 1 holds at once, so the handler starts without any variable being set.
        QTest::newRow("RETURN in an interrupt routine")
            << Lines({"ONCALL:1:=:1:h", "NONE", ":h", "RETURN"})
            << QByteArray("ERROR: line 4: RETURN inside an interrupt routine (RESUME ends it)");
        QTest::newRow("RESUME outside one")
            << Lines({"RESUME"})
            << QByteArray("ERROR: line 1: RESUME outside an interrupt routine");
        // a calls itself and never returns, so each level adds a registration and none is dropped.
        // The condition 0 = 1 never holds, so no handler gets in the way before the 65th.
        QTest::newRow("more than 64 ONCALLs")
            << Lines({"CALL:a", ":a", "ONCALL:0:=:1:a", "CALL:a"})
            << QByteArray(
                   "ERROR: line 3: more than 64 ONCALL registrations (ONCALL:-n cancels "
                   "them)");
        // zero is a plain variable that was never set and reads 0, so the division can only be
        // refused while the program runs.
        QTest::newRow("division by zero")
            << Lines({"SET:a:1", "DIV:a:zero"}) << QByteArray("ERROR: line 2: division by zero");
        QTest::newRow("division by zero on the stack")
            << Lines({"PUSH:1", "PUSH:0", "MOD"}) << QByteArray("ERROR: line 3: division by zero");
        // 30000 is the longest wait allowed. The range is checked when the statement runs, so the
        // PLAY before the second WAIT is still in the trace.
        QTest::newRow("WAIT out of range")
            << Lines({"WAIT:30000", "PLAY:MWCID:1", "WAIT:30001"})
            << QByteArray("PLAY:MWCID:1; ERROR: line 3: WAIT takes 1 to 30000 ms, not 30001");
    }
    void errors() {
        QFETCH(QByteArray, program);
        QFETCH(QByteArray, trace);
        QCOMPARE(QByteArray::fromStdString(Trace(program)), trace);
    }

    // The robot's limits hold against programs that would take its memory.
    void limits_data() {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QByteArray>("error");
        QByteArray statements;
        // The <= adds one statement more than allowed, 32769 in all, so the error must fall on the
        // very last line.
        for (std::size_t i = 0; i <= RCodeProgram::MAX_STATEMENTS; ++i) {
            statements += "NONE\n";
        }
        QTest::newRow("statements") << statements
                                    << QByteArray(
                                           "ERROR: line 32769: the program has more than "
                                           "32768 statements; the robot holds no more");
        QByteArray names;
        // i runs from 0 to 16384 and each line brings two new names: 16385 * 2 = 32770. The 16385
        // statements stay below their own limit, so the names are what is refused.
        for (std::size_t i = 0; i <= RCodeProgram::MAX_NAMES / 2; ++i) {
            names += "SET:a" + QByteArray::number(qulonglong(i)) + ":b" +
                     QByteArray::number(qulonglong(i)) + "\n";
        }
        QTest::newRow("names") << names
                               << QByteArray(
                                      "ERROR: the program names 32770 variables and "
                                      "labels; the robot's dictionary holds 32768");
        QByteArray bytes;
        // Adds lines of 8 bytes until the size first exceeds the limit: 65537 lines, 524296 bytes.
        // That is also too many statements, so the expected message requires the size to be
        // checked first.
        while (bytes.size() <= int(RCodeProgram::MAX_SIZE)) {
            bytes += "SET:a:1\n";
        }
        QTest::newRow("bytes") << bytes
                               << "ERROR: the program has " + QByteArray::number(bytes.size()) +
                                      " bytes; the robot holds 524288";
    }
    void limits() {
        QFETCH(QByteArray, program);
        QFETCH(QByteArray, error);
        TraceHost host;
        RCodeInterpreter interpreter(host);
        // A refused Load must leave nothing behind that could be started: no program is held, Run
        // gives a reason and the interpreter stays idle.
        QCOMPARE(QByteArray::fromStdString(interpreter.Load(program.toStdString())), error);
        QVERIFY(!interpreter.HasProgram());
        QVERIFY(!interpreter.Run(0).empty());
        QVERIFY(!interpreter.IsRunning());
    }

    // Many labels load at once, and a jump to the last one finds it.
    void manyLabels() {
        QByteArray program = "GO:l29999\n";
        for (int i = 0; i < 30000; ++i) {
            program += ":l" + QByteArray::number(i) + "\n";
        }
        program += "PLAY:MWCID:1\n";
        // Guards the test itself: if the size limit were lowered, this line would fail and not the
        // comparison below, whose message would mislead. The 30000 labels also stay within the
        // 32768 names and statements allowed.
        QVERIFY(program.size() <= int(RCodeProgram::MAX_SIZE));
        QCOMPARE(Trace(program), std::string("PLAY:MWCID:1"));
    }

    // An endless loop uses its slice and no more, and goes on a clock tick later; the host
    // goes on and can stop it.
    void endlessLoopsKeepToTheirSlice() {
        TraceHost host;
        RCodeInterpreter interpreter(host);
        QCOMPARE(interpreter.Load(Lines({":spin", "ADD:n:1", "GO:spin"}).toStdString()),
                 std::string());
        QCOMPARE(interpreter.Run(0), std::string());
        // The second argument is the number of statements the slice may use. The program is not
        // waiting for anything, so the wake time returned is simply one tick later.
        QCOMPARE(interpreter.Step(0, 1000), std::int64_t(RCodeInterpreter::TICK_MS));
        // A round costs two statements, ADD and GO, and the label costs none: 1000 / 2 = 500.
        QCOMPARE(interpreter.Get("n"), std::optional<std::int32_t>(500));
        QVERIFY(interpreter.IsRunning());
        interpreter.Stop();
        // After Stop no further statement runs, so n stays at 500, and the variables can still be
        // read.
        QCOMPARE(interpreter.Step(0), RCodeInterpreter::STOPPED);
        QCOMPARE(interpreter.Get("n"), std::optional<std::int32_t>(500));
    }

    // The shape of the program on the stick: a loop that waits for the console to set a
    // variable, plays what it names, and waits for the action to end.
    void consoleVariablesDriveARunningProgram() {
        TraceHost host;
        host.actionMs = 1500;
        host.timed = true;
        RCodeInterpreter interpreter(host);
        // toPlay is set back to -1 as soon as its value is copied to code, so one Set from the
        // console plays one item and the next pass waits again.
        const QByteArray program = Lines({"GLOBAL:toPlay:-1", ":main", "WHILE:toPlay:<:0",
                                          "WAIT:100", "WEND", "SET:code:toPlay", "SET:toPlay:-1",
                                          "PLAY:MWCID:code", "WAIT", "PLAY:MWCID:0", "GO:main"});
        QCOMPARE(interpreter.Load(program.toStdString()), std::string());
        interpreter.Set("toPlay", 5);  // before RUN: forgotten, the program starts afresh
        QCOMPARE(interpreter.Run(0), std::string());
        // The loop begins at 0 and sleeps in WAIT:100, so the next slice is due at 100.
        QCOMPARE(interpreter.Step(0), std::int64_t(100));
        QCOMPARE(interpreter.Get("toPlay"), std::optional<std::int32_t>(-1));
        QCOMPARE(interpreter.Step(40), std::int64_t(100));  // still asleep
        // Set only stores the value. The program sees it when it wakes and WHILE tests toPlay
        // again, not at 40.
        interpreter.Set("toPlay", 7);
        host.now = 100;
        // The item starts at 100 and lasts 1500 ms, and the bare WAIT sleeps until it ends.
        QCOMPARE(interpreter.Step(100), std::int64_t(1600));  // playing, then WAIT
        host.now = 1600;
        // The second item plays until 3100, but WAIT with a number waits for that time alone and
        // not for the queue, so the loop wakes after 100 ms.
        QCOMPARE(interpreter.Step(1600), std::int64_t(1700));  // back in the loop
        QCOMPARE(host.trace, std::string("@100 PLAY:MWCID:7; @1600 PLAY:MWCID:0"));
        QVERIFY(interpreter.IsRunning());
    }

    // PLAY returns at once; Wait counts what is queued, WAIT and WAIT:0 wait for it, and
    // actions play one after the other.
    void actionsQueueAndWait() {
        TraceHost host;
        host.actionMs = 1000;
        host.timed = true;
        RCodeInterpreter interpreter(host);
        // Both first actions reach the host at 0, because PLAY hands an item over when it is
        // queued and not when it starts. They last until 2000, where WAIT:0 goes on. SIT ends at
        // 3000, but the WHILE looks at Wait once per tick and notices at 3008.
        const QByteArray program =
            Lines({"PLAY:ACTION:STAND", "PLAY:ACTION:MOVE_HEAD:20:0", "PRINT:%d:Wait", "WAIT:0",
                   "PRINT:%d:Wait", "PLAY:ACTION:SIT", "WHILE:Wait:>:0", "WEND", "PRINT:polled",
                   "PLAY:MWCID:2750", "WAIT:MOTION_ALL", "PRINT:%d:Wait"});
        // The WHILE loop moves the clock by one tick per slice, so a second of polling needs more
        // room than a program that sleeps; 1000 slices leave plenty.
        RunToEnd(interpreter, host, program, 1000);
        QCOMPARE(host.trace, std::string("@0 PLAY:ACTION:STAND; @0 PLAY:ACTION:MOVE_HEAD:20:0; "
                                         "@0 2; @2000 0; @2000 PLAY:ACTION:SIT; @3008 polled; "
                                         "@3008 PLAY:MWCID:2750; @4008 0"));
    }

    // A program that plays faster than the robot can waits for room in the queue.
    void aFullQueueHoldsPlay() {
        TraceHost host;
        host.actionMs = 100;
        RCodeInterpreter interpreter(host);
        QCOMPARE(interpreter.Load(Lines({":again", "PLAY:MWCID:1", "GO:again"}).toStdString()),
                 std::string());
        QCOMPARE(interpreter.Run(0), std::string());
        // The loop fills the queue within one slice and then stops at a PLAY that has no room. The
        // first item lasts 100 ms, so that is when a place becomes free.
        QCOMPARE(interpreter.Step(0), std::int64_t(100));  // the first one must end first
        QCOMPARE(interpreter.Get("Wait"),
                 std::optional<std::int32_t>(int(RCodeInterpreter::MAX_QUEUED)));
    }

    // SYNC waits for the console's SYNC; the program's other waits do not end it.
    void syncWaitsForTheConsole() {
        TraceHost host;
        RCodeInterpreter interpreter(host);
        QCOMPARE(interpreter.Load(Lines({"PRINT:before", "SYNC", "PRINT:after"}).toStdString()),
                 std::string());
        QCOMPARE(interpreter.Run(0), std::string());
        QCOMPARE(interpreter.Step(0), RCodeInterpreter::UNTIL_CONSOLE);
        QVERIFY(interpreter.IsWaitingForSync());
        // Time alone does not end the wait: 5 seconds later the answer is the same.
        QCOMPARE(interpreter.Step(5000), RCodeInterpreter::UNTIL_CONSOLE);
        interpreter.Sync();
        // Sync only lifts the wait. The rest of the program runs in the next Step, which prints
        // "after" and reaches the end.
        QCOMPARE(interpreter.Step(5000), RCodeInterpreter::STOPPED);
        QCOMPARE(host.trace, std::string("before; after"));
    }

    // Lines typed at the console run at once; statements that need a program are refused
    // without stopping the one that runs. The console's SET stands in for the sensors.
    void consoleLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("trace");
        QTest::newRow("PLAY:ACTION") << "PLAY:ACTION:STAND"
                                     << ""
                                     << "PLAY:ACTION:STAND";
        QTest::newRow("PRINT a global") << "PRINT:%d:n"
                                        << ""
                                        << "3";
        QTest::newRow("arithmetic") << "ADD:n:2"
                                    << ""
                                    << "";
        QTest::newRow("a sensor pressed") << "SET:Head_ON:1"
                                          << ""
                                          << "";
        // In a program this write would be ignored. From the console it replaces the reading,
        // which lets a test or a user play the part of the sensor.
        QTest::newRow("a reading") << "SET:Distance:120"
                                   << ""
                                   << "";
        QTest::newRow("a reading out of its range") << "SET:Head_Pan:100"
                                                    << "ERROR: Head_Pan takes -88 to 88"
                                                    << "";
        QTest::newRow("the robot's own") << "SET:Wait:2"
                                         << "ERROR: Wait is kept by the robot itself"
                                         << "";
        QTest::newRow("GO") << "GO:main"
                            << "ERROR: GO belongs in a program"
                            << "";
        QTest::newRow("WHILE") << "WHILE:1:=:1"
                               << "ERROR: WHILE belongs in a program"
                               << "";
        QTest::newRow("CASE") << "CASE:1:NONE"
                              << "ERROR: CASE belongs in a program"
                              << "";
        QTest::newRow("unknown") << "FLY:AWAY"
                                 << "ERROR: unknown statement FLY"
                                 << "";
        // A program skips comment lines, but a line typed at the console must hold a statement.
        QTest::newRow("a comment") << "// nothing"
                                   << "ERROR: not a statement"
                                   << "";
        QTest::newRow("division by zero") << "DIV:n:0"
                                          << "ERROR: division by zero"
                                          << "";
    }
    void consoleLines() {
        QFETCH(QString, line);
        QFETCH(QString, error);
        QFETCH(QString, trace);
        TraceHost host;
        RCodeInterpreter interpreter(host);
        // The program loops over a WAIT, so it is still running, but asleep, while the typed line
        // is carried out.
        QCOMPARE(
            interpreter.Load(Lines({":main", "GLOBAL:n:3", "WAIT:100", "GO:main"}).toStdString()),
            std::string());
        QCOMPARE(interpreter.Run(0), std::string());
        // This slice runs GLOBAL:n:3 and goes to sleep until 100. Without it n would not be 3 yet,
        // which the PRINT and ADD rows depend on.
        interpreter.Step(0);
        // Time 10 lies before the program's wake time, so the trace can hold nothing but what the
        // typed line does.
        QCOMPARE(QString::fromStdString(interpreter.ExecuteLine(line.toStdString(), 10)), error);
        QCOMPARE(QString::fromStdString(host.trace), trace);
        QVERIFY(interpreter.IsRunning());
        if (line == "ADD:n:2") {
            QCOMPARE(interpreter.Get("n"), std::optional<std::int32_t>(5));
        }
        // The accepted SET rows are read back from their own text: SET:Distance:120 gives the name
        // Distance and the value 120. New rows of that form are checked without further code.
        if (line.startsWith("SET:") && error.isEmpty()) {
            const QString name = line.section(':', 1, 1);
            QCOMPARE(interpreter.Get(name.toStdString()),
                     std::optional<std::int32_t>(line.section(':', 2).toInt()));
        }
    }

    // Names sent from the console fill the robot's dictionary and no more.
    void theConsoleCannotOverfillTheDictionary() {
        TraceHost host;
        RCodeInterpreter interpreter(host);
        // All MAX_NAMES places can be filled from here, so the system variables do not use up any
        // of them.
        for (std::size_t i = 0; i < RCodeProgram::MAX_NAMES; ++i) {
            QCOMPARE(interpreter.Set("v" + std::to_string(i), 1), std::string());
        }
        QCOMPARE(interpreter.Set("one_more", 1), std::string("the robot's dictionary is full"));
        QCOMPARE(interpreter.ExecuteLine("GLOBAL:another", 0),
                 std::string("ERROR: the robot's dictionary is full"));
        // Reading an unknown name is no error and must not add it, as there is no room left. PRINT
        // takes it as 0, while Get returns nothing, which tells "unknown" from "zero".
        QCOMPARE(interpreter.ExecuteLine("PRINT:%d:unknown", 0), std::string());
        QCOMPARE(interpreter.Set("v0", 2), std::string());  // the names it has stay writable
        QCOMPARE(interpreter.Get("unknown"), std::nullopt);
    }

    // RUN waits for a battery of 20 % at least.
    void runNeedsTheBattery() {
        TraceHost host;
        RCodeInterpreter interpreter(host);
        QCOMPARE(interpreter.Load("PRINT:ran"), std::string());
        // The reading set before Run still counts when Run checks it, unlike a program's own
        // variables, which start afresh.
        QCOMPARE(interpreter.Set("Batt_Rest", 19), std::string());
        QCOMPARE(interpreter.Run(0),
                 std::string("the battery holds 19 %; a program runs from 20 %"));
        QVERIFY(!interpreter.IsRunning());
        // 20 is the lowest level accepted. The value also outlasts the second Load inside
        // RunToEnd.
        QCOMPARE(interpreter.Set("Batt_Rest", 20), std::string());
        QCOMPARE(RunToEnd(interpreter, host, "PRINT:ran"), std::string("ran"));
    }

    // Programs in the shape of the maker's ERS-7 samples run without an error while the
    // console presses the robot's sensors.
    void programsShapedLikeTheSamples_data() {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QStringList>("played");
        QTest::newRow("sensor dispatch")
            << SensorDispatchProgram()
            << QStringList{"PLAY:ACTION:STAND", "PLAY:ACTION:MOVE_HEAD:0:30", "PLAY:MWCID:2750",
                           "PLAY:MWCID:2471", "PLAY:ACTION:MOVE_HEAD:0:0"};
        // The entries are searched as parts of the trace, so "PLAY:ACTION:TURN:" without an angle
        // accepts any turn.
        QTest::newRow("random walk with an interrupt")
            << RandomWalkProgram()
            << QStringList{"PLAY:ACTION:STAND", "PLAY:ACTION:TURN:",     "PLAY:ACTION:WALK:0:100",
                           "PLAY:MWCID:2471",   "PLAY:ACTION:STOP_WALK", "PLAY:ACTION:TURN:180"};
    }
    void programsShapedLikeTheSamples() {
        QFETCH(QByteArray, program);
        QFETCH(QStringList, played);
        TraceHost host;
        host.actionMs = 700;
        RCodeInterpreter interpreter(host);
        QCOMPARE(interpreter.Load(program.toStdString()), std::string());
        QCOMPARE(interpreter.Run(0), std::string());
        // Runs 60 simulated seconds and changes sensors at the start of seconds 10, 20 and 30,
        // between two slices, as a console would.
        for (int second = 0; second < 60; ++second) {
            if (second == 10) {
                interpreter.Set("Head_ON", 1);
                interpreter.Set("Jaw_ON", 1);
            } else if (second == 20) {
                interpreter.Set("Back_Pat", 1);
            } else if (second == 30) {
                interpreter.Set("Distance", 100);
            }
            // Steps until the next wake time falls outside this second. If a long wait carries the
            // clock further, the seconds it covers make no step, and a sensor set in them is seen
            // at the next wake.
            for (std::int64_t next = host.now; next < (second + 1) * 1000;) {
                next = interpreter.Step(host.now);
                // These programs are meant to run without end, so stopping for any reason fails
                // the test and shows the trace so far.
                QVERIFY2(next != RCodeInterpreter::STOPPED, host.trace.c_str());
                // The clock moves on by at least 1 ms even if Step asks to be called again at
                // once; otherwise this loop could stay at one moment for ever.
                host.now = std::max(next, host.now + 1);
            }
        }
        // The interpreter prints its errors to the host, so an error that occurred while running
        // would be in the trace.
        QVERIFY2(host.trace.find("ERROR") == std::string::npos, host.trace.c_str());
        // Checks that each item occurs somewhere, not the order or how often, so the programs may
        // play other things in between.
        for (const QString& item : played) {
            QVERIFY2(host.trace.find(item.toStdString()) != std::string::npos,
                     qPrintable(item + " not in " + QString::fromStdString(host.trace)));
        }
    }
};

QTEST_GUILESS_MAIN(RCodeInterpreterTest)
#include "RCodeInterpreterTest.moc"
