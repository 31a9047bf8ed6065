#include "tests/support/EjabberdServer.h"

#include <algorithm>
#include <map>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <QXmlStreamReader>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestCertificate.h"

namespace {

// Applies twice in one launch: to the start of the process, and then again to the wait for its
// listeners.
const int kStartLimitMs = 20000;
// Bounds the write of a request and, counted anew, the wait for its answer.
const int kAnswerLimitMs = 15000;

// The control channel: one Erlang term a line on standard input, each answered by a line
// "N RESULT" in control.log. The end of standard input stops the server. First the log's
// handlers are told to keep every line however many come at once (they would drop what goes
// beyond 500 a second): receivedStanzas() reads the debug log.
const char* const kControlLoop = R"(
[logger:update_handler_config(Id, config, #{burst_limit_enable => false})
 || #{id := Id, module := logger_std_h} <- logger:get_handler_config()],
Answer = fun(Text) -> ok = file:write_file("%1", [Text, "\n"], [append]) end,
Loop = fun Loop() ->
    case io:read('') of
        {ok, {N, register, User, Password}} ->
            Answer(io_lib:format("~b ~p", [N, ejabberd_auth:try_register(User, %2, Password)])),
            Loop();
        {ok, {N, sync}} ->
            [logger_std_h:filesync(Id) || #{id := Id, module := logger_std_h}
                                              <- logger:get_handler_config()],
            Answer(io_lib:format("~b ok", [N])),
            Loop();
        {ok, Other} ->
            Answer(io_lib:format("? ~p", [Other])),
            Loop();
        _ ->
            init:stop()
    end
end,
Loop().
)";

// Text as an Erlang binary of its bytes, so that no character needs quoting.
QString Binary(const std::string& text) {
    // The loop reads unsigned characters, so that byte 0xC3 is written as 195 and not as -61.
    // "bob" becomes <<98,111,98>>, and empty text becomes <<>>.
    QStringList bytes;
    for (const unsigned char c : text) {
        bytes << QString::number(c);
    }
    return "<<" + bytes.join(',') + ">>";
}

// Where Debian keeps ejabberd's own Erlang application (outside the runtime's library).
QString ErlangLibraryFolder() {
    // Looks one level below /usr/lib for a folder that holds an ejabberd-* folder and returns the
    // outer one, since ERL_LIBS names folders of applications, not an application itself. Launch()
    // takes an empty result to mean that ejabberd is not installed.
    const QDir lib("/usr/lib");
    for (const QString& sub : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!QDir(lib.filePath(sub)).entryList({"ejabberd-*"}, QDir::Dirs).isEmpty()) {
            return lib.filePath(sub);
        }
    }
    return {};
}

// Replaces what the file held. The count is compared with the UTF-8 size, because text outside
// ASCII has more bytes than characters.
bool WriteText(const QString& path, const QString& text) {
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty text. The polling loops rely on this: the log and
// control.log were removed before the launch and appear some time later.
QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The bytes of an Erlang binary as the runtime prints it: "..." with escapes (and maybe
// "/utf8"), or its bytes as numbers.
QByteArray ErlangBinary(const QString& printed) {
    // Without an opening quote the text is a list of decimal bytes: "60,105,113" gives "<iq".
    QByteArray bytes;
    if (!printed.startsWith('"')) {
        for (const QString& number : printed.split(',')) {
            bytes += char(number.trimmed().toInt());
        }
        return bytes;
    }
    // Cutting at the last quote also drops a suffix: "sit"/utf8 in its printed form yields the
    // three letters alone.
    const QByteArray text = printed.mid(1, printed.lastIndexOf('"') - 1).toUtf8();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'n') {
            bytes += '\n';
        } else if (c == 't') {
            bytes += '\t';
        } else if (c == 'r') {
            bytes += '\r';
        } else if (c >= '0' && c <= '7') {
            // An octal escape has up to three digits, the first of which is already in c, so the
            // loop reads it again from text[i]. For \303 the value goes 3, 24, 195, which is byte
            // 0xC3.
            int value = 0;
            for (int n = 0; n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n) {
                value = value * 8 + (text[i++] - '0');
            }
            // The digit loop stops one past the last digit, and the outer loop advances once more.
            // Without this step back the character after the escape would be lost.
            --i;
            bytes += char(value);
        } else {
            bytes += c;  // \" and \\ and what else stands for itself
        }
    }
    return bytes;
}

// "<iq type='set' id='roster_2'>": a stanza's top tag, as ProsodyServer lists them.
QString TopTag(const QXmlStreamReader& reader) {
    // Attributes keep their order in the stanza. Namespace declarations are not among the reader's
    // attributes, so no xmlns shows up here, and values appear with their entities decoded. The
    // result is for matching in tests, not for parsing again.
    QString tag = "<" + reader.qualifiedName().toString();
    for (const QXmlStreamAttribute& attribute : reader.attributes()) {
        tag +=
            " " + attribute.qualifiedName().toString() + "='" + attribute.value().toString() + "'";
    }
    return tag + ">";
}

}  // namespace

