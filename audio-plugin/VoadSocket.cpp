#include "VoadSocket.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "VoadLog.h"

int VOAD_SetupSrv(const char* path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (strlen(path) >= sizeof addr.sun_path) {
        VLOG(5, "SOCK create error: %s", "socket path too long");
        return -1;
    }
    strcpy(addr.sun_path, path);

    int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        VLOG(5, "SOCK create error: %s", strerror(errno));
        return -1;
    }
    // A stale socket of an earlier run is replaced; any other kind of file is left alone.
    struct stat st;
    if (lstat(path, &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            VLOG(5, "SOCK bind error: %s", "the path exists and is not a socket");
            close(sock);
            return -1;
        }
        unlink(path);
    }
    // The socket file must never be open to every user: its mode is set to owner and group before
    // it listens (until then nobody can connect), without touching the process's creation mask,
    // which the audio server's other threads share.
    if (bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        VLOG(5, "SOCK bind error: %s", strerror(errno));
        close(sock);
        return -1;
    }
    if (fchmodat(AT_FDCWD, path, 0660, AT_SYMLINK_NOFOLLOW) != 0) {
        VLOG(5, "SOCK bind error: %s", strerror(errno));
        close(sock);
        return -1;
    }
    if (listen(sock, 0) != 0) {
        VLOG(5, "SOCK listen error: %s", strerror(errno));
        close(sock);
        return -1;
    }
    return sock;
}

void closeTheSock(int sock)
{
    if (sock == -1)
        return;
    VLOG(5, "SOCK: shutdown the socket");
    shutdown(sock, SHUT_RDWR);
    VLOG(5, "SOCK: close the socket");
    close(sock);
    VLOG(5, "SOCK: finished");
}

bool SocketHasRoom(int sock, size_t bytes, int* queued)
{
    // Linux doubles the send buffer asked for (and caps the request at its limit), and the bytes
    // it reports queued include its own bookkeeping of each buffer. "Room for a record" is
    // therefore: queued < the buffer as the kernel counts it − the record.
    int pending = -1, buffer = 0;
    socklen_t len = sizeof buffer;
    bool known = ioctl(sock, TIOCOUTQ, &pending) == 0 && getsockopt(sock, SOL_SOCKET, SO_SNDBUF, &buffer, &len) == 0;
    if (queued)
        *queued = known ? pending : -1;
    return known && pending >= 0 && size_t(pending) + bytes < size_t(buffer);
}

size_t SocketSendAll(int sock, const void* data, size_t size, bool more)
{
    const char* p = static_cast<const char*>(data);
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(sock, p + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    return sent;
}
