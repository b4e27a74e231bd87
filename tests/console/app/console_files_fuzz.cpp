// The console's files are outside input: an INI file, a preference file, a relay-server list and
// a preset file of any content are read and walked without harm.
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "IniSettings.h"
#include "LiveServers.h"
#include "PrefStore.h"
#include "framework/PresetXML.h"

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

// The store reports every file it cannot read on standard error: quiet while an input runs,
// with the sanitizers' reports still going to the real standard error.
struct Quiet {
    Quiet()
    {
        static const int saved = [] {
            const int fd = dup(STDERR_FILENO);
            __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(fd)));
            return fd;
        }();
        static const int null = open("/dev/null", O_WRONLY);
        saved_ = saved;
        fflush(stdout);
        fflush(stderr);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    ~Quiet()
    {
        fflush(stdout);
        fflush(stderr);
        dup2(saved_, STDERR_FILENO);
    }
    int saved_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MemFile file;
    const Quiet quiet;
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
        pref.getStrParam("LUT_conf", "file_0_0", "");
        pref.getIntParam("p2p_conf", "lifetime", 10);
        pref.removeDRM("A");
        pref._shrinkDRM(1);
    }

    LSMan list;
    list.load(file.path.c_str());
    for (int i = 0; i < list.size(); ++i)
        list.get(i);

    PresetXMLMan presets;
    if (presets.load_file(file.path.c_str()) == 0) {
        for (int i = 0; i < presets.size(); ++i)
            presets[i].setCmds();
    }
    return 0;
}