EjabberdServer::EjabberdServer() : EjabberdServer(Options{}) {}

// The X's are replaced by a unique suffix, so several servers can run side by side. QTemporaryDir
// removes the folder when this object goes.
EjabberdServer::EjabberdServer(const Options& options)
    : options_(options), dir_(QDir::tempPath() + "/pawpalio-ejabberd-XXXXXX") {}

// The body runs before the members are destroyed, so the server has ended before its folder is
// removed.
EjabberdServer::~EjabberdServer() {
    Stop();
}

QString EjabberdServer::certificateFile() const {
    return dir_.filePath("certificate.crt");
}

bool EjabberdServer::WriteFiles() {
    const QString d = dir_.path();
    QString listeners = QStringLiteral(
                            "  - port: %1\n"
                            "    ip: \"127.0.0.1\"\n"
                            "    module: ejabberd_c2s\n"
                            "    starttls_required: true\n"
                            "    max_stanza_size: 262144\n")
                            .arg(port_);
    // No other server is reached but the peer (whose domain is found in inetrc): the
    // runtime's look-up of any other domain would ask the machine's name server.
    QString s2s = "s2s_access: none\n";
    QString accessRules = "  register: {allow: all}\n";
    QString modules =
        "  mod_roster: {versioning: true}\n"
        "  mod_disco: {}\n"
        "  mod_ping: {}\n"
        "  mod_offline: {}\n"
        "  mod_stream_mgmt: {}\n"
        "  mod_carboncopy: {}\n";
    if (options_.registration) {
        modules += "  mod_register: {}\n";
    }
    if (options_.archive) {
        modules += "  mod_mam: {default: always}\n";
    }
    if (s2s_.port != 0) {
        listeners += QStringLiteral(
                         "  - port: %1\n"
                         "    ip: \"127.0.0.1\"\n"
                         "    module: ejabberd_s2s_in\n")
                         .arg(s2s_.port);
        // The peer's domain is found in inetrc; its port is this one.
        s2s = QStringLiteral(
                  "outgoing_s2s_port: %1\n"
                  "s2s_use_starttls: optional\n"
                  "acl:\n"
                  "  s2s_peer:\n"
                  "    server: \"%2\"\n"
                  "s2s_access: s2s_peer\n")
                  .arg(s2s_.peerPort)
                  .arg(QString::fromStdString(s2s_.peerDomain));
        accessRules += "  s2s_peer: {allow: s2s_peer}\n";
        modules += "  mod_s2s_dialback: {}\n";
    }
    const QString config =
        QStringLiteral(
            "hosts: [\"%1\"]\n"
            "loglevel: debug\n"
            "log_rotate_count: 0\n"
            "certfiles: [\"%2/server.pem\"]\n"
            "listen:\n%3"
            "auth_method: internal\n"
            "auth_password_format: scram\n"
            "disable_sasl_mechanisms: [%4]\n"
            "%5"
            "# Relaxed for tests, which register many accounts from one address: by default\n"
            "# ejabberd takes one registration per address every 600 seconds.\n"
            "registration_timeout: infinity\n"
            "access_rules:\n%7"
            "# Left out for tests: Debian's c2s shaper (3000 bytes a second) would stretch a\n"
            "# large roster to minutes, and mod_pres_counter drops every subscription presence\n"
            "# after the fifth in a minute, silently.\n"
            "modules:\n%6")
            .arg(QString::fromStdString(options_.domain), d, listeners,
                 options_.scramOnly ? "plain, digest-md5, x-oauth2" : "digest-md5, x-oauth2", s2s,
                 modules, accessRules);
    // The runtime's resolver reads nothing of the machine's: names come from here alone.
    QStringList names = {"\"localhost\""};
    if (!s2s_.peerDomain.empty() && s2s_.peerDomain != "localhost") {
        names << "\"" + QString::fromStdString(s2s_.peerDomain) + "\"";
    }
    const QString inetrc = QStringLiteral(
                               "{resolv_conf, \"\"}.\n"
                               "{hosts_file, \"\"}.\n"
                               "{lookup, [\"file\"]}.\n"
                               "{host, {127,0,0,1}, [%1]}.\n")
                               .arg(names.join(", "));
    // Before it reads inetrc, the runtime looks up the machine's own name (when it has no
    // dot) with the machine's resolver, which asks the name server for a name that
    // /etc/hosts lacks. The resolver takes aliases for such names from HOSTALIASES: this one
    // is a name it refuses to send (a label longer than 63 bytes), so the look-up fails here.
    const QString hostAliases = QSysInfo::machineHostName() + " " + QString(64, 'x') + ".invalid\n";
    return WriteText(d + "/ejabberd.yml", config) && WriteText(d + "/inetrc", inetrc) &&
           WriteText(d + "/hostaliases", hostAliases);
}

