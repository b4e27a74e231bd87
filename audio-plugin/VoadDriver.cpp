// The factory, the driver interface table and the operations of the plug-in as a whole.
#include "VoadDriver.h"

#include <pthread.h>

#include <cstring>
#include <mutex>

#include "AudioLinkPaths.h"
#include "VoadClock.h"
#include "VoadLink.h"
#include "VoadLog.h"
#include "VoadSocket.h"

namespace {

// The entries are positional and must follow the order of the interface structure, whose first
// field is reserved. Some neighbours, such as StartIO and StopIO, have the same signature, so the
// compiler would not notice if they were swapped.
AudioServerPlugInDriverInterface gAudioServerPlugInDriverInterface = {
    nullptr,
    VOAD_QueryInterface,
    VOAD_AddRef,
    VOAD_Release,
    VOAD_Initialize,
    VOAD_CreateDevice,
    VOAD_DestroyDevice,
    VOAD_AddDeviceClient,
    VOAD_RemoveDeviceClient,
    VOAD_PerformDeviceConfigurationChange,
    VOAD_AbortDeviceConfigurationChange,
    VOAD_HasProperty,
    VOAD_IsPropertySettable,
    VOAD_GetPropertyDataSize,
    VOAD_GetPropertyData,
    VOAD_SetPropertyData,
    VOAD_StartIO,
    VOAD_StopIO,
    VOAD_GetZeroTimeStamp,
    VOAD_WillDoIOOperation,
    VOAD_BeginIOOperation,
    VOAD_DoIOOperation,
    VOAD_EndIOOperation,
};
// The host's driver reference is a pointer to a pointer to the table, as in COM, so this variable
// has to exist in its own right and keep its address.
AudioServerPlugInDriverInterface* gAudioServerPlugInDriverInterfacePtr = &gAudioServerPlugInDriverInterface;

constexpr int kVersion[3] = {2, 1, 1};

// Compares the 16 raw bytes, which avoids creating a CFUUID that would have to be released.
bool SameUUID(REFIID a, CFUUIDRef b)
{
    CFUUIDBytes want = CFUUIDGetUUIDBytes(b);
    return memcmp(a.byte, want.byte, sizeof want.byte) == 0;
}

void LogClock()
{
    VLOG(3, "TimeBase = %zu / %zu", size_t(gMachTimeBase.numer), size_t(gMachTimeBase.denom));
    VLOG(3, "HostClock = %.0fHz (%.3fMHz)", gHostClockFrequency, gHostClockFrequency / 1e6);
    VLOG(3, "SampleRate = %.0fHz", double(kDevice_SampleRate));
    VLOG(3, "ClkPerSample = %f", gDevice_HostTicksPerFrame);
    VLOG(3, "RingBuffSize = %u", kDevice_RingFrames);
    VLOG(3, "ClkPerRing  = %f", gDevice_HostTicksPerRing);
}

// Adapts a function without arguments to the signature pthreads expects; the function itself
// travels as the thread's argument.
void* RunThread(void* body)
{
    reinterpret_cast<void (*)()>(body)();
    return nullptr;
}

// Nobody joins these threads, so they are detached and give back their resources when they return.
// A failed start is only logged; the caller does not learn of it.
void StartDetached(void (*body)())
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (pthread_create(&thread, &attr, RunThread, reinterpret_cast<void*>(body)) != 0)
        VLOG(5, "SOCK thread start error");
    pthread_attr_destroy(&attr);
}

}  // namespace

AudioServerPlugInDriverRef VoadDriverRef() { return &gAudioServerPlugInDriverInterfacePtr; }

void StartSocketThreads()
{
    // Once for the life of the process: a second initialisation must not start a second feed thread
    // that would take the feed socket from the first.
    static std::once_flag once;
    std::call_once(once, [] {
        StartDetached(VOAD_ThreadClientAcc);
        StartDetached(VOAD_ThreadRecv);
    });
}

// The log is opened before the first message. Any type other than the audio server plug-in gets
// null, and no reference is counted here.
void* VOAD_Create(CFAllocatorRef, CFUUIDRef typeUUID)
{
    LogOpen();
    VLOG(3, "%s - v.%i.%i.%i", "VOAD_Create", kVersion[0], kVersion[1], kVersion[2]);
    return CFEqual(typeUUID, kAudioServerPlugInTypeUUID) ? VoadDriverRef() : nullptr;
}

