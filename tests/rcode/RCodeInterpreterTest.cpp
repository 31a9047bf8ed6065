/*
 * Runs small programs through CRCodeInterpreter and compares what they ask of a fake robot,
 * TraceHost, with an expected string. RunToEnd loads a program, starts it and steps it on a clock
 * that jumps to each wake time, so waits take no real time. Errors are printed to the same host,
 * so one comparison covers actions and messages alike. The last tests call Load, Run and Step
 * themselves, in that order, to look at the state between slices.
 */
#include <QTest>

#include "rcode/RCodeInterpreter.h"

namespace {

// Records what the program asks of the robot; every item plays for actionMs.
struct TraceHost : IRCodeHost {
    // The returned duration is what a WAIT without a number waits for. With the default of 0 such
    // a WAIT is over at once.
    int PlayMwcItem(std::int32_t mcid) override {
        Add("PLAY MWCID " + std::to_string(mcid));
        return actionMs;
    }
    int PlayAction(const std::string& name) override {
        Add("PLAY ACTION " + name);
        return actionMs;
    }
    // The statement arrives as the program wrote it, STOP or QUIT, and goes into the trace
    // unchanged.
    void StopAction(const std::string& statement) override { Add(statement); }
    // Error messages come in here, which is how they end up in the trace after the actions played
    // before them.
    void Print(const std::string& line) override { Add(line); }
    void Add(const std::string& entry) {
        // Entries are joined by "; ", with none before the first. With timed set and now at 100 an
        // entry reads "@100 PLAY MWCID 7".
        trace +=
            (trace.empty() ? "" : "; ") + (timed ? "@" + std::to_string(now) + " " : "") + entry;
    }

    std::string trace;
    int actionMs = 0;
    bool timed = false;
    // The interpreter is handed the time as an argument and does not move this field; whoever
    // calls Step has to keep the two equal, or the stamps are wrong.
    std::int64_t now = 0;
};

// "a\nb" from {"a", "b"}.
QByteArray Lines(const QStringList& lines) {
    return lines.join('\n').toUtf8();
}

// Loads and runs a program to its end on a clock that jumps to each wake time; gives up
// after `slices` slices (an endless program).
std::string RunToEnd(CRCodeInterpreter& interpreter, TraceHost& host, const QByteArray& program,
                     int slices = 100) {
    // Load returns an empty string on success. On failure the message has been printed too, so the
    // trace already holds it.
    if (!interpreter.Load(program.toStdString()).empty()) {
        return host.trace;
    }
    interpreter.Run(host.now);
    for (int i = 0; i < slices; ++i) {
        const std::int64_t next = interpreter.Step(host.now);
        // This has to be tested before the result is used, because STOPPED is not a time.
        if (next == CRCodeInterpreter::STOPPED) {
            break;
        }
        // Step returns when it wants to be called next: the end of a wait, or the same time again
        // if only the slice ran out.
        host.now = next;
    }
    return host.trace;
}

// A new host and interpreter for each program, so no variable or trace carries over from the one
// before.
std::string Trace(const QByteArray& program) {
    TraceHost host;
    CRCodeInterpreter interpreter(host);
    return RunToEnd(interpreter, host, program);
}

}  // namespace

class RCodeInterpreterTest : public QObject {
    Q_OBJECT

