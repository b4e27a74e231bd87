// The audio server's side of a plug-in: finding and loading its code from the bundle, creating it
// through its factory and asking it for the driver interface; and the host interface it is given,
// with the storage and a record of the notifications it sends.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "AudioServerPlugIn.h"
#include "HostStorage.h"

// Loads the bundle's code and returns the driver interface of a new plug-in (its reference taken
// by QueryInterface), or null with a reason in error.
AudioServerPlugInDriverRef LoadPlugIn(const std::string& bundleDir, std::string* error);

class CHostInterface {
public:
    struct Notice {
        AudioObjectID object;
        AudioObjectPropertySelector selector;
    };

    // One host interface in the process at a time.
    explicit CHostInterface(const std::string& storagePath);
    ~CHostInterface();

    AudioServerPlugInHostRef Ref() const { return &iface_; }
    std::vector<Notice> Notices();
    CHostStorage& Storage() { return storage_; }

private:
    static OSStatus PropertiesChanged(AudioServerPlugInHostRef, AudioObjectID object, UInt32 count,
                                      const AudioObjectPropertyAddress* addresses);
    static OSStatus CopyFromStorage(AudioServerPlugInHostRef, CFStringRef key, CFPropertyListRef* out);
    static OSStatus WriteToStorage(AudioServerPlugInHostRef, CFStringRef key, CFPropertyListRef data);
    static OSStatus DeleteFromStorage(AudioServerPlugInHostRef, CFStringRef key);
    static OSStatus RequestDeviceConfigurationChange(AudioServerPlugInHostRef, AudioObjectID, UInt64, void*);

    AudioServerPlugInHostInterface iface_;
    CHostStorage storage_;
    std::mutex lock_;
    std::vector<Notice> notices_;
};
