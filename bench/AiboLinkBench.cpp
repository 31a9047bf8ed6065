// What the robot link costs against the floor of a raw socket.
//
// 1. One emoticon as `pawpalio-aibo play` holds it (connect, greeting, RUN, the 500 ms
//    pause, watchdog on, the emoticon, watchdog off, close) against the virtual AIBO in a
//    process of its own: CAiboLink (text and line feed as two writes, low delay on), a raw
//    socket that writes each command with its line feed at once (the floor), and a raw
//    socket with two writes and Nagle's algorithm on (how the link wrote before). Runs
//    interleaved; medians. The tool itself, process start included, for reference.
// 2. A peer that streams 200 MiB at the link: resident memory before and after.
//
//   bench_aibo_link [runs]     (default: 7)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "aibo/AiboLink.h"
#include "bench/ResidentMemory.h"
#include "platform/NestedWait.h"

namespace {

const char* const COMMANDS[] = {"RUN", "SET:__cmrcode_connectionWatchdog:1",
                                "SET:__cmrcode_emoticonToPlay:07",
                                "SET:__cmrcode_connectionWatchdog:0"};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The conversation over a plain socket, blocking, with no Qt event loop in between.
double RawConversation(quint16 port, bool twoWrites) {
    QElapsedTimer clock;
    clock.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) {
        return -1;
    }
    if (twoWrites) {
        int off = 0;
        setsockopt(static_cast<int>(socket.socketDescriptor()), IPPROTO_TCP, TCP_NODELAY, &off,
                   sizeof off);
    } else {
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
    socket.waitForReadyRead(5000);
    socket.readAll();
    int index = 0;
    for (const char* command : COMMANDS) {
        const QByteArray text(command);
        if (twoWrites) {
            socket.write(text);
            socket.flush();
            socket.write("\n");
            socket.flush();
        } else {
            socket.write(text + "\n");
            socket.flush();
        }
        socket.waitForReadyRead(5000);
        socket.readAll();
        if (index++ == 0) {
            QThread::msleep(500);  // the link's pause after RUN
        }
    }
    socket.close();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double LinkConversation(quint16 port) {
    QElapsedTimer clock;
    clock.start();
    {
        CAiboLink link(port);
        link.SetChannel(LinkChannel::WiFi);
        link.SetAddress("127.0.0.1");
        link.ApplySettings();
        link.PlayEmoticon(7);
        link.Disconnect();
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double ToolConversation(quint16 port) {
    QElapsedTimer clock;
    clock.start();
    QProcess tool;
    tool.start(PAWPALIO_AIBO_TOOL,
               {"play", "7", "--address", "127.0.0.1", "--port", QString::number(port)});
    tool.waitForFinished(30000);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Greets, then streams `total` bytes and closes: a peer at the robot's address that never
// stops talking.
class Streamer : public QThread {
  public:
    explicit Streamer(qint64 total) : total_(total) {
        server_.listen(QHostAddress::LocalHost, 0);
        port_ = server_.serverPort();
        server_.moveToThread(this);
    }
    quint16 port() const { return port_; }

  protected:
    void run() override {
        if (!server_.waitForNewConnection(10000)) {
            return;
        }
        QTcpSocket* socket = server_.nextPendingConnection();
        const QByteArray block(1 << 20, 'z');
        socket->write("<READY>\r\n");
        for (qint64 sent = 0; sent < total_; sent += block.size()) {
            socket->write(block);
            while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(10000)) {
            }
        }
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            socket->waitForDisconnected(10000);
        }
    }

  private:
    QTcpServer server_;
    qint64 total_;
    quint16 port_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    QProcess sim;
    sim.start(PAWPALIO_AIBO_TOOL, {"sim", "--port", "0"});
    quint16 port = 0;
    QString output;
    const QRegularExpression listening("listening on 127\\.0\\.0\\.1 port (\\d+)");
    while (port == 0 && sim.waitForReadyRead(10000)) {
        output += QString::fromUtf8(sim.readAllStandardOutput());
        port = static_cast<quint16>(listening.match(output).captured(1).toUInt());
    }
    if (port == 0) {
        std::fprintf(stderr, "bench_aibo_link: the virtual AIBO did not start\n");
        return 1;
    }
    // The simulator's output is not read from here on: keep it from filling the pipe.
    sim.setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(&sim, &QProcess::readyReadStandardOutput,
                     [&] { sim.readAllStandardOutput(); });

    std::vector<double> linked, floor, nagle, tool;
    for (int i = 0; i < runs; ++i) {
        floor.push_back(RawConversation(port, false));
        linked.push_back(LinkConversation(port));
        nagle.push_back(RawConversation(port, true));
        tool.push_back(ToolConversation(port));
    }
    const int commands = static_cast<int>(std::size(COMMANDS));
    std::printf("one emoticon, %d commands, %d runs, medians in ms (the 500 ms pause included)\n",
                commands, runs);
    std::printf("  raw socket, one write per command (floor)   %8.1f\n", Median(floor));
    std::printf("  CAiboLink, two writes, low delay            %8.1f  (%+.2f ms per command)\n",
                Median(linked), (Median(linked) - Median(floor)) / commands);
    std::printf("  raw socket, two writes, Nagle on            %8.1f  (%+.2f ms per command)\n",
                Median(nagle), (Median(nagle) - Median(floor)) / commands);
    std::printf("  pawpalio-aibo play (process start included) %8.1f\n", Median(tool));
    sim.terminate();
    sim.waitForFinished(5000);

    constexpr qint64 STREAM = 200ll << 20;
    const long before = ResidentKiB();
    Streamer streamer(STREAM);
    streamer.start();
    QElapsedTimer clock;
    clock.start();
    CAiboLink link;
    link.Connect("127.0.0.1", streamer.port());
    WaitWhile([&] { return link.GetState() != LinkState::Disconnected; }, 120000);
    const double seconds = static_cast<double>(clock.elapsed()) / 1000;
    streamer.wait();
    std::printf(
        "a peer streaming 200 MiB: resident memory %ld KiB before, %ld KiB after, "
        "log %zu bytes, %.1f s (%.0f MiB/s)\n",
        before, ResidentKiB(), link.CommLog().size(), seconds, 200 / seconds);
    return 0;
}
