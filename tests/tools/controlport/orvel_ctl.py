"""Control-port client as the console speaks it: one TCP connection per command, the command
written once without terminator, the answer read until the decoder closes the connection."""

import random
import socket

RESULT = b"result="


def send_command(command, port, host="127.0.0.1", source=None, timeout=15.0):
    """Sends one command (str or bytes) and returns every byte the decoder sent before closing.

    source: a local address to connect from (127.0.0.2 and the like), else the system's choice.
    Returns None when the connection could not be made."""
    data = command.encode("latin-1") if isinstance(command, str) else command
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.settimeout(timeout)
        if source:
            s.bind((source, 0))
        try:
            s.connect((host, port))
        except OSError:
            return None
        if data:
            s.sendall(data)
        answer = b""
        while True:
            try:
                chunk = s.recv(65536)
            except ConnectionResetError:
                break
            if not chunk:
                break
            answer += chunk
        return answer


def result(answer):
    """The text after the last "result=" (the whole answer without one), as the console takes it."""
    if answer is None:
        return None
    at = answer.rfind(RESULT)
    return (answer[at + len(RESULT):] if at >= 0 else answer).decode("latin-1")


def ask(command, port, **kw):
    return result(send_command(command, port, **kw))


def escape(text):
    """The console's escaping of values: ':' as %3A and '%' as %25."""
    return text.replace("%", "%25").replace(":", "%3A")


def free_port():
    """A port free for TCP and UDP on loopback, below the system's ephemeral range so that the
    sockets of other tests cannot take it first."""
    for _ in range(200):
        port = random.randrange(20000, 32000)
        try:
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as t, \
                    socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as u:
                t.bind(("127.0.0.1", port))
                u.bind(("0.0.0.0", port))
                return port
        except OSError:
            continue
    raise RuntimeError("no free port")
