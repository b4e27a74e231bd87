// The console's files are outside input: an INI file, a preference file and a relay-server
// list of any content are read without harm, and what the store writes it reads back.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "IniSettings.h"
#include "LiveServers.h"
#include "PrefStore.h"

namespace {

// One in-memory file, named by its descriptor.
struct MemFile {
    MemFile() : fd(memfd_create("console-fuzz", 0)), path("/proc/self/fd/" + std::to_string(fd)) {}
    void Set(const uint8_t* data, size_t size)
    {
        if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
            __builtin_trap();
    }
    int fd;
    std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MemFile file;
    static const bool quiet = freopen("/dev/null", "w", stderr) && freopen("/dev/null", "w", stdout);
    (void)quiet;
    file.Set(data, size);

    load_ini(file.path);
    const IniSection ini("lumendesk");
    std::string text = "keep";
    ini.get("app-mode", text);
    int number = 7;
    ini.get("enc_port", number);
    bool flag = false;
    ini.get("stay-on-top", flag);
    double real = -10;
    ini.get("fps_preview", real);

    PersistentPref pref;
    pref.setVerbose(false);
    if (pref.loadxml(file.path.c_str(), false) == 0) {
        pref.getBGEncVer();
        pref.getDRMs();
        const std::string value = pref.getStrParam("LUT_conf", "file_0_0", "");
        pref.getIntParam("p2p_conf", "lifetime", 10);
        // Whatever the store holds, its own text parses again.
        TiXmlPrinter printer;
        pref.doc().Accept(&printer);
        TiXmlDocument again;
        again.Parse(printer.CStr(), nullptr, TIXML_ENCODING_UTF8);
        if (pref.doc().RootElement() && again.Error())
            __builtin_trap();
    }

    LSMan list;
    list.load(file.path.c_str());
    for (int i = 0; i < list.size(); ++i)
        list.get(i);
    return 0;
}