  private slots:
    // Small programs and what they play; PLAY:MWCID:var shows a variable's value.
    void programs_data() {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QString>("trace");
        // Hexadecimal, octal and binary prefixes give 31, 15 and 5. 0xFFFFFFFF fills all 32 bits
        // and is therefore read as -1.
        QTest::newRow("numbers") << Lines({"SET:a:0x1F", "PLAY:MWCID:a", "PLAY:MWCID:0o17",
                                           "PLAY:MWCID:0b101", "PLAY:MWCID:-5", "PLAY:MWCID:+7",
                                           "PLAY:MWCID:0xFFFFFFFF", "PLAY:MWCID:007"})
                                 << "PLAY MWCID 31; PLAY MWCID 15; PLAY MWCID 5; PLAY MWCID -5; "
                                    "PLAY MWCID 7; PLAY MWCID -1; PLAY MWCID 7";
        // b goes 7, 10, -10, -70, -35. The remainder takes the sign of the dividend, as in C++:
        // -35 is -8 * 4 - 3, hence -3. Adding 1 to the largest value wraps to the smallest.
        QTest::newRow("SET, LET and arithmetic")
            << Lines({"SET:a:7", "LET:b:a", "ADD:b:3", "PLAY:MWCID:b", "SUB:b:20", "PLAY:MWCID:b",
                      "MUL:b:a", "PLAY:MWCID:b", "DIV:b:2", "PLAY:MWCID:b", "MOD:b:4",
                      "PLAY:MWCID:b", "SET:big:2147483647", "ADD:big:1", "PLAY:MWCID:big"})
            << "PLAY MWCID 10; PLAY MWCID -10; PLAY MWCID -70; PLAY MWCID -35; PLAY MWCID -3; "
               "PLAY MWCID -2147483648";
        QTest::newRow("an undeclared name reads 0")
            << Lines({"PLAY:MWCID:nothing"}) << "PLAY MWCID 0";
        // An underscore makes a comment only at the start of a line; the generated switch below
        // uses such names after a statement or a colon. The carriage return after the last PLAY
        // must not become part of the variable's name.
        QTest::newRow("comments, blanks, labels")
            << Lines({"// a comment", "' another", "# and one more", "", "\t  SET:a:1 // half",
                      ":here", "*** stars", "PLAY:MWCID:a\r", "_underscore starts a comment"})
            << "PLAY MWCID 1";
        // In the last block the inner condition fails, and its ENDIF must close the inner IF only,
        // so that 6 is still played.
        QTest::newRow("IF THEN ELSE")
            << Lines({"SET:a:2", "IF:a:==:2:THEN", "PLAY:MWCID:1", "ELSE", "PLAY:MWCID:0", "ENDIF",
                      "IF:a:==:3:THEN", "PLAY:MWCID:1", "ELSE", "PLAY:MWCID:0", "ENDIF",
                      "IF:a:>:0:THEN", "IF:a:<:0:THEN", "PLAY:MWCID:5", "ENDIF", "PLAY:MWCID:6",
                      "ENDIF"})
            << "PLAY MWCID 1; PLAY MWCID 0; PLAY MWCID 6";
        // With two labels the second is taken when the condition fails. With one label a failed
        // condition goes on with the next line, which plays 2.
        QTest::newRow("IF to labels")
            << Lines({"SET:a:1", "IF:a:=:1:yes:no", ":no", "PLAY:MWCID:0", "GO:end", ":yes",
                      "PLAY:MWCID:1", "IF:a:=:2:no", "PLAY:MWCID:2", ":end"})
            << "PLAY MWCID 1; PLAY MWCID 2";
        // The LOCAL x hides the global one until RETURN: the routine plays 9 and sets its own x to
        // 10, and the caller still sees 5. Without EXIT the program would run on into the routine
        // and meet a RETURN with no CALL.
        QTest::newRow("IF CALL, LOCAL and RETURN")
            << Lines({"GLOBAL:x:5", "IF:x:>:1:CALL:show:0", "IF:x:<:1:CALL:show", "PLAY:MWCID:x",
                      "EXIT", ":show", "LOCAL:x:9", "PLAY:MWCID:x", "SET:x:10", "RETURN"})
            << "PLAY MWCID 9; PLAY MWCID 5";
        // The jump passes GLOBAL again while n is 2. If that set n back to 1, the program would
        // play 1 until RunToEnd gave up.
        QTest::newRow("a declaration met again keeps the value")
            << Lines({":top", "GLOBAL:n:1", "PLAY:MWCID:n", "ADD:n:1", "IF:n:<:3:top"})
            << "PLAY MWCID 1; PLAY MWCID 2";
        // At 3 the BREAK comes before PLAY, so 3 is not played, and the program goes on behind
        // WEND.
        QTest::newRow("WHILE and IF BREAK")
            << Lines({"SET:i:0", "WHILE:i:<:10", "ADD:i:1", "IF:i:==:3:BREAK", "PLAY:MWCID:i",
                      "WEND", "PLAY:MWCID:99"})
            << "PLAY MWCID 1; PLAY MWCID 2; PLAY MWCID 99";
        // The condition is looked at after the body: i is 5, gets played, becomes 6, and only then
        // ends the loop.
        QTest::newRow("REPEAT runs once at least")
            << Lines({"SET:i:5", "REPEAT", "PLAY:MWCID:i", "ADD:i:1", "UNTIL:i:>=:3"})
            << "PLAY MWCID 5";
        // The end value is included, so the second loop plays 10, 5 and 0. The last loop starts
        // beyond its end and skips its body, yet i has been set to 3.
        QTest::newRow("FOR up, down, never")
            << Lines({"FOR:i:1:3", "PLAY:MWCID:i", "NEXT", "FOR:i:10:0:-5", "PLAY:MWCID:i", "NEXT",
                      "FOR:i:3:1", "PLAY:MWCID:77", "NEXT", "PLAY:MWCID:i"})
            << "PLAY MWCID 1; PLAY MWCID 2; PLAY MWCID 3; PLAY MWCID 10; PLAY MWCID 5; "
               "PLAY MWCID 0; PLAY MWCID 3";
        // The inner loop stops at j = 2 in both rounds, so each round plays 1 and then i.
        QTest::newRow("BREAK leaves the inner loop only")
            << Lines({"FOR:i:1:2", "FOR:j:1:5", "IF:j:==:2:THEN", "BREAK", "ENDIF", "PLAY:MWCID:j",
                      "NEXT", "PLAY:MWCID:i", "NEXT"})
            << "PLAY MWCID 1; PLAY MWCID 1; PLAY MWCID 1; PLAY MWCID 2";
        // STOP and QUIT are passed to the host and the program goes on; EXIT ends it, so the last
        // PLAY is not reached.
        QTest::newRow("actions") << Lines({"PLAY:ACTION:sit_down", "WAIT", "STOP", "QUIT", "EXIT",
                                           "PLAY:MWCID:1"})
                                 << "PLAY ACTION sit_down; STOP; QUIT";
        // The code is 1, so the first IF falls through and the second jumps to case 1. The jump to
        // the break label after each case keeps it from running into the next.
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
            << "PLAY MWCID 26501; PLAY MWCID 1";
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
        // The bit operators hold when their result is not zero: 6 & 1 and 5 ^ 5 are both 0 and
        // fail.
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
        // The same condition goes through IF and WHILE. Its operands are constants, so BREAK is
        // needed to end the loop after one pass; a condition that fails plays only the 0 of ELSE.
        const QByteArray program =
            Lines({"IF:" + condition + ":THEN", "PLAY:MWCID:1", "ELSE", "PLAY:MWCID:0", "ENDIF",
                   "WHILE:" + condition, "PLAY:MWCID:2", "BREAK", "WEND"});
        QCOMPARE(Trace(program),
                 holds ? std::string("PLAY MWCID 1; PLAY MWCID 2") : std::string("PLAY MWCID 0"));
    }

