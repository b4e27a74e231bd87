/*
 * Binds an IPv4 socket, runs a caller's loop on a thread and takes both down again. Open comes
 * before Run, so the port is known before anything is served; the loop must watch Stopping(),
 * since Stop waits for it.
 */
#include "LoopServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace loopserver {

bool CLoopServer::Open(int type, const std::string& address, uint16_t port, std::string* error)
{
    auto fail = [&](const std::string& why) {
        // The reason is read before Stop, whose close could change errno.
        if (error)
            *error = why + ": " + strerror(errno);
        Stop();
        return false;
    };
    fd_ = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return fail("socket");
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
        // inet_pton does not set errno for a malformed address, so the message would otherwise
        // show an older error.
        errno = EINVAL;
        return fail("not an IPv4 address: " + address);
    }
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return fail("bind " + address + ":" + std::to_string(port));
    if (type == SOCK_STREAM && listen(fd_, 8) != 0)
        return fail("listen");
    // With port 0 the system picks the port, and only the bound socket can tell which.
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    return true;
}

void CLoopServer::Run(std::function<void()> body)
{
    // Cleared before the thread exists, or a body started after an earlier Stop would end at once.
    stop_ = false;
    thread_ = std::thread(std::move(body));
}

void CLoopServer::Stop()
{
    stop_ = true;
    // The join precedes the close because the body still uses the descriptor. Stop must not be
    // called from the body itself, as a thread cannot join itself.
    if (thread_.joinable())
        thread_.join();
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

}  // namespace loopserver
