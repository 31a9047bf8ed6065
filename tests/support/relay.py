#!/usr/bin/python3
"""A TCP relay on 127.0.0.1 in front of a real server, breaking the stream on cue.

    relay.py TARGET_PORT MOMENT

Prints its own port on the first line of stdout, then relays every connection until
stdin closes. MOMENT says what happens once the server answers STARTTLS with <proceed/>:
    pass           nothing: a plain relay
    cut-proceed    both sides are closed instead of passing <proceed/>
    refuse-tls     the client gets <failure/> and the end of the stream instead
    cut-handshake  <proceed/> passes; the server's first TLS bytes are cut in half, then
                   both sides are closed
    stall          <proceed/> passes; from then on nothing more reaches the client
    cut-later      the connection is closed after the server's third chunk after <proceed/>
"""

import select
import socket
import sys
import threading


def relay(client, target_port, moment):
    server = socket.create_connection(("127.0.0.1", target_port))
    after = -1  # server chunks since <proceed/>; -1 before it
    stalled = False
    try:
        while True:
            readable, _, _ = select.select([client, server], [], [])
            if client in readable:
                data = client.recv(65536)
                if not data:
                    return
                server.sendall(data)
            if server in readable:
                data = server.recv(65536)
                if not data:
                    return
                if stalled:
                    continue
                if after < 0 and b"<proceed" in data:
                    after = 0
                    if moment == "cut-proceed":
                        client.sendall(data[:data.index(b"<proceed")])
                        return
                    if moment == "refuse-tls":
                        client.sendall(b"<failure xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"
                                       b"</stream:stream>")
                        return
                    client.sendall(data)
                    stalled = moment == "stall"
                    continue
                if after >= 0:
                    after += 1
                    if moment == "cut-handshake" and after == 1:
                        client.sendall(data[:len(data) // 2])
                        return
                    if moment == "cut-later" and after == 3:
                        return
                client.sendall(data)
    except OSError:
        pass
    finally:
        for s in (client, server):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()


def main():
    target_port, moment = int(sys.argv[1]), sys.argv[2]
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)

    def accept():
        while True:
            client, _ = listener.accept()
            threading.Thread(target=relay, args=(client, target_port, moment),
                             daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    sys.stdin.read()  # until the test is gone


if __name__ == "__main__":
    main()