    // What the console says, and that nothing of a refused program runs.
    void errors_data() {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QByteArray>("trace");
        QTest::newRow("line of 128 bytes")
            << "PLAY:MWCID:1\n" + QByteArray(127, 'A') + "\n"
            << QByteArray("ERROR: line 2: the line is longer than 127 bytes");
        // Ten characters, 116 dashes and the line feed make exactly 127, which is still allowed.
        QTest::newRow("127 bytes with the line feed")
            << "SET:a:1 //" + QByteArray(116, '-') + "\nPLAY:MWCID:a" << QByteArray("PLAY MWCID 1");
        QTest::newRow("unknown statement") << Lines({"PLAY:MWCID:1", "JUMP:x"})
                                           << QByteArray("ERROR: line 2: unknown statement JUMP");
        QTest::newRow("lower-case statement")
            << Lines({"set:a:1"}) << QByteArray("ERROR: line 1: unknown statement set");
        QTest::newRow("unknown label") << Lines({"PLAY:MWCID:1", "", "GO:nowhere"})
                                       << QByteArray("ERROR: line 3: unknown label nowhere");
        QTest::newRow("label twice")
            << Lines({":a", ":a"}) << QByteArray("ERROR: line 2: label a is defined twice");
        QTest::newRow("bad number")
            << Lines({"SET:a:0x1G"}) << QByteArray("ERROR: line 1: bad number 0x1G");
        // This is 2 to the power of 32, one more than the largest number that fits 32 bits.
        QTest::newRow("number too large")
            << Lines({"SET:a:4294967296"}) << QByteArray("ERROR: line 1: bad number 4294967296");
        QTest::newRow("bad word") << Lines({"SET:a:b-c"})
                                  << QByteArray("ERROR: line 1: bad word b-c");
        QTest::newRow("unknown operator") << Lines({"IF:1:=>:2:THEN", "ENDIF"})
                                          << QByteArray("ERROR: line 1: unknown operator =>");
        QTest::newRow("words missing")
            << Lines({"SET:a"}) << QByteArray("ERROR: line 1: SET takes 2 words after it, not 1");
        QTest::newRow("PLAY of something else")
            << Lines({"PLAY:MOTION:1"}) << QByteArray("ERROR: line 1: PLAY cannot play MOTION");
        QTest::newRow("ELSE alone")
            << Lines({"ELSE"}) << QByteArray("ERROR: line 1: ELSE without IF ... THEN");
        QTest::newRow("WEND alone")
            << Lines({"SET:a:1", "WEND"})
            << QByteArray("ERROR: line 2: WEND without its opening statement");
        // When WEND comes, the innermost open block is the FOR, so the WHILE further out does not
        // count as its opening.
        QTest::newRow("crossed blocks")
            << Lines({"WHILE:1:=:1", "FOR:i:1:2", "WEND", "NEXT"})
            << QByteArray("ERROR: line 3: WEND without its opening statement");
        // The message names the line that opened the block, not the end of the program where the
        // lack is noticed.
        QTest::newRow("WHILE left open") << Lines({"WHILE:1:=:1", "PLAY:MWCID:1"})
                                         << QByteArray("ERROR: line 1: WHILE without WEND");
        QTest::newRow("BREAK outside a loop") << Lines({"IF:1:=:1:THEN", "BREAK", "ENDIF"})
                                              << QByteArray("ERROR: line 2: BREAK outside a loop");
        QTest::newRow("binary bytes") << QByteArray("SET:a:1\n\x01\xff\x00 junk\nX\x80Y:1", 22)
                                      << QByteArray("ERROR: line 3: unknown statement X\x80Y");
        // Errors met while running stop the program where they happen.
        QTest::newRow("RETURN without CALL")
            << Lines({"PLAY:MWCID:1", "RETURN", "PLAY:MWCID:2"})
            << QByteArray("PLAY MWCID 1; ERROR: line 2: RETURN without CALL");
        // Each CALL goes one level deeper and none returns, so the depth limit ends the program.
        QTest::newRow("recursion without end")
            << Lines({":down", "CALL:down"})
            << QByteArray("ERROR: line 2: calls nested deeper than 64");
        // The divisor is an undeclared name that reads 0, so this shows only when the line runs,
        // not on loading.
        QTest::newRow("division by zero")
            << Lines({"SET:a:1", "DIV:a:zero"}) << QByteArray("ERROR: line 2: division by zero");
        // 30000 is still accepted, as the PLAY after it shows; the clock jumps over the wait.
        QTest::newRow("WAIT out of range")
            << Lines({"WAIT:30000", "PLAY:MWCID:1", "WAIT:30001"})
            << QByteArray("PLAY MWCID 1; ERROR: line 3: WAIT takes 1 to 30000 ms, not 30001");
    }
    void errors() {
        QFETCH(QByteArray, program);
        QFETCH(QByteArray, trace);
        // The comparison is made on bytes, since a message may hold some that are not valid UTF-8.
        QCOMPARE(QByteArray::fromStdString(Trace(program)), trace);
    }