HRESULT VOAD_QueryInterface(void* driver, REFIID uuid, LPVOID* outInterface)
{
    if (!IsOurDriver(driver))
        return kAudioHardwareBadObjectError;
    if (!outInterface)
        return kAudioHardwareIllegalOperationError;
    // Both interfaces are served by the same table, so the same pointer answers either. Each
    // successful query counts one reference, which the caller gives back through VOAD_Release.
    if (SameUUID(uuid, IUnknownUUID) || SameUUID(uuid, kAudioServerPlugInDriverInterfaceUUID)) {
        {
            std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
            ++gPlugIn_RefCount;
        }
        *outInterface = VoadDriverRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG VOAD_AddRef(void* driver)
{
    if (!IsOurDriver(driver))
        return 0;
    std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
    // The count stops at its maximum instead of wrapping to 0.
    if (gPlugIn_RefCount < UINT32_MAX)
        ++gPlugIn_RefCount;
    return gPlugIn_RefCount;
}

ULONG VOAD_Release(void* driver)
{
    if (!IsOurDriver(driver))
        return 0;
    std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
    // Stops at 0, so a surplus release cannot wrap the count. Nothing is freed at 0: the table is
    // static, and the event is only logged.
    if (gPlugIn_RefCount > 0)
        --gPlugIn_RefCount;
    if (gPlugIn_RefCount == 0)
        VLOG(3, "Last Ref removed");
    return gPlugIn_RefCount;
}

// Restores the box's saved state, then the name and the clock, and only then opens the capture
// socket and starts the threads. It can run again: the socket is kept if it exists and the threads
// start once.
OSStatus VOAD_Initialize(AudioServerPlugInDriverRef driver, AudioServerPlugInHostRef host)
{
    if (!IsOurDriver(driver))
        return kAudioHardwareBadObjectError;
    VLOG(3, "%s", "VOAD_Initialize");
    gPlugIn_Host = host;

    CFPropertyListRef stored = nullptr;
    // Without a host, its callback or a stored value the flag keeps the value it had.
    if (host && host->CopyFromStorage && host->CopyFromStorage(host, CFSTR("box acquired"), &stored) == 0 && stored) {
        std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
        // The box's Set stores a boolean, but a number is understood too, with nonzero meaning
        // acquired. Any other type leaves the flag alone.
        if (CFGetTypeID(stored) == CFBooleanGetTypeID()) {
            gBox_Acquired = CFBooleanGetValue(static_cast<CFBooleanRef>(stored));
        } else if (CFGetTypeID(stored) == CFNumberGetTypeID()) {
            Float64 v = 0;
            CFNumberGetValue(static_cast<CFNumberRef>(stored), kCFNumberFloat64Type, &v);
            gBox_Acquired = v != 0;
        }
    }
    // The copy belongs to this function and is released whatever its type was, even if it came
    // with an error status.
    if (stored)
        CFRelease(stored);

    {
        std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
        if (gBox_Name)
            CFRelease(gBox_Name);
        // A constant string takes part in retain and release like any other, so a later rename can
        // release it without a special case.
        gBox_Name = CFSTR("VOAD Box");
        // Must come before the first StartIO, which divides by the timebase read here.
        ClockCompute();
    }
    LogClock();

    if (gAccSock.load() >= 0) {
        VLOG(3, "SOCK already exist");
    } else {
        gAccSock = VOAD_SetupSrv(AudioLinkPath(kAudioLinkCaptureName).c_str());
        // Returning here skips the thread start, so the feed is missing too, not just capture. The
        // socket is still negative, so another initialisation tries again.
        if (gAccSock.load() < 0) {
            VLOG(5, "SOCK create error");
            return kAudioHardwareNoError;  // the device works, without feed and capture
        }
        VLOG(3, "SOCK created successfully");
    }
    {
        // Slots and count are reset in one step because the capture thread adjusts both under this
        // lock. If that thread is already running, its next cycle publishes its readers again.
        std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
        for (int slot = 0; slot < kSendGroupSize; ++slot)
            gSendGroup[slot] = -1;
        gSendCnt = 0;
    }
    StartSocketThreads();
    return kAudioHardwareNoError;
}

OSStatus VOAD_CreateDevice(AudioServerPlugInDriverRef driver, CFTypeRef, const AudioServerPlugInClientInfo*,
                           AudioObjectID*)
{
    // The plug-in's single device is fixed, so creating and destroying are refused, but a wrong
    // driver reference gets its own error first.
    if (!IsOurDriver(driver))
        return kAudioHardwareBadObjectError;
    VLOG(3, "%s", "VOAD_CreateDevice");
    return kAudioHardwareUnsupportedOperationError;
}

OSStatus VOAD_DestroyDevice(AudioServerPlugInDriverRef driver, AudioObjectID)
{
    return IsOurDriver(driver) ? kAudioHardwareUnsupportedOperationError : kAudioHardwareBadObjectError;
}

// Clients are not recorded, only checked and logged; what counts for the clock is StartIO.
OSStatus VOAD_AddDeviceClient(AudioServerPlugInDriverRef driver, AudioObjectID device,
                              const AudioServerPlugInClientInfo* client)
{
    if (OSStatus bad = CheckDevice(driver, device))
        return bad;
    if (!client)
        return kAudioHardwareIllegalOperationError;
    VLOG(3, "AddDeviceClient ID %u", client->mClientID);
    return kAudioHardwareNoError;
}

OSStatus VOAD_RemoveDeviceClient(AudioServerPlugInDriverRef driver, AudioObjectID device,
                                 const AudioServerPlugInClientInfo*)
{
    return CheckDevice(driver, device);
}

OSStatus VOAD_PerformDeviceConfigurationChange(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt64 action,
                                               void*)
{
    if (OSStatus bad = CheckDevice(driver, device))
        return bad;
    // The action number is the sample rate itself, so 48000 is the one change accepted.
    if (action != kDevice_SampleRate)
        return kAudioHardwareBadObjectError;
    VLOG(3, "ConfigChange SampleRate -> %u", unsigned(action));
    // ClockCompute rewrites values that the time stamps read, hence the lock.
    std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
    ClockCompute();
    return kAudioHardwareNoError;
}

OSStatus VOAD_AbortDeviceConfigurationChange(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt64, void*)
{
    return CheckDevice(driver, device);
}
