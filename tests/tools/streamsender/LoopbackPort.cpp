#include "LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace streamsender {

namespace {

// Binds a throw-away socket of the type to the loopback port (0: the system's choice) and returns
// the port it got, 0 when the bind failed.
int TryBind(int socketType, int port)
{
    int fd = socket(AF_INET, socketType, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        a.sin_port = 0;
    close(fd);
    return ntohs(a.sin_port);
}

}  // namespace

// A loopback port that was free a moment ago, for tests and benchmarks that start a receiver on it.
// It is drawn below the system's ephemeral range (32768 and up on Linux): every socket that other
// tests run in parallel bind or connect without a port takes its port from that range, so a port
// the system handed out once could be taken again before the receiver binds it.
int FreeLoopbackPort(int socketType)
{
    static thread_local std::minstd_rand pick(std::random_device{}());
    for (int attempt = 0; attempt < 200; attempt++) {
        int port = 20000 + int(pick() % 12000);
        if (TryBind(socketType, port) == port)
            return port;
    }
    return TryBind(socketType, 0);
}

}  // namespace streamsender
