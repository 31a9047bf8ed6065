#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include "tools/pawpalio-aibo/VirtualAibo.h"

class QTcpSocket;

// The virtual AIBO's console port: hands every line of every connection to the
// VirtualAibo, sends back its answers, and runs the robot's program between lines.
class VirtualAiboServer : public QObject {
    Q_OBJECT

  public:
    // A longer line is no command: it is answered with an error and dropped.
    static constexpr qsizetype MAX_LINE = 4096;
    // A client that does not read its answers is let go beyond this much unsent output.
    static constexpr qint64 MAX_UNSENT = 1 << 20;
    // Connections at once; each may hold a program being sent (EDIT) of the robot's size.
    static constexpr qsizetype MAX_CONNECTIONS = 8;

    explicit VirtualAiboServer(VirtualAibo& aibo, QObject* parent = nullptr);

    bool Listen(const QHostAddress& address, quint16 port);
    quint16 Port() const { return server_.serverPort(); }
    QString ErrorText() const { return server_.errorString(); }

  signals:
    // A line of what the robot does that the server itself has to tell.
    void Note(const QString& line);

  private:
    struct Input {
        QByteArray partial;     // an unfinished line
        bool dropping = false;  // inside a line that is too long
        VirtualAibo::Console console;
    };

    void Accept();
    void Read(QTcpSocket* socket);
    void Send(QTcpSocket* socket, const std::string& bytes);
    void RunProgram();

    VirtualAibo& aibo_;
    QTcpServer server_;
    QHash<QTcpSocket*, Input> inputs_;
    QTimer programTimer_;  // the next slice of the robot's program
};
