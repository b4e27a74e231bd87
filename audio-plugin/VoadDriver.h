// The driver interface of the virtual audio device: the factory and every operation the audio
// server calls, in the interface's order. Each operation answers '!obj' unless it is called with
// this plug-in's driver reference (and, for device operations, the device).
#pragma once
#include "AudioServerPlugIn.h"

// C linkage keeps the name unmangled, so a lookup by the plain text VOAD_Create finds the factory;
// the untyped result is the form CFPlugIn expects of a factory.
extern "C" __attribute__((visibility("default"))) void* VOAD_Create(CFAllocatorRef allocator, CFUUIDRef typeUUID);

// The driver reference the factory hands out.
AudioServerPlugInDriverRef VoadDriverRef();
// Compares addresses and never dereferences, so a stray pointer is simply refused. Null is refused
// first, whatever VoadDriverRef() returns. The untyped parameter takes both the void* of the first
// three operations and the typed reference of the others.
inline bool IsOurDriver(const void* driver) { return driver && driver == static_cast<const void*>(VoadDriverRef()); }

// This and the next two are the IUnknown part of the interface, hence the HRESULT and ULONG
// results and the untyped driver pointer.
HRESULT VOAD_QueryInterface(void* driver, REFIID uuid, LPVOID* outInterface);
ULONG VOAD_AddRef(void* driver);
ULONG VOAD_Release(void* driver);
// The host interface is handed over in this operation alone, so code that later calls back into
// the server depends on this call having come first.
OSStatus VOAD_Initialize(AudioServerPlugInDriverRef driver, AudioServerPlugInHostRef host);
OSStatus VOAD_CreateDevice(AudioServerPlugInDriverRef driver, CFTypeRef description,
                           const AudioServerPlugInClientInfo* client, AudioObjectID* outDevice);
OSStatus VOAD_DestroyDevice(AudioServerPlugInDriverRef driver, AudioObjectID device);
OSStatus VOAD_AddDeviceClient(AudioServerPlugInDriverRef driver, AudioObjectID device,
                              const AudioServerPlugInClientInfo* client);
OSStatus VOAD_RemoveDeviceClient(AudioServerPlugInDriverRef driver, AudioObjectID device,
                                 const AudioServerPlugInClientInfo* client);
// The host calls this once it is ready for a change the driver asked for; action and info are the
// values given with that request. A change that is not carried out ends in
// VOAD_AbortDeviceConfigurationChange instead.
OSStatus VOAD_PerformDeviceConfigurationChange(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt64 action,
                                               void* info);
OSStatus VOAD_AbortDeviceConfigurationChange(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt64 action,
                                             void* info);
// A Boolean has no room for a status code, so the caller learns only yes or no here.
Boolean VOAD_HasProperty(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t client,
                         const AudioObjectPropertyAddress* address);
OSStatus VOAD_IsPropertySettable(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t client,
                                 const AudioObjectPropertyAddress* address, Boolean* outSettable);
// The qualifier is an extra input some properties need: translating a UID to a device, for
// example, takes the UID text as qualifier.
OSStatus VOAD_GetPropertyDataSize(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t client,
                                  const AudioObjectPropertyAddress* address, UInt32 qualifierSize,
                                  const void* qualifier, UInt32* outSize);
// dataSize is the room in outData, while outSize receives the number of bytes written.
OSStatus VOAD_GetPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t client,
                              const AudioObjectPropertyAddress* address, UInt32 qualifierSize, const void* qualifier,
                              UInt32 dataSize, UInt32* outSize, void* outData);
OSStatus VOAD_SetPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t client,
                              const AudioObjectPropertyAddress* address, UInt32 qualifierSize, const void* qualifier,
                              UInt32 dataSize, const void* data);
OSStatus VOAD_StartIO(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 client);
OSStatus VOAD_StopIO(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 client);
// Sample time and host time describe the same instant, from which the host derives the device's
// real rate; a changed seed tells it that the timeline was restarted.
OSStatus VOAD_GetZeroTimeStamp(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 client,
                               Float64* outSampleTime, UInt64* outHostTime, UInt64* outSeed);
OSStatus VOAD_WillDoIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 client,
                                UInt32 operation, Boolean* outWillDo, Boolean* outInPlace);
OSStatus VOAD_BeginIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 client,
                               UInt32 operation, UInt32 frames, const AudioServerPlugInIOCycleInfo* cycle);
// The one I/O operation that names a stream. CheckDevice covers only driver and device, so the
// definition has to check the stream itself.
OSStatus VOAD_DoIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID device, AudioObjectID stream,
                            UInt32 client, UInt32 operation, UInt32 frames, const AudioServerPlugInIOCycleInfo* cycle,
                            void* mainBuffer, void* secondaryBuffer);
OSStatus VOAD_EndIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 client,
                             UInt32 operation, UInt32 frames, const AudioServerPlugInIOCycleInfo* cycle);

// Checks shared by the device operations: our driver and the device object.
inline OSStatus CheckDevice(const void* driver, AudioObjectID device)
{
    // Success is 0, so callers can write "if (OSStatus bad = CheckDevice(driver, device)) return
    // bad;". A foreign driver and a wrong device give the same code: our driver with device 2
    // answers kAudioHardwareBadObjectError, just as a null driver with device 3 does.
    return IsOurDriver(driver) && device == 3 ? OSStatus(kAudioHardwareNoError) : kAudioHardwareBadObjectError;
}