    void tooLargeAProgramIsRefused() {
        TraceHost host;
        CRCodeInterpreter interpreter(host);
        QByteArray program;
        // Each line has 8 bytes, so 65536 lines fill the 524288 bytes exactly. The loop then adds
        // one more, for 524296.
        while (program.size() <= int(CRCodeProgram::MAX_SIZE)) {
            program += "SET:a:1\n";
        }
        const std::string error = interpreter.Load(program.toStdString());
        QCOMPARE(error, "ERROR: the program has " + std::to_string(program.size()) +
                            " bytes; the robot holds 524288");
        QVERIFY(!interpreter.HasProgram());
        // Run without a loaded program must do nothing, not start an empty one.
        interpreter.Run(0);
        QVERIFY(!interpreter.IsRunning());
    }

    // Many labels load at once, and a jump to the last one finds it.
    void manyLabels() {
        // The jump stands before all the labels, so its target can be resolved only after the
        // whole text has been read. The program comes to 468913 bytes, which is below the size
        // limit.
        QByteArray program = "GO:l59999\n";
        for (int i = 0; i < 60000; ++i) {
            program += ":l" + QByteArray::number(i) + "\n";
        }
        program += "PLAY:MWCID:1\n";
        QVERIFY(program.size() <= int(CRCodeProgram::MAX_SIZE));
        QCOMPARE(Trace(program), std::string("PLAY MWCID 1"));
    }

