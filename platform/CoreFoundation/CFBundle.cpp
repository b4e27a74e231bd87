/*
 * Finds bundle folders and turns their parts into file URLs. Opening a bundle reads its Info.plist
 * once and keeps the folder, the identifier and the executable name; the later calls build paths
 * from these and check the disk at that moment. Lookup by identifier searches the bundles found
 * before, then the code files the process has loaded, and keeps a match for good. URLs from the
 * two Copy calls belong to the caller, while the identifier belongs to the bundle.
 */
#include "CFBundle.h"

#include <link.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "CFObject.h"

namespace {

// Only this many bytes of an Info.plist are read; a key that lies beyond them counts as missing.
constexpr size_t kMaxInfoSize = 65536;

// The string value of a top-level key of an Info.plist text ("<key>K</key> <string>V</string>");
// empty when missing. Only the XML form with plain text values is read.
std::string InfoString(const std::string& plist, const std::string& key)
{
    size_t at = plist.find("<key>" + key + "</key>");
    if (at == std::string::npos)
        return {};
    // 11 is the length of the tags around the key, 5 characters for the opening one and 6 for the
    // closing one. An 8-letter key is therefore passed in 19 steps.
    at += key.size() + 11;
    while (at < plist.size() && isspace(static_cast<unsigned char>(plist[at])))
        ++at;
    if (plist.compare(at, 8, "<string>") != 0)
        return {};
    at += 8;
    size_t end = plist.find("</string>", at);
    if (end == std::string::npos)
        return {};
    std::string value = plist.substr(at, end - at);
    // Entities and nested tags are not decoded, so a value holding either counts as missing rather
    // than being returned raw.
    return value.find_first_of("<&") == std::string::npos ? value : std::string();
}

bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

struct CFBundleImpl : CFObject {
    CFBundleImpl(std::string r, std::string id, std::string exe)
        : CFObject(kCFTypeBundle), root(std::move(r)), executable(std::move(exe)),
          identifier(CFStringCreateWithCString(nullptr, id.c_str(), kCFStringEncodingUTF8))
    {
    }
    ~CFBundleImpl() override { CFRelease(identifier); }
    std::string Describe() const override { return root; }

    static CFBundleImpl* Open(const std::string& root)
    {
        std::ifstream in(root + "/Contents/Info.plist", std::ios::binary);
        if (!in)
            return nullptr;
        std::string plist(kMaxInfoSize, '\0');
        in.read(plist.data(), std::streamsize(plist.size()));
        // Drops the unread rest of the buffer, so that the key search does not run over padding.
        plist.resize(size_t(in.gcount()));
        std::string id = InfoString(plist, "CFBundleIdentifier");
        // A bundle without an identifier is refused here, which is why the other calls can rely on
        // a non-null one. The executable name may be empty.
        if (id.empty())
            return nullptr;
        return new CFBundleImpl(root, id, InfoString(plist, "CFBundleExecutable"));
    }

    const std::string root;
    const std::string executable;
    const CFStringRef identifier;
};

static CFBundleImpl* Bundle(CFBundleRef b) { return b && b->type == kCFTypeBundle ? b : nullptr; }

static CFURLRef MakeUrl(const std::string& path)
{
    CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, false);
    CFRelease(text);
    return url;
}

CFTypeID CFBundleGetTypeID() { return kCFTypeBundle; }

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL)
{
    char path[PATH_MAX];
    if (!CFURLGetFileSystemRepresentation(bundleURL, true, reinterpret_cast<uint8_t*>(path), sizeof path))
        return nullptr;
    std::string root(path);
    // "/x/A/" and "/x/A" both become "/x/A", since later paths are made by appending "/Contents".
    // A lone "/" is kept.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return CFBundleImpl::Open(root);
}

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef identifier)
{
    static std::mutex lock;
    static auto* known = new std::vector<CFBundleImpl*>;  // bundles found so far, never destroyed
    // Held through the whole search, so two threads asking for the same identifier cannot both
    // open the bundle and add it.
    std::lock_guard<std::mutex> hold(lock);
    for (CFBundleImpl* b : *known)
        if (CFEqual(b->identifier, identifier))
            return b;

    // The roots of the bundles whose code is loaded: "<root>/Contents/MacOS/<code>".
    std::vector<std::string> roots;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            std::string name = info->dlpi_name ? info->dlpi_name : "";
            // A loaded "/p/A.bundle/Contents/MacOS/a" gives the root "/p/A.bundle". The last match
            // is used, so with nested bundles the innermost one is taken.
            size_t at = name.rfind("/Contents/MacOS/");
            if (at != std::string::npos)
                static_cast<std::vector<std::string>*>(out)->push_back(name.substr(0, at));
            return 0;
        },
        &roots);
    for (const std::string& root : roots) {
        CFBundleImpl* b = CFBundleImpl::Open(root);
        if (b && CFEqual(b->identifier, identifier)) {
            // The reference from Open stays with the list, so the caller's pointer remains valid
            // without a retain.
            known->push_back(b);
            return b;
        }
        if (b)
            CFRelease(b);
    }
    return nullptr;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle)
{
    CFBundleImpl* b = Bundle(bundle);
    return b ? b->identifier : nullptr;
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle)
{
    CFBundleImpl* b = Bundle(bundle);
    // A name with a slash could point outside the MacOS folder, so it is treated like a missing
    // one.
    if (!b || b->executable.empty() || b->executable.find('/') != std::string::npos)
        return nullptr;
    std::string path = b->root + "/Contents/MacOS/" + b->executable;
    return IsFile(path) ? MakeUrl(path) : nullptr;
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef name, CFStringRef type, CFStringRef subDir)
{
    CFBundleImpl* b = Bundle(bundle);
    const char* n = CFStringGetCStringPtr(name, kCFStringEncodingUTF8);
    if (!b || !n || !*n)
        return nullptr;
    std::string path = b->root + "/Contents/Resources/";
    // Folder and extension are optional, null and empty alike: name "a", type "wav" and folder
    // "snd" end in "Resources/snd/a.wav", the name alone in "Resources/a".
    if (const char* d = CFStringGetCStringPtr(subDir, kCFStringEncodingUTF8); d && *d)
        path += std::string(d) + "/";
    path += n;
    if (const char* t = CFStringGetCStringPtr(type, kCFStringEncodingUTF8); t && *t)
        path += std::string(".") + t;
    return IsFile(path) ? MakeUrl(path) : nullptr;
}