bool EjabberdServer::start() {
    if (!dir_.isValid()) {
        error_ = "no temporary folder";
        return false;
    }
    // The certificate is made once, ahead of the port attempts, so the fingerprint holds for all
    // of them and for later restarts.
    const QString key = dir_.filePath("certificate.key");
    if (!MakeTestCertificate(key, certificateFile(), fingerprint_, error_) ||
        !WriteText(dir_.filePath("server.pem"), ReadText(certificateFile()) + ReadText(key))) {
        return false;
    }
    // A port found free may be taken before ejabberd binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A port of 0 means none was found, and it uses up one attempt. A failed Launch() has
        // stopped its process by the time it returns, so the next attempt starts from a clean
        // state.
        port_ = FreeLocalPort();
        if (port_ != 0 && WriteFiles() && Launch()) {
            return true;
        }
    }
    return false;
}

bool EjabberdServer::Launch() {
    const QString libraries = ErlangLibraryFolder();
    if (libraries.isEmpty()) {
        error_ = "ejabberd is not installed";
        return false;
    }
    const QString d = dir_.path();
    QDir(d).mkpath("db");
    QFile::remove(d + "/log/ejabberd.log");
    QFile::remove(d + "/control.log");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("EJABBERD_CONFIG_PATH", d + "/ejabberd.yml");
    environment.insert("EJABBERD_LOG_PATH", d + "/log/ejabberd.log");
    environment.insert("ERL_INETRC", d + "/inetrc");
    environment.insert("HOSTALIASES", d + "/hostaliases");
    environment.insert("ERL_LIBS", libraries);
    environment.insert("ERL_CRASH_DUMP_BYTES", "0");
    environment.insert("HOME", d);

    process_ = std::make_unique<QProcess>();
    DieWithTest(*process_);
    process_->setProcessEnvironment(environment);
    process_->setWorkingDirectory(d);
    process_->setStandardOutputFile(d + "/ejabberd.out", QIODevice::Append);
    process_->setStandardErrorFile(d + "/ejabberd.out", QIODevice::Append);
    // Two schedulers that sleep when idle: the tests' machine may have only two cores.
    // Without -sname or -name the runtime starts no distribution and no port mapper.
    process_->start(
        "erl", {"+S", "2:2", "+sbwt", "none", "+sbwtdcpu", "none", "+sbwtdio", "none", "-noshell",
                "-mnesia", "dir", "\"" + d + "/db\"", "-s", "ejabberd", "-eval",
                QString(kControlLoop).arg(d + "/control.log", Binary(host()))});
    if (!process_->waitForStarted(kStartLimitMs)) {
        error_ = "erl did not start: " + process_->errorString();
        return false;
    }
    QStringList ready = {QStringLiteral("at 127.0.0.1:%1 for ejabberd_c2s").arg(port_)};
    if (s2s_.port != 0) {
        ready << QStringLiteral("at 127.0.0.1:%1 for ejabberd_s2s_in").arg(s2s_.port);
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kStartLimitMs) {
        const QString text = ReadText(d + "/log/ejabberd.log");
        if (std::all_of(ready.begin(), ready.end(), [&](const QString& line) {
                return text.contains("accepting TCP connections " + line);
            })) {
            return true;
        }
        if (text.contains("Failed to open socket") || process_->state() == QProcess::NotRunning) {
            break;
        }
        QThread::msleep(10);
    }
    error_ = "ejabberd did not start: " + ReadText(d + "/log/ejabberd.log").right(2000) +
             ReadText(d + "/ejabberd.out").right(2000);
    Stop();
    return false;
}

// Closing standard input makes io:read return end of file, at which the control loop calls
// init:stop() for an orderly end. A server that takes longer than five seconds is killed. Calling
// this again, or before any launch, does nothing.
void EjabberdServer::Stop() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->closeWriteChannel();  // the control loop ends the server
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
    process_.reset();
}

// Ends the server abruptly, as a crash would. The files and port_ stay as they are, so restart()
// can bring the same server back.
void EjabberdServer::kill() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(3000);
    }
}

// Uses the same port without trying others, because clients already know it. Works whether or not
// kill() was called before.
bool EjabberdServer::restart() {
    kill();
    process_.reset();
    return Launch();
}

