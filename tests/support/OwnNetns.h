// Runs a test body on a thread of its own network namespace (only the loopback interface,
// up): sockets made there, and by the threads it starts, see nothing of the machine's network, so
// a test may bind fixed ports such as 443 and 1770 without meeting anyone. Needs root.
#pragma once
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace testutil {

// False (with the reason) when the namespace could not be made; fn then did not run.
inline bool RunInOwnNetns(const std::function<void()>& fn, std::string* why = nullptr)
{
    bool ran = false;
    std::thread t([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            if (why)
                *why = std::string("unshare(CLONE_NEWNET): ") + strerror(errno);
            return;
        }
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq ifr{};
        strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
        bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags |= IFF_UP) &&
                  ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
        if (fd >= 0)
            close(fd);
        if (!up) {
            if (why)
                *why = std::string("loopback not up: ") + strerror(errno);
            return;
        }
        ran = true;
        fn();
    });
    t.join();
    return ran;
}

}  // namespace testutil
