// What the decoder pages read from outside: the port list and pull settings files, the download
// server's version file and the decoder's live-connection answer, of any content, are read
// without harm.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "pages/OrvelNetworkPanel.h"
#include "pages/SystemPanel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int fd = memfd_create("dec-pages-fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    static FILE* const quiet = freopen("/dev/null", "w", stdout);
    (void)quiet;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        __builtin_trap();
    const std::string text(reinterpret_cast<const char*>(data), size);

    for (const PortListItem& item : read_port_list(path))
        if (item.name.empty() && item.port == 0x7fffffff)
            __builtin_trap();  // keeps the walk from being optimised away
    std::string ip, port;
    read_pulldec(path, ip, port);
    const std::string line = first_version_line(text);
    if (line.find('\n') != std::string::npos)
        __builtin_trap();
    update_question(line, text);
    if (live_conn_fields(text).size() > 7)
        __builtin_trap();
    return 0;
}
