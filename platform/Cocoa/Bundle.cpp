/*
 * Derives the bundle's folders from the executable's location and the user's folders from the
 * environment. The resource path builds on the executable path, while the preferences, documents
 * and default shared folders build on PlatHomeDir. The functions only compose text: none creates a
 * folder or checks that one exists.
 */
#include "Bundle.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

std::string Folder(const std::string& path)
{
    // "/usr/bin/app" gives "/usr/bin", "/app" gives "/" and "app" gives ".", as does the empty
    // path of an unknown executable.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Env(const char* name)
{
    const char* v = getenv(name);
    return v ? v : "";
}

}  // namespace

std::string PlatExecutablePath()
{
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return "";
        // readlink cuts a long path silently and adds no terminator. A result that fills the
        // buffer may be incomplete, so it is read again at double the size, up to 1 MiB.
        if (size_t(n) < buf.size())
            return std::string(buf.data(), size_t(n));
        if (buf.size() >= (1u << 20))
            return "";
        buf.resize(buf.size() * 2);
    }
}

std::string PlatResourcePath()
{
    const std::string dir = Folder(PlatExecutablePath());
    if (EndsWith(dir, "/Contents/MacOS"))
        return dir.substr(0, dir.size() - 5) + "Resources";
    return dir;
}

std::string PlatHomeDir()
{
    std::string home = Env("HOME");
    if (!home.empty())
        return home;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // getpwuid_r answers 0 with found null when the user has no entry. The folder's text lies in
    // buf, so it is copied into the returned string before buf goes.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::string PlatUserPreferencesDir()
{
    return PlatHomeDir() + "/Library/Preferences";
}

std::string PlatSystemPreferencesDir()
{
    return "/Library/Preferences";
}

std::string PlatDocumentsDir()
{
    return PlatHomeDir() + "/Documents";
}

std::string PlatLocalPath(const std::string& macPath)
{
    static const std::string kShared = "/Users/Shared";
    // The prefix must end at a slash or at the end of the path, so "/Users/SharedX" is not moved.
    if (macPath.compare(0, kShared.size(), kShared) != 0 ||
        (macPath.size() > kShared.size() && macPath[kShared.size()] != '/'))
        return macPath;
    std::string root = Env("ORVEL_SHARED_DIR");
    if (root.empty()) {
        std::string data = Env("XDG_DATA_HOME");
        if (data.empty() || data[0] != '/')  // relative values are to be ignored
            data = PlatHomeDir() + "/.local/share";
        root = data + "/orvel/Shared";
    }
    return root + macPath.substr(kShared.size());
}
