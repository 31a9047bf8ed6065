#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// A robot's command port for tests: a real TCP server on 127.0.0.1 (a free port) in the
// test's own thread. It greets every connection, answers every line it receives and
// records every byte, with the times at which lines arrived and were answered. It stops
// with the object.
class TcpRobotPeer : public QObject {
    Q_OBJECT

  public:
    struct Line {
        QByteArray text;         // without its line feed
        qint64 receivedMs = 0;   // on clockMs()
        qint64 answeredMs = -1;  // -1: not answered
    };
    using Responder = std::function<QByteArray(const QByteArray& line)>;

    static QByteArray defaultGreeting();
    // A port on 127.0.0.1 where nothing listens (connections to it are refused).
    static quint16 unusedPort();

    explicit TcpRobotPeer(QObject* parent = nullptr);

    quint16 port() const { return server_.serverPort(); }
    // Sent when a connection is accepted; empty: the peer keeps silent.
    void setGreeting(const QByteArray& greeting) { greeting_ = greeting; }
    // The answer to one line (default: the line echoed with CR LF); empty: no answer.
    void setResponder(Responder responder) { responder_ = std::move(responder); }
    // Closes the connection, unanswered, when this line arrives.
    void closeOn(const QByteArray& line) {
        closeOn_ = line;
        closeOnSet_ = true;
    }
    // Raw bytes to every open connection, now.
    void sendToAll(const QByteArray& bytes);
    void closeAll();

    QByteArray received() const { return received_; }
    const QList<Line>& lines() const { return lines_; }
    QList<QByteArray> lineTexts() const;
    int connections() const { return connections_; }
    qint64 clockMs() const { return clock_.elapsed(); }

    // Runs the event loop until `count` lines have arrived (false after timeoutMs).
    bool waitForLines(int count, int timeoutMs = 5000);

  private:
    void accept();
    void read(QTcpSocket* socket);

    QTcpServer server_;
    QElapsedTimer clock_;
    QList<QPointer<QTcpSocket>> sockets_;
    QHash<QTcpSocket*, QByteArray> partial_;  // an unfinished line per connection
    QByteArray greeting_ = defaultGreeting();
    Responder responder_;
    QByteArray closeOn_;
    bool closeOnSet_ = false;
    QByteArray received_;
    QList<Line> lines_;
    int connections_ = 0;
};
