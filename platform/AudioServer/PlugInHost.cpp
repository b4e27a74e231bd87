#include "PlugInHost.h"

#include <dlfcn.h>

#include <climits>
#include <cstdio>

namespace {

CHostInterface* current = nullptr;

}  // namespace

AudioServerPlugInDriverRef LoadPlugIn(const std::string& bundleDir, std::string* error)
{
    CFStringRef dir = CFStringCreateWithCString(nullptr, bundleDir.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, dir, kCFURLPOSIXPathStyle, true);
    CFRelease(dir);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    if (!bundle) {
        *error = "no bundle with an identifier at " + bundleDir;
        return nullptr;
    }
    CFURLRef exe = CFBundleCopyExecutableURL(bundle);
    CFRelease(bundle);
    char path[PATH_MAX];
    bool found = exe && CFURLGetFileSystemRepresentation(exe, true, reinterpret_cast<uint8_t*>(path), sizeof path);
    if (exe)
        CFRelease(exe);
    if (!found) {
        *error = "the bundle names no code file";
        return nullptr;
    }
    // Kept loaded for the life of the process, as the audio server keeps its plug-ins.
    void* code = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!code) {
        *error = dlerror();
        return nullptr;
    }
    auto factory = reinterpret_cast<AudioServerPlugInFactory>(dlsym(code, "VOAD_Create"));
    if (!factory) {
        *error = "no factory VOAD_Create";
        return nullptr;
    }
    auto made = static_cast<AudioServerPlugInDriverRef>(factory(nullptr, kAudioServerPlugInTypeUUID));
    if (!made) {
        *error = "the factory made no plug-in";
        return nullptr;
    }
    LPVOID driver = nullptr;
    HRESULT rc = (*made)->QueryInterface(made, CFUUIDGetUUIDBytes(kAudioServerPlugInDriverInterfaceUUID), &driver);
    if (rc != S_OK || !driver) {
        *error = "the plug-in has no driver interface";
        return nullptr;
    }
    return static_cast<AudioServerPlugInDriverRef>(driver);
}

CHostInterface::CHostInterface(const std::string& storagePath)
    : iface_{PropertiesChanged, CopyFromStorage, WriteToStorage, DeleteFromStorage, RequestDeviceConfigurationChange},
      storage_(storagePath)
{
    current = this;
}

CHostInterface::~CHostInterface()
{
    if (current == this)
        current = nullptr;
}

std::vector<CHostInterface::Notice> CHostInterface::Notices()
{
    std::lock_guard<std::mutex> hold(lock_);
    return notices_;
}

OSStatus CHostInterface::PropertiesChanged(AudioServerPlugInHostRef, AudioObjectID object, UInt32 count,
                                           const AudioObjectPropertyAddress* addresses)
{
    if (!current || (count && !addresses))
        return kAudioHardwareIllegalOperationError;
    std::lock_guard<std::mutex> hold(current->lock_);
    for (UInt32 i = 0; i < count; ++i)
        current->notices_.push_back(Notice{object, addresses[i].mSelector});
    return kAudioHardwareNoError;
}

OSStatus CHostInterface::CopyFromStorage(AudioServerPlugInHostRef, CFStringRef key, CFPropertyListRef* out)
{
    if (!current || !out)
        return kAudioHardwareIllegalOperationError;
    *out = current->storage_.Copy(key);
    return kAudioHardwareNoError;
}

OSStatus CHostInterface::WriteToStorage(AudioServerPlugInHostRef, CFStringRef key, CFPropertyListRef data)
{
    return current && current->storage_.Write(key, data) ? kAudioHardwareNoError : kAudioHardwareIllegalOperationError;
}

OSStatus CHostInterface::DeleteFromStorage(AudioServerPlugInHostRef, CFStringRef key)
{
    return current && current->storage_.Remove(key) ? kAudioHardwareNoError : kAudioHardwareUnknownPropertyError;
}

OSStatus CHostInterface::RequestDeviceConfigurationChange(AudioServerPlugInHostRef, AudioObjectID, UInt64, void*)
{
    static std::once_flag once;  // this host never carries one out: said once
    std::call_once(once, [] { fprintf(stderr, "host: device configuration changes are not carried out\n"); });
    return kAudioHardwareUnsupportedOperationError;
}
