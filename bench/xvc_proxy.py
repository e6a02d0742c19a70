#!/usr/bin/env python3
"""A delaying XVC 1.0 proxy that counts what a client waits for.

  xvc_proxy.py --server PORT [--delay-ms D] [--counts FILE]

Listens on a free loopback port, prints "proxy PORT" and serves one client: every message goes
on to the XVC server on 127.0.0.1:PORT at once, and every answer comes back to the client no
sooner than D milliseconds (default 2) after its message was sent, as over a network with that
round trip. Counted, and written to FILE (or standard output) when the client goes:

  messages N shifts N waited_round_trips N shift_bits N

A waited round trip is an answer that leaves no message of the client unanswered: the client
sent nothing more within the round trip, so it was waiting for that answer. A client that sends
without waiting keeps messages on their way and waits only where it needs an answer. A client
that is kept off the processor longer than D while messages are on their way is counted as
waiting too, so on a loaded machine the count is an upper bound. With XVC_PROXY_LOG set, each
waited round trip is written to standard error with the number of messages before it.
"""
import argparse
import os
import collections
import socket
import struct
import sys
import threading
import time


def read_exactly(sock, n):
    data = bytearray()
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return bytes(data)


def read_line(sock):
    data = bytearray()
    while not data.endswith(b"\n"):
        chunk = sock.recv(1)
        if not chunk:
            raise EOFError
        data += chunk
    return bytes(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", type=int, required=True)
    parser.add_argument("--delay-ms", type=float, default=2.0)
    parser.add_argument("--counts")
    args = parser.parse_args()
    delay = args.delay_ms / 1000.0

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print("proxy %d" % listener.getsockname()[1], flush=True)
    listener.settimeout(60)
    client, _ = listener.accept()
    server = socket.create_connection(("127.0.0.1", args.server))
    for s in (client, server):
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    lock = threading.Condition()
    queue = collections.deque()  # (answer length or None for a line, time sent)
    counts = {"messages": 0, "shifts": 0, "waited_round_trips": 0, "shift_bits": 0}
    state = {"outstanding": 0, "done": False}

    def from_client():
        try:
            while True:
                head = read_exactly(client, 2)
                if head == b"ge":
                    message = head + read_exactly(client, 6)
                    answer = None
                elif head == b"se":
                    message = head + read_exactly(client, 5)
                    message += read_exactly(client, 4)
                    answer = 4
                elif head == b"sh":
                    message = head + read_exactly(client, 8)
                    bits = struct.unpack("<I", message[6:10])[0]
                    nbytes = (bits + 7) // 8
                    message += read_exactly(client, 2 * nbytes)
                    answer = nbytes
                    counts["shifts"] += 1
                    counts["shift_bits"] += bits
                else:
                    break
                with lock:
                    counts["messages"] += 1
                    state["outstanding"] += 1
                    queue.append((answer, time.monotonic()))
                    lock.notify()
                server.sendall(message)
        except (EOFError, OSError):
            pass
        with lock:
            state["done"] = True
            lock.notify()

    def from_server():
        try:
            while True:
                with lock:
                    while not queue and not state["done"]:
                        lock.wait()
                    if not queue:
                        return
                    answer, sent = queue.popleft()
                data = read_line(server) if answer is None else read_exactly(server, answer)
                wait = sent + delay - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                with lock:
                    state["outstanding"] -= 1
                    if state["outstanding"] == 0:
                        counts["waited_round_trips"] += 1
                        if os.environ.get("XVC_PROXY_LOG"):
                            sys.stderr.write("drain after message %d (%s)\n" % (counts["messages"], answer))
                client.sendall(data)
        except (EOFError, OSError):
            pass

    threads = [threading.Thread(target=from_client), threading.Thread(target=from_server)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    text = " ".join("%s %d" % (k, counts[k]) for k in ("messages", "shifts", "waited_round_trips", "shift_bits"))
    if args.counts:
        with open(args.counts, "a") as f:
            f.write(text + "\n")
    else:
        print(text)
    client.close()
    server.close()


if __name__ == "__main__":
    sys.exit(main())
