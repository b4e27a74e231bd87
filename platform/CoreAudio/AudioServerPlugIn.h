// Our own declarations of the audio server's plug-in interface: the driver and host interface
// tables, property addresses, stream formats, I/O cycle information, and the four-character codes
// of the selectors, classes and status codes that the virtual audio device uses.
#pragma once
#include <sys/types.h>

#include <cstddef>

#include <cstdint>

#include "CoreFoundation.h"

// These fixed widths set the layout of the structs and calls below, which the host and a
// separately built plug-in must agree on. Status codes are signed while four-character codes are
// unsigned, hence the casts between them.
typedef int32_t OSStatus;
typedef uint32_t UInt32;
typedef uint64_t UInt64;
typedef float Float32;
typedef double Float64;
// An object is known by number alone, without a pointer, so each call that receives one has to
// look it up and can answer that it is bad.
typedef UInt32 AudioObjectID;
typedef UInt32 AudioClassID;
typedef UInt32 AudioObjectPropertySelector;
typedef UInt32 AudioObjectPropertyScope;
typedef UInt32 AudioObjectPropertyElement;
typedef UInt32 AudioFormatID;

// 'abcd' as the big-endian 32-bit number the interface uses.
constexpr UInt32 FourCC(const char (&c)[5])
{
    // The array of five takes four characters and the terminator, so a literal of another length
    // does not compile. Each character goes through uint8_t to keep a negative char from spreading
    // its sign into the higher bytes. "glob" gives 0x676C6F62.
    return UInt32(uint8_t(c[0])) << 24 | UInt32(uint8_t(c[1])) << 16 | UInt32(uint8_t(c[2])) << 8 | uint8_t(c[3]);
}

// The three parts together name one value: the same selector may have different answers for the
// input and output scopes, so compare the scope and element as well where they matter.
struct AudioObjectPropertyAddress {
    AudioObjectPropertySelector mSelector;
    AudioObjectPropertyScope mScope;
    AudioObjectPropertyElement mElement;
};

enum : UInt32 {
    // 0 stands for no object, which makes it usable as the answer of a failed lookup. The plug-in
    // itself has the fixed number 1, the point from which a host starts to find the others.
    kAudioObjectUnknown = 0,
    kAudioObjectPlugInObject = 1,
    // Element 0 is the object as a whole; channels count from 1.
    kAudioObjectPropertyElementMain = 0,
    kAudioObjectPropertyScopeGlobal = FourCC("glob"),
    kAudioObjectPropertyScopeInput = FourCC("inpt"),
    kAudioObjectPropertyScopeOutput = FourCC("outp"),
};

// Status codes.
enum : OSStatus {
    // Only 0 means success. The codes are ASCII, so their top byte is below 0x80 and they stay
    // positive as signed numbers: test for != 0, not for < 0.
    kAudioHardwareNoError = 0,
    kAudioHardwareUnspecifiedError = OSStatus(FourCC("what")),
    // Answers a selector the object does not have, as distinct from '!obj', where the object
    // number itself is unknown.
    kAudioHardwareUnknownPropertyError = OSStatus(FourCC("who?")),
    kAudioHardwareBadPropertySizeError = OSStatus(FourCC("!siz")),
    kAudioHardwareIllegalOperationError = OSStatus(FourCC("nope")),
    kAudioHardwareBadObjectError = OSStatus(FourCC("!obj")),
    kAudioHardwareUnsupportedOperationError = OSStatus(FourCC("unop")),
    kAudioDeviceUnsupportedFormatError = OSStatus(FourCC("!dat")),
};

// Classes.
enum : AudioClassID {
    // An object reports both its own class and the class it derives from. A volume control answers
    // 'vlme' with the base 'levl', and a mute control 'mute' with the base 'togl', so a host that
    // knows only the general class can still use it.
    kAudioObjectClassID = FourCC("aobj"),
    kAudioPlugInClassID = FourCC("aplg"),
    kAudioBoxClassID = FourCC("abox"),
    kAudioDeviceClassID = FourCC("adev"),
    kAudioStreamClassID = FourCC("astr"),
    kAudioLevelControlClassID = FourCC("levl"),
    kAudioVolumeControlClassID = FourCC("vlme"),
    kAudioBooleanControlClassID = FourCC("togl"),
    kAudioMuteControlClassID = FourCC("mute"),
};

