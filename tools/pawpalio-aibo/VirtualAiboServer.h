#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

class CVirtualAibo;
class QTcpSocket;

// The virtual AIBO's console port: hands every line of every connection to the
// CVirtualAibo and sends back its answers.
class CVirtualAiboServer : public QObject {
    Q_OBJECT

  public:
    explicit CVirtualAiboServer(CVirtualAibo& aibo, QObject* parent = nullptr);

    bool Listen(const QHostAddress& address, quint16 port);
    quint16 Port() const { return server_.serverPort(); }
    QString ErrorText() const { return server_.errorString(); }

  private:
    void Accept();
    void Read(QTcpSocket* socket);

    CVirtualAibo& aibo_;
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> partial_;  // an unfinished line per connection
};