bool EjabberdServer::isRunning() const {
    return process_ && process_->state() == QProcess::Running;
}

// 0 stands for no process.
qint64 EjabberdServer::processId() const {
    return process_ ? process_->processId() : 0;
}

// For "bob" the request reads {1, register, <<98,111,98>>, ...} with the number from Ask().
// Anything but a plain "ok", such as the refusal of a name already taken, gives false.
bool EjabberdServer::addUser(const std::string& user, const std::string& password) {
    QString answer;
    return Ask(QStringLiteral("register, %1, %2").arg(Binary(user), Binary(password)), answer) &&
           answer == "ok";
}

bool EjabberdServer::Ask(const QString& request, QString& answer) const {
    if (!isRunning()) {
        error_ = "ejabberd is not running";
        return false;
    }
    // The count is not reset by a restart or a timeout, so a late answer to an abandoned request
    // cannot pass for the answer to a newer one.
    const QString number = QString::number(++requests_);
    // io:read takes a term as complete at the full stop followed by white space, so both the "."
    // and the line break are needed.
    process_->write(QStringLiteral("{%1, %2}.\n").arg(number, request).toUtf8());
    process_->waitForBytesWritten(kAnswerLimitMs);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kAnswerLimitMs && isRunning()) {
        for (const QString& line : ReadText(dir_.filePath("control.log")).split('\n')) {
            // The space belongs to the comparison: without it, request 1 would accept the line "12
            // ok".
            if (line.startsWith(number + " ")) {
                answer = line.mid(number.size() + 1);
                return true;
            }
        }
        QThread::msleep(5);
    }
    error_ = "no answer from ejabberd's control channel";
    return false;
}

QString EjabberdServer::log() const {
    // The runtime writes its log a moment after the fact: what it holds goes out first.
    QString answer;
    // The "sync" answer is written after the log handlers have been flushed, so the read below
    // sees what was logged before the request. The result is ignored on purpose: the log of a
    // stopped server can still be read.
    if (isRunning()) {
        Ask("sync", answer);
    }
    return ReadText(dir_.filePath("log/ejabberd.log"));
}

QStringList EjabberdServer::receivedStanzas() const {
    // The debug log holds each piece of data received, per connection; stanzas may be cut
    // into pieces or come several in one, so each connection's data is parsed as a stream.
    static const QRegularExpression line(
        QStringLiteral(R"(\((?:tcp|tls)\|(<[0-9.]+>)\) Received XML on stream = <<(.*)>>$)"),
        QRegularExpression::MultilineOption);
    // Parsing state must last from one piece of data to the next, since a stanza may begin in one
    // and end in another.
    struct Stream {
        QXmlStreamReader reader;
        int depth = 0;
    };
    // Keyed by the Erlang process of the connection, such as "<0.512.0>". The map builds each
    // entry in place, which suits a reader that cannot be copied.
    std::map<QString, Stream> streams;
    QStringList stanzas;
    for (const auto& match : line.globalMatch(log())) {
        QByteArray data = ErlangBinary(match.captured(2));
        Stream* stream = &streams[match.captured(1)];
        if (const qsizetype open = data.indexOf("<stream:stream"); open >= 0) {
            // A new stream (after STARTTLS and after the login): parsing starts over.
            data = data.mid(data.indexOf('>', open) + 1);
            // The real header is replaced by a root element of our own, which declares the default
            // namespace and the stream prefix, so that prefixed elements such as stream:error
            // still parse.
            stream->reader.clear();
            stream->reader.addData(
                "<s xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>");
            // The substitute root brings the depth to 1, a stanza to 2 and its children to 3 or
            // more. In <s><iq><query/></iq> just the iq is listed, and its end returns the depth
            // to 1 for the next stanza.
            stream->depth = 0;
        }
        // The closing tag would not match the substitute root and would end parsing with an error.
        stream->reader.addData(data.replace("</stream:stream>", ""));
        // Running out of data is an error the reader recovers from when more is added, so the loop
        // can resume with the connection's next piece.
        while (!stream->reader.atEnd()) {
            const QXmlStreamReader::TokenType token = stream->reader.readNext();
            if (token == QXmlStreamReader::StartElement && ++stream->depth == 2) {
                stanzas << TopTag(stream->reader);
            } else if (token == QXmlStreamReader::EndElement) {
                --stream->depth;
            } else if (token == QXmlStreamReader::Invalid) {
                break;  // the rest of this piece comes with the next one
            }
        }
    }
    // Stanzas stand in the order in which their opening tags were completed in the log, with those
    // of different connections interleaved.
    return stanzas;
}