// Property selectors.
enum : AudioObjectPropertySelector {
    kAudioObjectPropertyBaseClass = FourCC("bcls"),
    kAudioObjectPropertyClass = FourCC("clas"),
    kAudioObjectPropertyOwner = FourCC("stdv"),
    kAudioObjectPropertyName = FourCC("lnam"),
    kAudioObjectPropertyModelName = FourCC("lmod"),
    kAudioObjectPropertyManufacturer = FourCC("lmak"),
    kAudioObjectPropertyElementName = FourCC("lchn"),
    // Following this list from object 1 downwards reaches the whole tree, and the owner property
    // leads back up. The two have to agree.
    kAudioObjectPropertyOwnedObjects = FourCC("ownd"),
    kAudioObjectPropertyIdentify = FourCC("iden"),
    kAudioObjectPropertySerialNumber = FourCC("snum"),
    kAudioObjectPropertyFirmwareVersion = FourCC("fwvn"),
    kAudioObjectPropertyCustomPropertyInfoList = FourCC("cust"),
    // The codes ending in '#' name lists, whose size depends on how many entries there are; ask
    // for the size before the data.
    kAudioPlugInPropertyBoxList = FourCC("box#"),
    // The UID to look up travels as the qualifier, and the data that comes back is an object
    // number.
    kAudioPlugInPropertyTranslateUIDToBox = FourCC("uidb"),
    kAudioPlugInPropertyDeviceList = FourCC("dev#"),
    kAudioPlugInPropertyTranslateUIDToDevice = FourCC("uidd"),
    kAudioPlugInPropertyResourceBundle = FourCC("rsrc"),
    kAudioBoxPropertyBoxUID = FourCC("buid"),
    // The same code as the device's transport type below. One switch over selectors cannot have
    // both names as case labels, so choose by the object's class first.
    kAudioBoxPropertyTransportType = FourCC("tran"),
    kAudioBoxPropertyHasAudio = FourCC("bhau"),
    kAudioBoxPropertyHasVideo = FourCC("bhvi"),
    kAudioBoxPropertyHasMIDI = FourCC("bhmi"),
    kAudioBoxPropertyIsProtected = FourCC("bpro"),
    kAudioBoxPropertyAcquired = FourCC("bxon"),
    kAudioBoxPropertyAcquisitionFailed = FourCC("bxof"),
    kAudioBoxPropertyDeviceList = FourCC("bdv#"),
    // The trailing space is part of the code, since FourCC needs four characters; 'pft ' below has
    // one for the same reason.
    kAudioDevicePropertyDeviceUID = FourCC("uid "),
    kAudioDevicePropertyModelUID = FourCC("muid"),
    kAudioDevicePropertyTransportType = FourCC("tran"),
    kAudioDevicePropertyRelatedDevices = FourCC("akin"),
    kAudioDevicePropertyClockDomain = FourCC("clkd"),
    kAudioDevicePropertyDeviceIsAlive = FourCC("livn"),
    kAudioDevicePropertyDeviceIsRunning = FourCC("goin"),
    kAudioDevicePropertyIsHidden = FourCC("hidn"),
    kAudioDevicePropertyDeviceCanBeDefaultDevice = FourCC("dflt"),
    kAudioDevicePropertyDeviceCanBeDefaultSystemDevice = FourCC("sflt"),
    // Streams use this code for their latency too, so the object number decides which of the two
    // is meant.
    kAudioDevicePropertyLatency = FourCC("ltnc"),
    kAudioDevicePropertySafetyOffset = FourCC("saft"),
    kAudioDevicePropertyPreferredChannelsForStereo = FourCC("dch2"),
    kAudioDevicePropertyPreferredChannelLayout = FourCC("srnd"),
    kAudioDevicePropertyStreams = FourCC("stm#"),
    kAudioObjectPropertyControlList = FourCC("ctrl"),
    kAudioDevicePropertyNominalSampleRate = FourCC("nsrt"),
    kAudioDevicePropertyAvailableNominalSampleRates = FourCC("nsr#"),
    // The number of frames between two successive zero time stamps. It has to match the steps in
    // the sample times that GetZeroTimeStamp gives out.
    kAudioDevicePropertyZeroTimeStampPeriod = FourCC("ring"),
    kAudioDevicePropertyIcon = FourCC("icon"),
    kAudioStreamPropertyLatency = FourCC("ltnc"),
    kAudioStreamPropertyIsActive = FourCC("sact"),
    kAudioStreamPropertyDirection = FourCC("sdir"),
    kAudioStreamPropertyTerminalType = FourCC("term"),
    kAudioStreamPropertyStartingChannel = FourCC("schn"),
    // The virtual format is what clients see and the physical format what the hardware side uses.
    // Each has a current value and a list of available ones, and the codes differ by little: 'pft
    // ' and 'pfta', 'sfmt' and 'sfma'.
    kAudioStreamPropertyVirtualFormat = FourCC("pft "),
    kAudioStreamPropertyAvailableVirtualFormats = FourCC("pfta"),
    kAudioStreamPropertyPhysicalFormat = FourCC("sfmt"),
    kAudioStreamPropertyAvailablePhysicalFormats = FourCC("sfma"),
    kAudioControlPropertyScope = FourCC("cscp"),
    kAudioControlPropertyElement = FourCC("celm"),
    // The scalar runs from 0 to 1 and is another view of the same level as the decibel value, so a
    // change to one changes both.
    kAudioLevelControlPropertyScalarValue = FourCC("lcsv"),
    kAudioLevelControlPropertyDecibelValue = FourCC("lcdv"),
    kAudioLevelControlPropertyDecibelRange = FourCC("lcdr"),
    // The two conversions compute an answer from a value passed in and leave the control's level
    // as it is.
    kAudioLevelControlPropertyConvertScalarToDecibels = FourCC("lcsd"),
    kAudioLevelControlPropertyConvertDecibelsToScalar = FourCC("lcds"),
    kAudioBooleanControlPropertyValue = FourCC("bcvl"),
};

