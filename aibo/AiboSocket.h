#pragma once

#include <QTcpSocket>

class CAiboLink;

// The link's TCP connection. It hands its three notifications — connect completed (or
// failed), connection closed, data readable — to the link that owns it.
class CAiboSocket : public QTcpSocket {
    Q_OBJECT

  public:
    explicit CAiboSocket(CAiboLink& link);

    // Stops every notification to the link (before the socket is closed and deleted).
    void Detach();

  private:
    CAiboLink& link_;
};
