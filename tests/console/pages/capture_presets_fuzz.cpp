// What the source and presets pages read from outside: the service's capture lists (the input
// cut at 0x1e into the replies a fetch gets, in order) and a preset file of any content, which is
// read, applied, saved and read back with the same presets.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/PresetXML.h"
#include "pages/CaptureCatalogue.h"

namespace {

int MemFd(const char* name)
{
    return memfd_create(name, 0);
}

void Fill(int fd, const void* data, size_t size)
{
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FILE* const quiet = freopen("/dev/null", "w", stdout);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> replies;
    for (size_t from = 0;;) {
        const size_t at = text.find('\x1e', from);
        replies.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            break;
        from = at + 1;
    }
    size_t next = 0;
    const auto cat = BuildCatalogue(
        [&](const std::string&, int capacity) {
            const std::string reply = next < replies.size() ? replies[next++] : std::string();
            return reply.substr(0, size_t(capacity) - 1);
        },
        "prev");
    // The indexes agree with the current strings and the tree.
    if (cat->driverIdx != cat->getIdxByDriver(cat->driver) ||
        cat->inputIdx != cat->getIdxByInput(cat->driver, cat->device, cat->input))
        __builtin_trap();
    if (cat->driverIdx >= 0 && !cat->driverAt(cat->driverIdx))
        __builtin_trap();
    if (cat->inputIdx >= 0 && !cat->inputAt(cat->driverIdx, cat->deviceIdx, cat->inputIdx))
        __builtin_trap();
    cat->getDeviceLabels2(cat->driver);

    static const int in = MemFd("presets-in");
    static const std::string inPath = "/proc/self/fd/" + std::to_string(in);
    // Saving replaces the file by renaming a new one over it: a real folder.
    static char dir[] = "/tmp/orvel-fuzz-presets-XXXXXX";
    static const std::string outPath = [] {
        if (!mkdtemp(dir))
            __builtin_trap();
        atexit([] {
            unlink((std::string(dir) + "/userpresets.xml").c_str());
            rmdir(dir);
        });
        return std::string(dir) + "/userpresets.xml";
    }();
    Fill(in, data, size);
    PresetXMLMan presets;
    if (presets.load_file(inPath.c_str()) != 0)
        return 0;
    for (int i = 0; i < presets.size(); ++i)
        presets[i].setCmds();
    unlink(outPath.c_str());
    presets.saveto(outPath.c_str());
    PresetXMLMan again;
    if (again.load_file(outPath.c_str()) != 0 || again.size() != presets.size())
        __builtin_trap();  // a saved file reads back with every preset
    return 0;
}