enum : UInt32 {
    // A value for the transport type property, not a selector; the terminal types likewise are
    // values for 'term'.
    kAudioDeviceTransportTypeVirtual = FourCC("virt"),
    kAudioStreamTerminalTypeMicrophone = FourCC("micr"),
    kAudioStreamTerminalTypeSpeaker = FourCC("spkr"),
    kAudioServerPlugInCustomPropertyDataTypeCFString = FourCC("cfst"),
    kAudioServerPlugInCustomPropertyDataTypeCFPropertyList = FourCC("plst"),
    // Tag 0 tells the reader to take the channels from the description array instead of a preset
    // layout or the bitmap.
    kAudioChannelLayoutTag_UseChannelDescriptions = 0,
};

typedef UInt32 AudioFormatFlags;
enum : UInt32 {
    // The flags below combine by OR: packed signed integers are 4 | 8 = 12 and packed floats 1 | 8
    // = 9. Little-endian has no flag of its own; it is the absence of the big-endian bit.
    kAudioFormatLinearPCM = FourCC("lpcm"),
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsBigEndian = 1u << 1,
    kAudioFormatFlagIsSignedInteger = 1u << 2,
    kAudioFormatFlagIsPacked = 1u << 3,
};

// The sizes depend on one another. Interleaved PCM of 2 channels at 32 bits has 8 bytes per frame,
// 1 frame per packet and so 8 bytes per packet; changing the channels or bits means recomputing
// both byte counts. The struct takes 40 bytes.
struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    AudioFormatID mFormatID;
    AudioFormatFlags mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};