    // An endless loop uses its slice and no more; the host goes on and can stop it.
    void endlessLoopsKeepToTheirSlice() {
        TraceHost host;
        CRCodeInterpreter interpreter(host);
        QCOMPARE(interpreter.Load(Lines({":spin", "ADD:n:1", "GO:spin"}).toStdString()),
                 std::string());
        interpreter.Run(0);
        // The second argument is the number of statements allowed in this slice. ADD and GO count
        // and the label does not, so 1000 statements make 500 rounds. The returned time equals the
        // current one, which asks for another call at once.
        QCOMPARE(interpreter.Step(0, 1000), std::int64_t(0));  // more to do
        QCOMPARE(interpreter.Get("n"), std::optional<std::int32_t>(500));
        QVERIFY(interpreter.IsRunning());
        interpreter.Stop();
        // Stop ends the program but leaves its variables readable, with the values they had.
        QCOMPARE(interpreter.Step(0), CRCodeInterpreter::STOPPED);
        QCOMPARE(interpreter.Get("n"), std::optional<std::int32_t>(500));
    }

    // The shape of the program on the stick: a loop that waits for the console to set a
    // variable, plays what it names, and waits for the action to end.
    void consoleVariablesDriveARunningProgram() {
        TraceHost host;
        host.actionMs = 1500;
        host.timed = true;
        CRCodeInterpreter interpreter(host);
        // toPlay goes back to -1 before the action is played, so a value the console sets during
        // the action is kept for the next round.
        const QByteArray program = Lines({"GLOBAL:toPlay:-1", ":main", "WHILE:toPlay:<:0",
                                          "WAIT:100", "WEND", "SET:code:toPlay", "SET:toPlay:-1",
                                          "PLAY:MWCID:code", "WAIT", "PLAY:MWCID:0", "GO:main"});
        QCOMPARE(interpreter.Load(program.toStdString()), std::string());
        interpreter.Set("toPlay", 5);  // before RUN: forgotten, the program starts afresh
        interpreter.Run(0);
        // toPlay is -1, so the loop is entered and WAIT:100 puts the wake time at 0 + 100.
        QCOMPARE(interpreter.Step(0), std::int64_t(100));
        QCOMPARE(interpreter.Get("toPlay"), std::optional<std::int32_t>(-1));
        // A call before the wake time runs nothing and returns the same time, so waking early does
        // not stretch the wait.
        QCOMPARE(interpreter.Step(40), std::int64_t(100));  // still asleep
        // Set while the program sleeps; WHILE reads the new value when it next tests its
        // condition, at 100.
        interpreter.Set("toPlay", 7);
        host.now = 100;
        // The action begins at 100 and lasts 1500 ms, so the WAIT after it ends at 1600.
        QCOMPARE(interpreter.Step(100), std::int64_t(1600));  // playing, then WAIT
        host.now = 1600;
        // The second PLAY lasts 1500 ms too, but no WAIT follows it, so the program goes straight
        // back to its loop and sleeps until 1600 + 100.
        QCOMPARE(interpreter.Step(1600), std::int64_t(1700));  // back in the loop
        QCOMPARE(host.trace, std::string("@100 PLAY MWCID 7; @1600 PLAY MWCID 0"));
        QVERIFY(interpreter.IsRunning());
    }
};

QTEST_GUILESS_MAIN(RCodeInterpreterTest)
#include "RCodeInterpreterTest.moc"
