/*
 * Tests a virtual robot that runs the program on a Memory Stick folder and answers PCs on a TCP
 * console. Stick writes such a folder, Sim loads it and serves it inside the test process, and
 * StartSim runs the command line tool on a folder as a separate process. Commands come in through
 * the real CAiboLink or a plain ConsoleClient, and the results are read from the lines the robot
 * prints and from what the PC receives. With Sim, robot and PC share one thread, so a wait must
 * keep the event loop turning or the robot cannot answer. Each test builds its own folder and its
 * own robot, so no state passes from one to the next.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include "aibo/AiboLink.h"
#include "formats/MwcFile.h"
#include "formats/OdaArchive.h"
#include "tests/rcode/SampleShapedPrograms.h"
#include "tests/support/ProgramRun.h"
#include "tools/pawpalio-aibo/VirtualAibo.h"
#include "tools/pawpalio-aibo/VirtualAiboServer.h"
#include "tools/pawpalio-aibo/VirtualStick.h"

namespace {

// A program in the shape of the shipped template: it waits for the PC's emoticon number,
// plays the item of that number and waits for it to end.
const QByteArray PROGRAM = R"(// test template
GLOBAL:__cmrcode_emoticonToPlay:-1
:__cmrcode_main
WHILE:__cmrcode_emoticonToPlay:<:0
WAIT:20
WEND
SET:__cmrcode_emoticonCode:__cmrcode_emoticonToPlay
SET:__cmrcode_emoticonToPlay:-1
IF:__cmrcode_emoticonCode:==:0:__cmrcode___actioncase0
IF:__cmrcode_emoticonCode:==:1:__cmrcode___actioncase1
GO:__cmrcode___actionswitch0break
:__cmrcode___actioncase0
PLAY:MWCID:26500
GO:__cmrcode___actionswitch0break
:__cmrcode___actioncase1
PLAY:MWCID:26501
:__cmrcode___actionswitch0break
WAIT
GO:__cmrcode_main
)";

// A 16 kHz 16-bit mono wave of `ms` milliseconds of silence.
QByteArray Wave(int ms) {
    // 16000 samples a second of 2 bytes each make 32 bytes per millisecond: Wave(300) has 9600
    // bytes of samples and, with the 44 bytes of headers, 9644 in all. Expected lines below quote
    // that size.
    const quint32 bytes = static_cast<quint32>(ms) * 32;
    // WAVE numbers are little-endian, so the lowest byte goes first whatever the host's byte
    // order: 9600, or 0x2580, becomes 80 25 00 00.
    auto u32 = [](quint32 v) {
        return QByteArray(1, char(v)) + char(v >> 8) + char(v >> 16) + char(v >> 24);
    };
    auto u16 = [](quint16 v) { return QByteArray(1, char(v)) + char(v >> 8); };
    // The RIFF size leaves out its own 8 bytes of tag and length, hence 36 and not 44: for 300 ms
    // it says 9636.
    return "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(16000) +
           u32(32000) + u16(2) + u16(16) + "data" + u32(bytes) + QByteArray(int(bytes), '\0');
}

// The agent code decides which performer the robot names for the record: 0x1010 is expected as a
// MOTION line, 0x2010 as AUDIO and 0x3030 as LED.
MwcRecord Record(std::uint32_t agent, const char* name) {
    MwcRecord record;
    record.agentCode = agent;
    record.int1 = 1;
    record.name = name;
    return record;
}

// Creates missing parent folders first, since QFile does not. A failed QVERIFY returns from this
// helper and marks the test as failed, but the caller carries on with its next statement.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A Memory Stick folder: ers-7.mwc with base items in the shape of a runtime's (100
// "a_base"; 2001, sit, "h_sit#sit_null" and "l_sit#sit_null"; 2750 and 2471, a greeting
// and an angry sound) and the emoticon items 26500 (motion "m_wag", sound "s_bark", the
// base "a_base") and 26501 (LED "l_blink"), the three archives with the data files given,
// r-code.r and NOAUTH.CFG.
struct Stick {
    // Deletes the folder when the Stick goes, so a test declares its Stick before the Sim or the
    // process that uses it.
    QTemporaryDir dir;
    // Ends in a slash, so relative paths are appended to it directly.
    QString root() const { return dir.path() + "/"; }

    // The data files decide what the archives hold, not what the MWC file lists. A record whose
    // file is left out stays in its item, which is how the tests get MISSING lines. With an empty
    // list all three archives are still written, with no files in them.
    explicit Stick(const QStringList& dataFiles = {"motion/m_wag.mtn", "audio/s_bark.wav",
                                                   "led/l_blink.led"},
                   const QByteArray& program = PROGRAM, bool noAuth = true) {
        CMwcFile mwc;
        // Five bytes are given and the language sets the other eleven to zero. The header is
        // loaded before any chunk is added, so the chunks go into a file that already has one.
        const std::uint8_t header[16] = {'M', 'W', 'C', 'M', 1};
        mwc.LoadMwcBytes(header);
        mwc.AddChunk({100, {Record(0x1010, "a_base")}});
        mwc.AddChunk({2001, {Record(0x1030, "h_sit#sit_null"), Record(0x1040, "l_sit#sit_null")}});
        mwc.AddChunk({2750, {Record(0x2010, "s_greet")}});
        mwc.AddChunk({2471, {Record(0x2010, "s_angry"), Record(0x3030, "l_angry")}});
        mwc.AddChunk(
            {26500, {Record(0x1010, "m_wag"), Record(0x2010, "s_bark"), Record(0x1040, "a_base")}});
        mwc.AddChunk({26501, {Record(0x3030, "l_blink")}});
        QDir().mkpath(root() + "OPEN-R/MW/CONF");
        mwc.SaveMwcFile((root() + "OPEN-R/MW/CONF/ers-7.mwc").toStdString());
        for (const char* kind : {"motion", "led", "audio"}) {
            COdaArchive archive;
            // The folder part of the name picks the archive: audio/s_bark.wav goes into audio.oda
            // and is skipped in the passes for motion and led. The slash in the comparison makes
            // it match the whole folder name.
            for (const QString& file : dataFiles) {
                if (file.startsWith(QString(kind) + "/")) {
                    const QString path = root() + "data/" + file;
                    // Sounds get a real wave, because one test has the tool play them; the rest
                    // get 9 bytes of text, the size the expected m_wag line gives.
                    Write(path, file.endsWith(".wav") ? Wave(300) : QByteArray("OMTN data"));
                    archive.AddOdaFile(path.toStdString());
                }
            }
            QDir().mkpath(root() + "OPEN-R/MW/DATA/P");
            // Stands outside the loop over the files, so an archive with nothing in it is written
            // too and does not count as a missing one.
            archive.WriteOdaFile((root() + "OPEN-R/MW/DATA/P/" + kind + ".oda").toStdString());
        }
        Write(root() + "OPEN-R/APP/PC/AMS/r-code.r", program);
        if (noAuth) {
            // The file is empty: its presence alone is what the login rule looks at.
            Write(root() + "OPEN-R/APP/PC/AMS/NOAUTH.CFG", {});
        }
    }
};

// The virtual AIBO on a stick, served on a free port in the test's thread.
struct Sim {
    // The order of these members matters. The robot holds a pointer to the stick and a callback
    // that appends to printed, and the server is built on the robot, so each must be constructed
    // after what it uses; destruction then runs the other way round. The callback also captures
    // this, so a Sim must stay where it was built.
    VirtualStick stick;
    QStringList printed;
    VirtualAibo aibo;
    VirtualAiboServer server;

    explicit Sim(const Stick& folder)
        : stick(Loaded(folder)),
          aibo([this](const std::string& line) { printed << QString::fromStdString(line); },
               &stick),
          server(aibo) {
        // Port 0 lets the system choose a free port, which the tests then ask for with Port().
        // This keeps tests that run side by side from colliding.
        server.Listen(QHostAddress::LocalHost, 0);
        // The server's notes go into the same list as the robot's lines, so a test can check both,
        // and their order, in one place.
        QObject::connect(&server, &VirtualAiboServer::Note,
                         [this](const QString& line) { printed << line; });
    }
    static VirtualStick Loaded(const Stick& folder) {
        VirtualStick stick;
        stick.Load(folder.root().toStdString());
        return stick;
    }
    // Compares whole lines, not parts of them. A test that knows just a fragment joins the lines
    // and searches the text instead.
    bool Printed(const QString& line) const { return printed.contains(line); }
};

// A PC at the console port: sends lines, waits for what comes back.
struct ConsoleClient {
    QTcpSocket socket;
    // Everything received since the connection began. It is never cleared, so WaitFor also
    // succeeds on text that came earlier; to wait for a repeated answer, a test must include
    // something that sets the new one apart.
    QByteArray received;

    explicit ConsoleClient(quint16 port) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        // Blocks without running the event loop, yet works against a server in the same thread:
        // the system completes the TCP handshake for a listening socket before the server accepts
        // it.
        socket.waitForConnected(5000);
    }
    void Send(const QByteArray& line) { socket.write(line + "\n"); }
    bool WaitFor(const QByteArray& text) {
        // qWaitFor processes events between its tries, which is when a Sim in this thread reads
        // the line and answers it. Gives up after 10 seconds.
        return QTest::qWaitFor([&] { return (received += socket.readAll()).contains(text); },
                               10000);
    }
    bool Closed() {
        return QTest::qWaitFor(
            [&] {
                // Reads on while waiting, so that the last words of the robot before it closes are
                // kept for the checks that follow.
                received += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
    }
};

// Starts `pawpalio-aibo sim` with these arguments on a free port; the port, or 0. What it
// printed so far goes to output.
int StartSim(QProcess& sim, const QStringList& arguments, QString& output) {
    sim.start(PAWPALIO_AIBO_TOOL, QStringList{"sim", "--port", "0"} + arguments);
    const QRegularExpression listening("listening on 127\\.0\\.0\\.1 port (\\d+)");
    // The 10 seconds apply to each wait for output, not to the whole start. The loop ends with 0
    // when the tool stays silent that long or exits. The search covers all the output so far,
    // since it may arrive in pieces.
    while (sim.waitForReadyRead(10000)) {
        output += QString::fromUtf8(sim.readAllStandardOutput());
        if (const auto match = listening.match(output); match.hasMatch()) {
            return match.captured(1).toInt();
        }
    }
    return 0;
}

// Reads the simulator's output until it holds `text`.
bool WaitForOutput(QProcess& sim, QString& output, const QString& text) {
    // Output read earlier counts as well, because the text is looked for in the whole of output.
    // Events are processed during the wait, so a link in this thread stays served.
    return QTest::qWaitFor(
        [&] { return (output += QString::fromUtf8(sim.readAllStandardOutput())).contains(text); },
        10000);
}

}  // namespace

// Qt Test runs each private slot as a test. A slot named like another with _data added fills the
// table for it, and the test then runs once per row, fetching the columns by name.
class StickSimTest : public QObject {
    Q_OBJECT

  private slots:
    // The real link drives the stick's program: each item is told with its records and
    // where their data is.
    void theLinkPlaysTheStickItems_data() {
        QTest::addColumn<QStringList>("dataFiles");
        QTest::addColumn<int>("emoticon");
        QTest::addColumn<QStringList>("lines");
        // The sizes come from the Stick: 9 bytes is the text written for a motion, 9644 the 300 ms
        // wave. The item's third record, a_base, has no data file but is also the record of base
        // item 100, and is expected as base content, not as missing.
        QTest::newRow("all there")
            << QStringList{"motion/m_wag.mtn", "audio/s_bark.wav"} << 0
            << QStringList{"PLAY:MWCID:26500 (emoticon 00), 3 records:",
                           "  MOTION CMAGENTMOTIONPERFORMER (0x1010), repeat 1: m_wag in "
                           "motion.oda (9 bytes)",
                           "  AUDIO CMAGENTSOUNDPERFORMER (0x2010), repeat 1: s_bark in audio.oda "
                           "(9644 bytes)",
                           "  MOTION CMAGENTLEGPERFORMER (0x1040), repeat 1: a_base base content"};
        // l_blink is in item 26501 but its file is not in the list, so led.oda is there without
        // it. The item is still told, with the record marked.
        QTest::newRow("data missing")
            << QStringList{"motion/m_wag.mtn"} << 1
            << QStringList{
                   "PLAY:MWCID:26501 (emoticon 01), 1 records:",
                   "  LED CMAGENTFACELIGHT (0x3030), repeat 1: l_blink MISSING from led.oda"};
    }
    void theLinkPlaysTheStickItems() {
        QFETCH(QStringList, dataFiles);
        QFETCH(int, emoticon);
        QFETCH(QStringList, lines);
        Stick folder(dataFiles);
        Sim sim(folder);
        QVERIFY(sim.stick.problems().empty());
        CAiboLink link(sim.server.Port());
        link.SetChannel(LinkChannel::WiFi);
        link.SetAddress("127.0.0.1");
        link.ApplySettings();
        // Checked once and without a retry: ApplySettings is expected to return with the
        // connection made and the login done.
        QCOMPARE(link.GetState(), LinkState::Connected);
        QVERIFY(sim.aibo.IsProgramRunning());
        QCOMPARE(link.PlayEmoticon(emoticon), 0);
        QTRY_VERIFY(sim.Printed(lines.first()));
        // The lines must follow each other without a gap. Only the first is waited for, so an
        // item's records are expected to be printed together with its heading.
        const qsizetype at = sim.printed.indexOf(lines.first());
        QCOMPARE(sim.printed.mid(at, lines.size()), lines);
        // The program took the number and waits for the next one.
        QTRY_COMPARE(sim.aibo.Variable("__cmrcode_emoticonToPlay"), std::optional<int>(-1));
    }

    // Broken sticks are told at start; what can be served is served.
    void stickProblems_data() {
        // Path below the stick's root, a colon and the number of bytes to keep; -1 removes the
        // file. "OPEN-R/MW/DATA/P/audio.oda:100" cuts that archive to 100 bytes.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("problem");
        QTest::newRow("MWC cut short") << "OPEN-R/MW/CONF/ers-7.mwc:20"
                                       << "OPEN-R/MW/CONF/ers-7.mwc: cut short or malformed; no "
                                          "item can be played";
        QTest::newRow("ODA cut in its directory")
            << "OPEN-R/MW/DATA/P/audio.oda:100"
            << "OPEN-R/MW/DATA/P/audio.oda: directory ends after 0 of 1 records";
        // At 300 bytes the directory is whole, as the message can name s_bark, but the sound's
        // 9644 bytes cannot fit. At 100 bytes, in the row before, not even the one directory
        // record can be read.
        QTest::newRow("ODA data cut") << "OPEN-R/MW/DATA/P/audio.oda:300"
                                      << "OPEN-R/MW/DATA/P/audio.oda: the data of s_bark lies past "
                                         "the file's end";
        QTest::newRow("no archive") << "OPEN-R/MW/DATA/P/led.oda:-1"
                                    << "OPEN-R/MW/DATA/P/led.oda: missing";
        QTest::newRow("no program") << "OPEN-R/APP/PC/AMS/r-code.r:-1"
                                    << "OPEN-R/APP/PC/AMS/r-code.r: missing or unreadable";
        QTest::newRow("no MWC file")
            << "OPEN-R/MW/CONF/ers-7.mwc:-1"
            << "OPEN-R/MW/CONF/ holds no ers-7.mwc, ers-310.mwc, ers-220.mwc or ers-210.mwc; no "
               "item can be played";
    }
    void stickProblems() {
        QFETCH(QString, damage);
        QFETCH(QString, problem);
        Stick folder;
        const QString path = folder.root() + damage.section(':', 0, 0);
        const int keep = damage.section(':', 1).toInt();
        if (keep < 0) {
            QVERIFY(QFile::remove(path));
        } else {
            QVERIFY(QFile::resize(path, keep));
        }
        Sim sim(folder);
        QCOMPARE(QString::fromStdString(sim.stick.problems().at(0)), problem);
        // One damage must give exactly one problem: a broken file may not set off further
        // complaints about the others.
        QCOMPARE(sim.stick.problems().size(), 1u);
        CAiboLink link;
        QCOMPARE(link.Connect("127.0.0.1", sim.server.Port()), ConnectResult::Connected);
        // Succeeds for every row, even with no program on the stick: the console takes statements
        // whatever state the files are in.
        QCOMPARE(link.SendCommand("SET:__cmrcode_emoticonToPlay:1"), 0);
        // Only the row that removes r-code.r leaves nothing to run. A missing MWC file or archive
        // does not keep the program from starting.
        const bool hasProgram = !damage.contains("r-code.r");
        QCOMPARE(sim.aibo.IsProgramRunning(), hasProgram);
        QCOMPARE(sim.Printed("nothing runs: ERROR: there is no program to run"), !hasProgram);
    }

    // Hostile programs: the console keeps answering, the program is stopped or refused
    // with the console's ERROR line.
    void hostilePrograms_data() {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QString>("told");
        // An empty told means that the program is allowed to run on; the other rows name the error
        // that stops or refuses it.
        QTest::newRow("endless loop") << QByteArray(":spin\nADD:n:1\nGO:spin\n") << QString();
        QTest::newRow("recursion")
            << QByteArray(":down\nCALL:down\n")
            << "ERROR: line 2: stack overflow: the robot's stack holds 32768 entries (a recursion "
               "without end, or GO out of a subroutine?)";
        // 10 << 20 is 10 * 1048576 = 10485760, the size the message gives, and far above the
        // 524288 bytes the robot holds.
        QTest::newRow("10 MiB") << QByteArray(10 << 20, 'A')
                                << "ERROR: the program has 10485760 bytes; the robot holds 524288";
        // The colon after each escape matters: a hex escape takes in every hex digit that follows,
        // and a colon ends it. The control byte must be printed as <0x01> and not raw.
        QTest::newRow("binary") << QByteArray("SET\x01:a\xff:1\n")
                                << "ERROR: line 1: unknown statement SET<0x01>";
    }
    void hostilePrograms() {
        QFETCH(QByteArray, program);
        QFETCH(QString, told);
        Stick folder({}, program);
        Sim sim(folder);
        CAiboLink link;
        QCOMPARE(link.Connect("127.0.0.1", sim.server.Port()), ConnectResult::Connected);
        for (int i = 0; i < 20; ++i) {
            // Each command has to be answered while the program spins, so the robot must take
            // turns between program and console. The last value sent is 19, which the next check
            // expects in x.
            QCOMPARE(link.SendCommand("SET:x:" + std::to_string(i)), 0);
        }
        QCOMPARE(sim.aibo.Variable("x"), std::optional<int>(19));
        if (told.isEmpty()) {
            QVERIFY(sim.aibo.IsProgramRunning());
            // Shows that the loop really ran between the console's commands and was not merely
            // held as running.
            QVERIFY(*sim.aibo.Variable("n") > 0);
        } else {
            // The text may be a whole printed line or part of one, so both are tried; on failure
            // the message shows all that was printed.
            QTRY_VERIFY2(sim.Printed(told) || sim.printed.join('\n').contains(told),
                         qPrintable(sim.printed.join('\n')));
            QVERIFY(!sim.aibo.IsProgramRunning());
        }
    }

    // The owner file turns the console's login on wherever the model keeps it, NOAUTH.CFG
    // beside it or not; only a stick without one and with NOAUTH.CFG lets the link in.
    void theLoginRule_data() {
        QTest::addColumn<QString>("ownerFile");  // none when empty
        QTest::addColumn<bool>("noAuth");
        QTest::addColumn<QString>("told");  // the link is let in when empty
        QTest::newRow("the ERS-7's owner file beside NOAUTH.CFG")
            << "OPEN-R/APP/DATA/P/OWNER.TXT" << true
            << "OPEN-R/APP/DATA/P/OWNER.TXT is on the stick";
        // The message must name the file as it is spelled on the stick, not as the rule spells it.
        QTest::newRow("in another letter case") << "OPEN-R/APP/DATA/P/owner.txt" << true
                                                << "OPEN-R/APP/DATA/P/owner.txt is on the stick";
        QTest::newRow("where the ERS-210 keeps it")
            << "OPEN-R/SYSTEM/CONF/WLAN/OWNER.TXT" << true
            << "OPEN-R/SYSTEM/CONF/WLAN/OWNER.TXT is on the stick";
        QTest::newRow("no NOAUTH.CFG") << "" << false << "has no OPEN-R/APP/PC/AMS/NOAUTH.CFG";
        QTest::newRow("NOAUTH.CFG and no owner file") << "" << true << "";
    }
    void theLoginRule() {
        QFETCH(QString, ownerFile);
        QFETCH(bool, noAuth);
        QFETCH(QString, told);
        // The LED file is enough: the one item played here is that of emoticon 1, whose single
        // record is l_blink.
        Stick folder({"led/l_blink.led"}, PROGRAM, noAuth);
        if (!ownerFile.isEmpty()) {
            Write(folder.root() + ownerFile, "OWNER=rex\r\nOWNER_PASSWORD=bone-42\r\n");
        }
        Sim sim(folder);
        // The link gets a channel and an address but no ID or password, so it can come in only
        // where the robot asks for none.
        CAiboLink link(sim.server.Port());
        link.SetChannel(LinkChannel::WiFi);
        link.SetAddress("127.0.0.1");
        link.ApplySettings();
        if (told.isEmpty()) {
            QCOMPARE(link.GetState(), LinkState::Connected);
            QVERIFY(sim.aibo.IsProgramRunning());
            QCOMPARE(link.PlayEmoticon(1), 0);
            QTRY_VERIFY(sim.Printed("PLAY:MWCID:26501 (emoticon 01), 1 records:"));
            return;
        }
        QTRY_COMPARE(link.GetState(), LinkState::Disconnected);
        // The log shows how the link was turned away: it was asked for an ID, was refused, and
        // never saw the prompt that follows a login.
        QVERIFY(link.CommLog().find("ID: ") != std::string::npos);
        QVERIFY(link.CommLog().find("ERROR: wrong ID or password") != std::string::npos);
        QVERIFY(link.CommLog().find("<READY>") == std::string::npos);
        QVERIFY(!sim.aibo.IsProgramRunning());
        // The reason for asking is a fragment of a longer printed line, hence the search in the
        // joined text.
        QVERIFY2(sim.printed.join('\n').contains(told), qPrintable(sim.printed.join('\n')));
    }

    // The owner's ID and password, as the owner file gives them, open the console; the
    // password is neither echoed nor printed, and a wrong one ends the connection.
    void theOwnerLogsIn() {
        Stick folder;
        Write(folder.root() + "OPEN-R/APP/DATA/P/OWNER.TXT",
              "OWNER=rex\r\nOWNER_PASSWORD=bone-42\r\n");
        Sim sim(folder);
        {
            ConsoleClient pc(sim.server.Port());
            QVERIFY(pc.WaitFor("ID: "));
            pc.Send("rex");
            // The ID is echoed before the next prompt. For the password the wait below is for the
            // ready line, and the check on received makes sure that no echo slipped in.
            QVERIFY(pc.WaitFor("rex\r\nPassword: "));
            pc.Send("bone-42");
            QVERIFY(pc.WaitFor(QByteArray("<READY>\r\n") + VirtualAibo::ACK));
            pc.Send("RUN");
            QVERIFY(pc.WaitFor("RUN\r\n"));
            QVERIFY(sim.aibo.IsProgramRunning());
            QVERIFY(!pc.received.contains("bone-42"));
        }
        QVERIFY(sim.Printed("the owner rex has logged in"));
        // Received lines are printed behind "> "; the one with the password is replaced by this
        // note, so that a log does not give it away.
        QVERIFY(sim.Printed("> (a password, not shown)"));
        QVERIFY(!sim.printed.join('\n').contains("bone-42"));

        // The first client's block has ended, and its connection with it. This one must log in
        // afresh: the owner's login does not carry over to the next connection.
        ConsoleClient intruder(sim.server.Port());
        QVERIFY(intruder.WaitFor("ID: "));
        intruder.Send("rex");
        // Sent without waiting for the password prompt, so the robot must take the two lines in
        // order. The password differs from the right one in its last character.
        intruder.Send("bone-43");
        QVERIFY(intruder.WaitFor("ERROR: wrong ID or password\r\n"));
        QVERIFY(intruder.Closed());
        QVERIFY(!intruder.received.contains("<READY>"));
        // The first client had started the program, so this also checks that it does not go on
        // running for a PC that has not logged in.
        QVERIFY(!sim.aibo.IsProgramRunning());
    }

    // Each PLAY:ACTION is told with its arguments, and with the records of its item when
    // the stick's MWC file has it; what the program prints reaches the PC.
    void actionsAreToldWithTheirArguments() {
        const QByteArray program =
            "PLAY:ACTION:WALK:0:100\r\nPLAY:ACTION:MOVE_HEAD:30:-10\r\n"
            "PRINT:\"pan %d\":Head_Pan\r\nPLAY:ACTION:SIT\r\nPLAY:ACTION:CLIFF_DETECT_OFF\r\n"
            "PLAY:ACTION:SEARCH:PINK_BALL\r\n";
        Stick folder({}, program);
        Sim sim(folder);
        CAiboLink link;
        QCOMPARE(link.Connect("127.0.0.1", sim.server.Port()), ConnectResult::Connected);
        // SIT is the one action here whose item, 2001, is in the Stick's MWC file, so it alone is
        // followed by records. PINK_BALL is told as 1, the number the name stands for in the
        // program.
        const QStringList lines = {
            "PLAY:ACTION:WALK:0:100 (MWCID 622: heading 0 degrees, 100 mm)",
            "PLAY:ACTION:MOVE_HEAD:30:-10 (MWCID 1054: head 30 degrees across, -10 degrees up)",
            "pan 30",
            "PLAY:ACTION:SIT (MWCID 2001), 2 records:",
            "  MOTION CMAGENTHEADPERFORMER (0x1030), repeat 1: h_sit#sit_null base content",
            "  MOTION CMAGENTLEGPERFORMER (0x1040), repeat 1: l_sit#sit_null base content",
            "PLAY:ACTION:CLIFF_DETECT_OFF (cliff detection off)",
            "PLAY:ACTION:SEARCH:1 (MWCID 1202: looking for the pink ball; no camera here, "
            "nothing is found)",
            "the program has ended"};
        // Waiting for the last line first means that all the others are there when they are
        // compared.
        QTRY_VERIFY(sim.Printed(lines.last()));
        const qsizetype at = sim.printed.indexOf(lines.first());
        QCOMPARE(sim.printed.mid(at, lines.size()), lines);
        QVERIFY(link.CommLog().find("pan 30\r\n") != std::string::npos);
    }

    // Lines typed at the console run at once; EDIT ... END loads the lines between as the
    // program, which RUN then runs.
    void theConsoleRunsStatementsAndTakesAProgram() {
        Stick folder;
        Sim sim(folder);
        ConsoleClient pc(sim.server.Port());
        QVERIFY(pc.WaitFor("<READY>"));
        pc.Send("PLAY:ACTION:STAND");
        QVERIFY(pc.WaitFor("PLAY:ACTION:STAND\r\n"));
        QTRY_VERIFY(sim.Printed("PLAY:ACTION:STAND (MWCID 2000)"));
        pc.Send("GO:somewhere");
        // GO has no program to jump in when typed at the console; the error must leave the
        // connection usable for what follows.
        QVERIFY(pc.WaitFor("ERROR: GO belongs in a program\r\n"));
        // Sent in one go, without waiting for echoes. EXIT belongs to the program being loaded,
        // END closes the EDIT and is not part of it.
        for (const char* line :
             {"EDIT", "GLOBAL:n:2", "PLAY:MWCID:2750", "PRINT:\"n is %d\":n", "EXIT", "END"}) {
            pc.Send(line);
        }
        // The acknowledgement right after the echo of END shows that the program has been taken,
        // so the next check can tell loading from running.
        QVERIFY(pc.WaitFor(QByteArray("END\r\n") + VirtualAibo::ACK));
        QVERIFY(!sim.Printed("PLAY:MWCID:2750, 1 records:"));  // loaded, not run
        pc.Send("RUN");
        QVERIFY(pc.WaitFor("n is 2\r\n"));
        QVERIFY(sim.Printed("PLAY:MWCID:2750, 1 records:"));
        pc.Send("EDIT");
        pc.Send("WHILE:1:=:1");
        pc.Send("END");
        QVERIFY(pc.WaitFor("ERROR: line 1: WHILE without WEND\r\n"));
        pc.Send("RUN");
        // The same error is already in received from the END above, so the echo of RUN is put in
        // front of it: only the answer to RUN matches.
        QVERIFY(pc.WaitFor("RUN\r\nERROR: line 1: WHILE without WEND\r\n"));
        QVERIFY(!sim.aibo.IsProgramRunning());
    }

    // HALT in the program shuts the robot down: the connection ends.
    void haltInTheProgramEndsTheConnection() {
        Stick folder({}, "PLAY:ACTION:LIE\r\nHALT\r\n");
        Sim sim(folder);
        CAiboLink link;
        // The result is not checked: the program halts right after its first action, so the
        // connection may end before Connect is done.
        link.Connect("127.0.0.1", sim.server.Port());
        QTRY_COMPARE(link.GetState(), LinkState::Disconnected);
        QVERIFY(
            sim.Printed("HALT: the program stops and the robot shuts down (connection closed)"));
    }

    // A console client that floods or never reads gets an error or is let go; the robot
    // keeps serving.
    void floodingClients() {
        Stick folder;
        Sim sim(folder);
        QTcpSocket flooder;
        flooder.connectToHost(QHostAddress::LocalHost, sim.server.Port());
        QVERIFY(flooder.waitForConnected(5000));
        // 1048576 bytes without a line end, then a short command. The answer to GET proves that
        // the robot dropped the long line, found the next line's start and kept the connection.
        flooder.write(QByteArray(1 << 20, 'x') + "\nGET:nothing\n");
        QByteArray answer;
        // The expression runs anew at each try; that is harmless, as readAll returns just what is
        // new and answer keeps the rest.
        QTRY_VERIFY((answer += flooder.readAll()).contains("ERROR: nothing is not defined"));
        QVERIFY(answer.contains("ERROR: line too long\r\n"));
        QVERIFY(!answer.contains("xxxx"));

        QTcpSocket deaf;
        // Once 1024 bytes are waiting unread, Qt stops taking data from the system. Its buffers
        // fill up in turn, and the robot's echoes pile up on the robot's side.
        deaf.setReadBufferSize(1024);
        deaf.connectToHost(QHostAddress::LocalHost, sim.server.Port());
        QVERIFY(deaf.waitForConnected(5000));
        QByteArray lines;
        for (int i = 0; i < 4096; ++i) {
            // Each line has 6 + 9 + 4 + 100 + 1 = 120 bytes, so a batch of 4096 lines is 491520
            // bytes, nearly all of which the robot has to echo.
            lines += "SET:a:" + QByteArray(100, '1').left(9) + " // " + QByteArray(100, '-') + "\n";
        }
        for (int i = 0; i < 64 && deaf.state() == QAbstractSocket::ConnectedState; ++i) {
            deaf.write(lines);  // 28 MiB of echoes at most
            // Lets the event loop turn, so that the robot in this thread reads the batch and the
            // socket's state is updated; without it the loop could not notice that the robot has
            // hung up.
            QTest::qWait(0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            sim.printed.contains("the PC does not read what the robot answers: connection closed"),
            20000);
        // The robot must still take a new PC after it has let the deaf one go.
        CAiboLink link;
        QCOMPARE(link.Connect("127.0.0.1", sim.server.Port()), ConnectResult::Connected);
    }

    // Connections beyond the robot's few are turned away; each one that goes makes room.
    void connectionsBeyondTheLimitAreRefused() {
        Stick folder;
        Sim sim(folder);
        // Held by pointer because a QTcpSocket can be neither copied nor moved, which a vector
        // needs when it grows.
        std::vector<std::unique_ptr<ConsoleClient>> pcs;
        for (qsizetype i = 0; i < VirtualAiboServer::MAX_CONNECTIONS; ++i) {
            pcs.push_back(std::make_unique<ConsoleClient>(sim.server.Port()));
            // Waiting for the prompt makes sure that the robot has accepted this PC before the
            // next one comes, so the count is exact when the extra one knocks.
            QVERIFY(pcs.back()->WaitFor("<READY>"));
        }
        ConsoleClient extra(sim.server.Port());
        QVERIFY(extra.WaitFor("ERROR: the robot takes no more connections\r\n"));
        // The refusal comes as a readable error first and the close after it: at the TCP level the
        // connection does succeed.
        QVERIFY(extra.Closed());
        QVERIFY(!extra.received.contains("<READY>"));
        pcs.pop_back();
        // The place is free only once the robot has noticed the closed socket, so this wait must
        // come before the next connection. The count of 1 also means that the refused PC is not
        // reported as gone.
        QTRY_COMPARE(sim.printed.count("the PC has gone"), 1);
        ConsoleClient next(sim.server.Port());
        QVERIFY(next.WaitFor("<READY>"));
    }

    // A stick written by pawpalio-stick from the shipped samples, run by the virtual AIBO and
    // driven by the real link: the second package's item plays with its data, or says
    // which data is missing.
    void aShippedStickEndToEnd_data() {
        QTest::addColumn<bool>("motionRemoved");
        QTest::addColumn<QString>("motionLine");
        QTest::newRow("data present") << false << "t_wag in motion.oda (";
        QTest::newRow("motion data missing") << true << "t_wag MISSING from motion.oda";
    }
    void aShippedStickEndToEnd() {
        QFETCH(bool, motionRemoved);
        QFETCH(QString, motionLine);
        QTemporaryDir stick;
        // The order of the packages gives the numbers: happy.zip is emoticon 0 and wag.zip
        // emoticon 1, whose item is 26501.
        const ProgramRun build = RunProgram(
            PAWPALIO_STICK_TOOL, {"build", "--model", "ers-7", "--dest", stick.path(), "--data-dir",
                                  PAWPALIO_DATA_DIR, "--select", "happy.zip,wag.zip"});
        QVERIFY2(build.exitCode == 0, qPrintable(build.errText()));
        if (motionRemoved) {
            // Replaces the archive with a valid one that has no files. The MWC file still lists
            // t_wag, so the stick loads without a problem and the gap shows when the item plays.
            COdaArchive empty;
            QCOMPARE(
                empty.WriteOdaFile((stick.path() + "/OPEN-R/MW/DATA/P/motion.oda").toStdString()),
                0);
        }
        QProcess sim;
        QString output;
        const int port = StartSim(sim, {"--stick", stick.path()}, output);
        QVERIFY2(port != 0, qPrintable(output));
        QVERIFY2(!output.contains("stick problem"), qPrintable(output));
        {
            CAiboLink link;
            QCOMPARE(link.Connect("127.0.0.1", port), ConnectResult::Connected);
            // Sent with a leading zero; the program must still read it as 1 and choose item 26501.
            QCOMPARE(link.SendCommand("SET:__cmrcode_emoticonToPlay:01"), 0);
            QVERIFY2(WaitForOutput(sim, output, "PLAY:MWCID:26501 (emoticon 01), 3 records:"),
                     qPrintable(output));
            // The sound's line has to arrive before the tool is stopped, or the checks below would
            // look at half an item.
            QVERIFY2(WaitForOutput(sim, output, "s_wag"), qPrintable(output));
        }
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
        output += QString::fromUtf8(sim.readAllStandardOutput());
        // Starts at the item's heading, so nothing printed at start can satisfy or spoil the
        // checks. The wait above made sure that the heading is there.
        const QString item = output.mid(output.indexOf("PLAY:MWCID:26501"));
        QVERIFY2(item.contains(motionLine), qPrintable(item));
        QVERIFY(item.contains("f_wag in led.oda ("));
        QVERIFY(item.contains("s_wag in audio.oda ("));
        // Works for both rows: with the motion removed something must be missing, and otherwise
        // nothing may be, in any of the three records.
        QCOMPARE(item.contains("MISSING"), motionRemoved);
    }

    // A program in the shape of the maker's ERS-7 samples runs in the tool without an error;
    // the PC presses the sensors.
    void toolRunsAProgramShapedLikeTheSamples() {
        Stick folder({}, SensorDispatchProgram());
        QProcess sim;
        QString output;
        const int port = StartSim(sim, {"--stick", folder.dir.path()}, output);
        QVERIFY2(port != 0, qPrintable(output));
        {
            CAiboLink link;
            QCOMPARE(link.Connect("127.0.0.1", port), ConnectResult::Connected);
            // Setting a sensor's variable from the console stands in for a touch. The items
            // expected in answer, 2750 with one record and 2471 with two, are those the Stick
            // defines.
            QCOMPARE(link.SendCommand("SET:Head_ON:1"), 0);
            QVERIFY2(WaitForOutput(sim, output, "PLAY:MWCID:2750, 1 records:"), qPrintable(output));
            QCOMPARE(link.SendCommand("SET:Back_Pat:1"), 0);
            QVERIFY2(WaitForOutput(sim, output, "PLAY:MWCID:2471, 2 records:"), qPrintable(output));
        }
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
        output += QString::fromUtf8(sim.readAllStandardOutput());
        QVERIFY(
            output.contains("PLAY:ACTION:MOVE_HEAD:0:30 (MWCID 1054: head 0 degrees across, "
                            "30 degrees up)"));
        QVERIFY2(!output.contains("ERROR"), qPrintable(output));
        // The program loops for ever waiting for sensors, so an end would mean that it fell out of
        // its loop.
        QVERIFY(!output.contains("the program has ended"));
    }

    // The tool itself on a stick folder, through the real link.
    void toolRunsTheStick() {
        Stick folder;
        QProcess sim;
        // The sounds go to a file, as fast as they come.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString played = folder.root() + "played.raw";
        // The disk driver of SDL writes the samples to a file in place of a sound device, so the
        // test needs no audio hardware. The file lies in the stick's folder and is deleted with
        // it.
        environment.insert("SDL_AUDIODRIVER", "disk");
        environment.insert("SDL_DISKAUDIOFILE", played);
        environment.insert("SDL_DISKAUDIODELAY", "0");
        sim.setProcessEnvironment(environment);
        QString output;
        const int port = StartSim(sim, {"--stick", folder.dir.path(), "--play-sound"}, output);
        QVERIFY2(port != 0, qPrintable(output));
        QVERIFY(output.contains("stick " + folder.dir.path() + ": ers-7.mwc, r-code.r"));
        {
            CAiboLink link(port);
            link.SetChannel(LinkChannel::WiFi);
            link.SetAddress("127.0.0.1");
            link.ApplySettings();
            QCOMPARE(link.PlayEmoticon(1), 0);
            QVERIFY(WaitForOutput(sim, output, "l_blink in led.oda"));
            QCOMPARE(link.PlayEmoticon(0), 0);
            QVERIFY(WaitForOutput(sim, output, "s_bark in audio.oda"));
        }
        // Wave(300) is 9644 bytes, less 44 of headers leaves 9600 of samples. The file is written
        // by the other process, so its size is polled; a new QFileInfo at each try avoids a cached
        // size.
        QTRY_VERIFY(QFileInfo(played).size() >= Wave(300).size() - 44);  // the samples at least
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
        output += QString::fromUtf8(sim.readAllStandardOutput());
        QVERIFY(output.contains("r-code.r runs from its top"));
        QVERIFY(!output.contains("> RUN"));  // lines only with --log
    }
};

// Makes a QCoreApplication, whose event loop the sockets and processes need, without asking for a
// display.
QTEST_GUILESS_MAIN(StickSimTest)
#include "StickSimTest.moc"