// A single fixed rate is a range with equal ends, such as 48000 to 48000.
struct AudioValueRange {
    Float64 mMinimum;
    Float64 mMaximum;
};

// An entry of the available-format lists: 40 bytes of format and 16 of range, 56 in all, so the
// number of entries is the data size divided by 56.
struct AudioStreamRangedDescription {
    AudioStreamBasicDescription mFormat;
    AudioValueRange mSampleRateRange;
};

struct AudioChannelDescription {
    UInt32 mChannelLabel;
    UInt32 mChannelFlags;
    Float32 mCoordinates[3];
};

// A layout is this head followed by mNumberChannelDescriptions descriptions.
struct AudioChannelLayout {
    UInt32 mChannelLayoutTag;
    UInt32 mChannelBitmap;
    UInt32 mNumberChannelDescriptions;
    // One element is declared but more may follow in the same memory. sizeof the struct counts
    // exactly one, so use AudioChannelLayoutSize for buffers and sizes.
    AudioChannelDescription mChannelDescriptions[1];
};
constexpr UInt32 AudioChannelLayoutSize(UInt32 descriptions)
{
    // The head is 12 bytes and each description 20: two channels need 52 bytes, and no channels
    // 12, which is less than sizeof the struct.
    return UInt32(offsetof(AudioChannelLayout, mChannelDescriptions) + descriptions * sizeof(AudioChannelDescription));
}

// Announces a property outside the standard set, as an entry of the 'cust' list. The two type
// fields take codes such as 'cfst' or 'plst', which tell the host how to carry the value and its
// qualifier between processes.
struct AudioServerPlugInCustomPropertyInfo {
    AudioObjectPropertySelector mSelector;
    UInt32 mPropertyDataType;
    UInt32 mQualifierDataType;
};

// Pairs a position in the stream with a moment on the host's clock. mHostTime is in clock ticks,
// which are nanoseconds only when the timebase is 1/1, so convert before comparing it with other
// times.
struct AudioTimeStamp {
    Float64 mSampleTime;
    UInt64 mHostTime;
    Float64 mRateScalar;
    UInt32 mFlags;
};

struct AudioServerPlugInIOCycleInfo {
    UInt64 mIOCycleCounter;
    UInt32 mNominalIOBufferFrameSize;
    AudioTimeStamp mInputTime;
    AudioTimeStamp mOutputTime;
    // Turns frames into clock ticks: at 48000 Hz with nanosecond ticks it is about 20833.3, so 480
    // frames last 10 million ticks.
    Float64 mDeviceHostTicksPerFrame;
};

struct AudioServerPlugInClientInfo {
    // The I/O calls identify a client by this number, whereas the property calls take its process
    // ID; one process may have several clients.
    UInt32 mClientID;
    pid_t mProcessID;
    Boolean mIsNativeEndian;
    CFStringRef mBundleID;
};

// I/O operations.
enum : UInt32 {
    // The first two do not move samples: they bracket the I/O thread's life and each cycle. The
    // others follow the path of the data, input from read to process, then output from process
    // through mixing to the final write.
    kAudioServerPlugInIOOperationThread = FourCC("thrd"),
    kAudioServerPlugInIOOperationCycle = FourCC("cycl"),
    kAudioServerPlugInIOOperationReadInput = FourCC("read"),
    kAudioServerPlugInIOOperationConvertInput = FourCC("cinp"),
    kAudioServerPlugInIOOperationProcessInput = FourCC("pinp"),
    kAudioServerPlugInIOOperationProcessOutput = FourCC("pout"),
    kAudioServerPlugInIOOperationMixOutput = FourCC("mixo"),
    kAudioServerPlugInIOOperationProcessMix = FourCC("pmix"),
    kAudioServerPlugInIOOperationConvertMix = FourCC("cmix"),
    // The last step of the output side, where the finished mix goes to the device.
    kAudioServerPlugInIOOperationWriteMix = FourCC("rite"),
};

