/*
 * Defines the shared state with the values it has before initialization: box acquired, both
 * streams active, input volume 0 and output volume 1.
 */
#include "VoadState.h"

std::mutex gPlugIn_StateMutex;

UInt32 gPlugIn_RefCount = 0;
bool gBox_Acquired = true;
CFStringRef gBox_Name = nullptr;
bool gStream_Input_IsActive = true;
bool gStream_Output_IsActive = true;

std::atomic<Float32> gVolume_Input_Master_Value{0.0f};
std::atomic<Float32> gVolume_Output_Master_Value{1.0f};
std::atomic<bool> gMute_Input_Master_Value{false};
std::atomic<bool> gMute_Output_Master_Value{false};

AudioServerPlugInHostRef gPlugIn_Host = nullptr;

mach_timebase_info_data_t gMachTimeBase = {1, 1};
Float64 gHostClockFrequency = 0;
Float64 gDevice_HostTicksPerFrame = 0;
Float64 gDevice_HostTicksPerRing = 0;

UInt64 gDevice_IOIsRunning = 0;
UInt64 gDevice_AnchorHostTime = 0;
UInt64 gDevice_AnchorNanoseconds = 0;

// Free slots must be -1 because 0 is a valid descriptor; if kSendGroupSize grows, this list must
// too, or the added slots start as 0.
int gSendGroup[kSendGroupSize] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int gSendCnt = 0;
bool gSendTorn[kSendGroupSize] = {};

std::atomic<bool> TerminateThread{false};
