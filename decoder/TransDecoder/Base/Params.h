// The decoder's process-wide parameters: filled from the command line once at start and from the
// profile at every start and restart. Written by the main thread under ParamsMux; other threads
// read them without the lock.
#pragma once
#include <cstdint>

#include "Common/AudioFmt.h"
#include "Common/CmdLine.h"
#include "Common/Log.h"  // LogLevel
#include "Common/MutexObj.h"
#include "Common/VideoFmt.h"
#include "TransDecoder/Base/IpModuleParams.h"

extern MutexObj ParamsMux;

// Output format requests.
extern int ForceResolution;  // width * 10000 + height, 0 automatic
extern int ForceFps;         // frames per second * 1000, 0 automatic
extern int ForceLaced;       // -1 automatic, 0 progressive, 1 interlaced
extern int OutputAuto;
extern int OutputScale;      // 0 ANAMORPHIC, 1 LETTERBOX, 2 CENTERCUT
extern int DefaultWide;
extern int MirrorVert;
extern int MirrorHor;
extern int fullScreen;

// Fields.
extern int AutoFields;
extern int InvertFields;  // 0 off, 1 or 2 second field first
extern int FirstField;

// Timing.
extern int AV_SyncAdjust;    // frames
extern int AV_SyncAdjustMs;  // ms
extern int AV_TimingRefAdjust;
extern int AV_TimingRefAdjustH;
extern int AddVideoBuffer;
extern uint8_t EnableLatencyControl;
extern int RebufferOnUnderflow;
extern int STREAM_TIMEOUT;  // ms
extern int FreezeClean;
extern uint8_t EnableTZW;

// Standby and overlays.
extern int EnableStandByImage;
extern int StandbyDelayTimeSec;
extern int ShowTextInfo;
extern int ShowTimer;
extern int ShowAudioLevel;

// Ancillary data and audio.
extern int EnableCCOutput;
extern int EnableVANC;  // 0..2
extern int EnableATC;   // 0..2
extern int VANC_TEST;
extern int shiftVANC;
extern int Enable10bitDither;
extern int Enable24BitsAudio;
extern int SdiAudChannels;
extern int FullDuplex;
extern int SMPTEcomp;
extern int SDI2_Mode;
extern int NTSCJ;
extern int SECAM;
extern int DaisyChain;  // 0, 1 or 2
extern int VRMode;

// Recording and playback.
extern int EnableSave2File;
extern char Save2FilePath[1024];
extern char TransportFile[1024];  // the file to play
extern int FilePlayAndExit;
extern char StreamInfoStr[256];

// Network.
extern int NetworkTransport;
extern IpModuleParams IpParams;
extern bool FixIP;  // the network mode was fixed by the command line

// Modes.
extern int RecvOnlyMode;
extern int RecvOnlyTime;   // ms
extern int WorkTimeLimit;  // ms
extern int SyncCheckMode;  // minutes of A/V check, -1 unlimited

// Formats.
extern VideoFmt StreamFmt;
extern VideoFmt OriginFmt;
extern VideoFmt DecodeFmt;
extern VideoFmt ExportFmt;
extern VideoFmt OutputFmt;
extern AudioFmt StreamSnd;
extern int ForceNoMeta;
extern int ForceColorSpace;
extern int ForceRangeInput;
extern int ForceEotf;

extern char PC_IP[16];  // the first allowed local address

// 1 when the help was printed (the program then ends), else 0.
int InitCliMode(CCmdLine& cmd);
// 0, or -1 for a bad option (the program then ends).
int InitCliParams(CCmdLine& cmd);
void UpdateParams(CCmdLine& cmd);
// The stream format kept in the profile, so outputs can open before the first packet.
void SaveStreamFormat(const VideoFmt& stream, const VideoFmt& origin);
void LoadStreamFormat(VideoFmt& stream, VideoFmt* origin);
void PrintHelpText();