struct AudioServerPlugInHostInterface;
// A single pointer to the table, so calls read host->PropertiesChanged(host, ...). The driver's
// reference below has one more level.
typedef const AudioServerPlugInHostInterface* AudioServerPlugInHostRef;

// What the host offers the plug-in: notifications and a per-plug-in key-value storage.
struct AudioServerPlugInHostInterface {
    // Announces count addresses of one object in a single call. It carries no values; the host
    // reads the properties again, so the new values must be in place before the call.
    OSStatus (*PropertiesChanged)(AudioServerPlugInHostRef host, AudioObjectID object, UInt32 count,
                                  const AudioObjectPropertyAddress* addresses);
    // By the Core Foundation naming rule, the caller owns what a Copy function hands back and must
    // release it.
    OSStatus (*CopyFromStorage)(AudioServerPlugInHostRef host, CFStringRef key, CFPropertyListRef* outData);
    OSStatus (*WriteToStorage)(AudioServerPlugInHostRef host, CFStringRef key, CFPropertyListRef data);
    OSStatus (*DeleteFromStorage)(AudioServerPlugInHostRef host, CFStringRef key);
    // Asks for a change that must not happen during I/O. The host answers later through
    // PerformDeviceConfigurationChange or AbortDeviceConfigurationChange with the same action and
    // info, so info must stay valid until then.
    OSStatus (*RequestDeviceConfigurationChange)(AudioServerPlugInHostRef host, AudioObjectID device, UInt64 action,
                                                 void* info);
};

struct AudioServerPlugInDriverInterface;
// A pointer to a pointer, as COM has it: the plug-in's object begins with a pointer to its table.
// Calls read (*driver)->Initialize(driver, ...).
typedef AudioServerPlugInDriverInterface** AudioServerPlugInDriverRef;

