// Takes the right to real-time scheduling away from this process (meant for a death-test child):
// CAP_SYS_NICE dropped and RLIMIT_RTPRIO set to 0. True when a FIFO request is refused afterwards.
#pragma once
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testutil {

inline bool DropRealTimeRights()
{
    rlimit none{0, 0};
    setrlimit(RLIMIT_RTPRIO, &none);
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    if (syscall(SYS_capget, &head, caps) != 0)
        return false;
    caps[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    caps[CAP_SYS_NICE / 32].permitted &= ~(1u << (CAP_SYS_NICE % 32));
    if (syscall(SYS_capset, &head, caps) != 0)
        return false;
    sched_param sp{};
    sp.sched_priority = 1;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) != 0;
}

}  // namespace testutil
