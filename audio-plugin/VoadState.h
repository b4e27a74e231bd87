// The plug-in's process-wide state: its objects, the device's format and clock values, the I/O
// count and anchor, and the capture readers published to the output I/O.
#pragma once
#include <atomic>
#include <mutex>

#include "AudioServerPlugIn.h"
#include "MachTime.h"

enum : AudioObjectID {
    kObjectID_PlugIn = 1,
    kObjectID_Box = 2,
    kObjectID_Device = 3,
    kObjectID_Stream_Input = 4,
    kObjectID_Volume_Input_Master = 5,
    kObjectID_Mute_Input_Master = 6,
    kObjectID_Stream_Output = 7,
    kObjectID_Volume_Output_Master = 8,
    kObjectID_Mute_Output_Master = 9,
    kObjectID_Last = 9,
};

constexpr UInt32 kDevice_SampleRate = 48000;
constexpr UInt32 kDevice_RingFrames = 16384;  // ring and zero time stamp period (about 341 ms)
constexpr UInt32 kDevice_Channels = 16;
constexpr UInt32 kDevice_BytesPerFrame = kDevice_Channels * 4;
constexpr int kSendGroupSize = 16;            // capture readers at most
constexpr int kLinkBufferSize = 0x60000;      // socket buffers asked for: 393216 bytes

extern std::mutex gPlugIn_StateMutex;

// Guarded by gPlugIn_StateMutex.
extern UInt32 gPlugIn_RefCount;
extern bool gBox_Acquired;
extern CFStringRef gBox_Name;
extern bool gStream_Input_IsActive;
extern bool gStream_Output_IsActive;

// Written under gPlugIn_StateMutex; read without it by the I/O, hence atomic.
extern std::atomic<Float32> gVolume_Input_Master_Value;
extern std::atomic<Float32> gVolume_Output_Master_Value;
extern std::atomic<bool> gMute_Input_Master_Value;
extern std::atomic<bool> gMute_Output_Master_Value;

extern AudioServerPlugInHostRef gPlugIn_Host;  // set once by VOAD_Initialize

// Clock values (VOAD_Initialize, then configuration changes under the mutex).
extern mach_timebase_info_data_t gMachTimeBase;
extern Float64 gHostClockFrequency;
extern Float64 gDevice_HostTicksPerFrame;
extern Float64 gDevice_HostTicksPerRing;

// I/O state, under the mutex.
extern UInt64 gDevice_IOIsRunning;
extern UInt64 gDevice_AnchorHostTime;
extern UInt64 gDevice_AnchorNanoseconds;

// Capture readers as the output I/O sees them, under the mutex: sockets (-1 free) and how many
// passed the last keep-alive. A reader whose record the output I/O could only send in part is
// marked torn: its stream has lost its framing and the capture thread closes it.
extern int gSendGroup[kSendGroupSize];
extern int gSendCnt;
extern bool gSendTorn[kSendGroupSize];

// Stop flag of both socket threads, set when a signal interrupts one of them.
extern std::atomic<bool> TerminateThread;