// The driver's operations, in the interface's order (the first three are the COM basics).
struct AudioServerPlugInDriverInterface {
    // The slots are found by position alone, so their order and number must not change. With
    // 8-byte pointers this one is at offset 0, QueryInterface at 8 and Initialize at 32; a slot
    // inserted between them would send later calls to the wrong function.
    void* _reserved;
    // Success adds a reference that the caller has to give back with Release.
    HRESULT (*QueryInterface)(void* driver, REFIID uuid, LPVOID* outInterface);
    ULONG (*AddRef)(void* driver);
    ULONG (*Release)(void* driver);
    // Comes before the property and I/O calls, and hands over the reference through which the
    // plug-in reaches notifications and storage.
    OSStatus (*Initialize)(AudioServerPlugInDriverRef driver, AudioServerPlugInHostRef host);
    OSStatus (*CreateDevice)(AudioServerPlugInDriverRef driver, CFTypeRef description,
                             const AudioServerPlugInClientInfo* client, AudioObjectID* outDevice);
    OSStatus (*DestroyDevice)(AudioServerPlugInDriverRef driver, AudioObjectID device);
    // Paired with RemoveDeviceClient, which brings the same client number when the client leaves.
    OSStatus (*AddDeviceClient)(AudioServerPlugInDriverRef driver, AudioObjectID device,
                                const AudioServerPlugInClientInfo* client);
    OSStatus (*RemoveDeviceClient)(AudioServerPlugInDriverRef driver, AudioObjectID device,
                                   const AudioServerPlugInClientInfo* client);
    // The place to carry out a change requested from the host, with I/O stopped around it; exactly
    // one of this and the abort call answers a request.
    OSStatus (*PerformDeviceConfigurationChange)(AudioServerPlugInDriverRef driver, AudioObjectID device,
                                                 UInt64 action, void* info);
    OSStatus (*AbortDeviceConfigurationChange)(AudioServerPlugInDriverRef driver, AudioObjectID device,
                                               UInt64 action, void* info);
    Boolean (*HasProperty)(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t client,
                           const AudioObjectPropertyAddress* address);
    OSStatus (*IsPropertySettable)(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t client,
                                   const AudioObjectPropertyAddress* address, Boolean* outSettable);
    // The first half of a two-step read: the caller allocates this many bytes and then calls
    // GetPropertyData. Both must get the same qualifier, since the size can depend on it.
    OSStatus (*GetPropertyDataSize)(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t client,
                                    const AudioObjectPropertyAddress* address, UInt32 qualifierSize,
                                    const void* qualifier, UInt32* outSize);
    // dataSize is the room in the caller's buffer and outSize the number of bytes filled in. Three
    // object numbers take 12 bytes; writing them into a buffer of 8 would run past its end.
    OSStatus (*GetPropertyData)(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t client,
                                const AudioObjectPropertyAddress* address, UInt32 qualifierSize, const void* qualifier,
                                UInt32 dataSize, UInt32* outSize, void* outData);
    // Here dataSize is the exact length of the value, so a wrong size can be refused with '!siz'
    // before anything is read from data.
    OSStatus (*SetPropertyData)(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t client,
                                const AudioObjectPropertyAddress* address, UInt32 qualifierSize, const void* qualifier,
                                UInt32 dataSize, const void* data);
    // Starts and stops count per client: the device keeps running until the last client that
    // started it has stopped.
    OSStatus (*StartIO)(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 client);
    OSStatus (*StopIO)(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 client);
    // Gives the latest point where sample time and host time are known together. With a period of
    // 480 frames the sample times go 0, 480, 960. A changed seed tells the host that the timeline
    // began anew and older points no longer fit.
    OSStatus (*GetZeroTimeStamp)(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 client,
                                 Float64* outSampleTime, UInt64* outHostTime, UInt64* outSeed);
    // Asked before I/O so that the host can leave out operations the device does not do. In place
    // means the result replaces the contents of the main buffer; otherwise it goes to the
    // secondary one.
    OSStatus (*WillDoIOOperation)(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 client,
                                  UInt32 operation, Boolean* outWillDo, Boolean* outInPlace);
    OSStatus (*BeginIOOperation)(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 client,
                                 UInt32 operation, UInt32 frames, const AudioServerPlugInIOCycleInfo* cycle);
    // Runs between the Begin and End calls of the same operation. It alone names a stream, because
    // the buffers belong to one stream while the bracketing calls cover the device. It runs on the
    // real-time I/O thread, so waiting here can cause dropouts.
    OSStatus (*DoIOOperation)(AudioServerPlugInDriverRef driver, AudioObjectID device, AudioObjectID stream,
                              UInt32 client, UInt32 operation, UInt32 frames, const AudioServerPlugInIOCycleInfo* cycle,
                              void* mainBuffer, void* secondaryBuffer);
    OSStatus (*EndIOOperation)(AudioServerPlugInDriverRef driver, AudioObjectID device, UInt32 client,
                               UInt32 operation, UInt32 frames, const AudioServerPlugInIOCycleInfo* cycle);
};

// 443ABAB8-E7B3-491A-B985-BEB9187030DB: the type of an audio server plug-in.
#define kAudioServerPlugInTypeUUID                                                                                   \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0x44, 0x3A, 0xBA, 0xB8, 0xE7, 0xB3, 0x49, 0x1A, 0xB9, 0x85, 0xBE, 0xB9, \
                                   0x18, 0x70, 0x30, 0xDB)
// EEA5773D-CC43-49F1-8E00-8F96E7D23B17: the driver interface.
#define kAudioServerPlugInDriverInterfaceUUID                                                                        \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0xEE, 0xA5, 0x77, 0x3D, 0xCC, 0x43, 0x49, 0xF1, 0x8E, 0x00, 0x8F, 0x96, \
                                   0xE7, 0xD2, 0x3B, 0x17)

// The plug-in's factory, as the host looks it up by name.
typedef void* (*AudioServerPlugInFactory)(CFAllocatorRef allocator, CFUUIDRef typeUUID);
