// Our own declarations of the DeckLink card interfaces the output driver calls (API level 10.11):
// only the calls it makes, with interface identifiers and codes of our own. A card library (the
// vendor framework, or the simulated card under platform/) implements them; the decoder reaches
// it through the three entry points of DeckLinkDispatch.h.
#pragma once
#include <atomic>
#include <cstdint>

using BMResult = int32_t;
using BMIid = uint32_t;  // interface identifier (a four-character code of ours)

// Packs four characters with the first in the highest byte: "prog" becomes 0x70726F67. The array
// type takes exactly four characters and the closing zero, so a shorter or longer literal does not
// compile. The casts to uint8_t keep a negative char from spreading its sign bits over the others.
constexpr uint32_t BmFourCC(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// Errors have the top bit set and are negative as int32_t, while BM_S_FALSE is positive. Code that
// wants a result must compare with BM_S_OK; a test for "not negative" would also let the end of a
// list through.
enum : BMResult {
    BM_S_OK = 0,
    BM_S_FALSE = 1,
    BM_E_NOTIMPL = int32_t(0x80000001u),
    BM_E_OUTOFMEMORY = int32_t(0x80000002u),
    BM_E_INVALIDARG = int32_t(0x80000003u),
    BM_E_NOINTERFACE = int32_t(0x80000004u),
    BM_E_HANDLE = int32_t(0x80000006u),
    // FillBuffer looks for exactly this code when it asks whether playback runs, so a card library
    // has to use it for a lost playback and not another error.
    BM_E_FAIL = int32_t(0x80000008u),
    BM_E_ACCESSDENIED = int32_t(0x80000009u),
};

// Interface identifiers.
enum : BMIid {
    IID_BmUnknown = BmFourCC("unkn"),
    IID_BmStatus = BmFourCC("ista"),
    IID_BmAttributes = BmFourCC("iatt"),
    IID_BmConfiguration = BmFourCC("icfg"),
    IID_BmNotification = BmFourCC("inot"),
    IID_BmOutput = BmFourCC("iout"),
    IID_BmVideoFrame = BmFourCC("ivfr"),
    IID_BmFrameMetadata = BmFourCC("imet"),
    IID_BmFrame3D = BmFourCC("i3dx"),
    IID_BmAncillaryPackets = BmFourCC("ianc"),
};

// Codes the driver passes or reads (attributes, status, configuration, modes, formats, flags).
namespace bmd {
// Codes of several kinds share one enum and one type, so the compiler does not notice a pixel
// format passed where a mode is expected.
enum : uint32_t {
    // attributes
    AttrPersistentId = BmFourCC("peid"),
    AttrMaxAudioChannels = BmFourCC("mach"),
    AttrVideoOutputConnections = BmFourCC("vocn"),
    AttrDualLinkSdi = BmFourCC("sdls"),
    AttrQuadLinkSdi = BmFourCC("sqls"),
    AttrHdrMetadata = BmFourCC("hdrm"),
    AttrColorspaceMetadata = BmFourCC("cmet"),
    // status
    StatusBusy = BmFourCC("busy"),
    StatusEdid = BmFourCC("edid"),
    StatusOutputFlags = BmFourCC("cvof"),
    StatusOutputMode = BmFourCC("cvom"),
    StatusPixelFormat = BmFourCC("opix"),
    // configuration
    CfgSdiLinkConfiguration = BmFourCC("solc"),
    Cfg444SdiOutput = BmFourCC("444o"),
    Cfg1080pAsPsF = BmFourCC("pfpr"),
    LinkSingle = BmFourCC("lcsl"),
    LinkDual = BmFourCC("lcdl"),
    LinkQuad = BmFourCC("lcql"),
    // API information
    ApiVersion = BmFourCC("vers"),
    // notification topics
    TopicPreferences = BmFourCC("pref"),
    TopicStatus = BmFourCC("stat"),
    // display modes
    ModeUnknown = BmFourCC("iunk"),
    DominanceProgressive = BmFourCC("prog"),
    // The blank is part of the code, as BmFourCC needs four characters.
    DominancePsF = BmFourCC("psf "),
    DominanceUpper = BmFourCC("uppr"),
    DominanceLower = BmFourCC("lowr"),
    // pixel formats
    Fmt8BitYUV = BmFourCC("2vuy"),
    Fmt10BitYUV = BmFourCC("v210"),
    Fmt8BitBGRA = BmFourCC("BGRA"),
    // A plain number, unlike the other pixel formats, so it cannot be printed as four characters.
    Fmt8BitARGB = 32,
    Fmt10BitRGBXLE = BmFourCC("R10l"),
    Fmt10BitRGBX = BmFourCC("R10b"),
    Fmt10BitRGB = BmFourCC("r210"),
    Fmt12BitRGBLE = BmFourCC("R12L"),
    Fmt12BitRGB = BmFourCC("R12B"),
    FmtH265 = BmFourCC("hev1"),
    FmtDNxHR = BmFourCC("AVdh"),
    Fmt12BitRawGRBG = BmFourCC("r12p"),
    Fmt12BitRawJPEG = BmFourCC("r16p"),
    // time-code formats
    TcVitcField1 = BmFourCC("rpv1"),
    TcVitcField2 = BmFourCC("rp12"),
    TcLtc = BmFourCC("rplt"),
    // ancillary data formats
    AncUInt16 = BmFourCC("ui16"),
    AncUInt8 = BmFourCC("ui08"),
    // frame metadata
    MetaColorspace = BmFourCC("cspc"),
    MetaEotf = BmFourCC("eotf"),
    MetaRedX = BmFourCC("hdrx"),
    MetaRedY = BmFourCC("hdry"),
    MetaGreenX = BmFourCC("hdgx"),
    MetaGreenY = BmFourCC("hdgy"),
    MetaBlueX = BmFourCC("hdbx"),
    MetaBlueY = BmFourCC("hdby"),
    MetaWhiteX = BmFourCC("hdwx"),
    MetaWhiteY = BmFourCC("hdwy"),
    MetaMaxMastering = BmFourCC("hdml"),
    MetaMinMastering = BmFourCC("hmil"),
    MetaMaxCLL = BmFourCC("mcll"),
    MetaMaxFALL = BmFourCC("fall"),
    Space601 = BmFourCC("r601"),
    Space709 = BmFourCC("r709"),
    Space2020 = BmFourCC("2020"),
    Packing3DLeft = BmFourCC("left"),
    // audio
    AudioRate48k = 48000,
    // The audio rate and sample size are plain numbers too and can be used in arithmetic.
    AudioSample16 = 16,
    AudioTimestamped = BmFourCC("time"),
};

// Output connections (bits of 'vocn').
constexpr int64_t ConnSDI = 1;
// One bit per connector, so a card with SDI and HDMI reports 1 + 2 = 3; test with & and not with
// ==. They are int64_t because GetInt delivers that type.
constexpr int64_t ConnHDMI = 2;
constexpr int64_t ConnOpticalSDI = 4;
constexpr int64_t ConnComponent = 8;
constexpr int64_t ConnComposite = 16;
constexpr int64_t ConnSVideo = 32;
// Video output flags.
constexpr uint32_t OutputVANC = 1;
// Flags are joined with |: time code, VANC and 3D together give 4 | 1 | 0x10 = 0x15. The same word
// goes to DoesSupportVideoMode and EnableVideoOutput, so that the question matches the output that
// is opened.
constexpr uint32_t OutputRP188 = 4;
constexpr uint32_t OutputDualStream3D = 0x10;
// Frame flags.
constexpr uint32_t FrameFlagDefault = 0;
constexpr uint32_t FrameContainsHDRMetadata = 2;
// Display mode flags.
constexpr uint32_t ModeSupports3D = 1;
// A mode can have several of these bits, such as 2 | 4 = 6 for 601 and 709, and ReadModes tests
// them one by one.
constexpr uint32_t ModeColorspace601 = 2;
constexpr uint32_t ModeColorspace709 = 4;
constexpr uint32_t ModeColorspace2020 = 8;
// Time-code flags.
constexpr uint32_t TcIsDropFrame = 1;
constexpr uint32_t TcFieldMark = 2;
// DoesSupportVideoMode answers.
constexpr int32_t ModeNotSupported = 0;
constexpr int32_t ModeSupported = 1;
// Counts as usable for the driver, just as ModeSupported does.
constexpr int32_t ModeSupportedWithConversion = 2;
// Completion results.
constexpr int32_t FrameCompleted = 0;
// Late and dropped frames are still completions: the driver counts them and returns the frame to
// the pool in the same way.
constexpr int32_t FrameDisplayedLate = 1;
constexpr int32_t FrameDropped = 2;
// Has no handling of its own in the driver: the frame is returned if it is still at the front of
// the queue and ignored if StopDevice has already released it.
constexpr int32_t FrameFlushed = 3;
// Status 'busy' bits.
constexpr int64_t BusyCapture = 1;
// Bits that can be set together: capture and playback at once give 3.
constexpr int64_t BusyPlayback = 2;
}  // namespace bmd

// The base of the objects that cross between driver and card library. Their lifetime is governed
// by the count alone: who receives a reference owes one Release.
class IBmUnknown {
public:
    // The pointer in *out must have been converted from the very interface type asked for, since
    // BmQuery casts the void pointer straight back to it. With several base interfaces in one
    // object, the address of another base would be wrong.
    virtual BMResult QueryInterface(BMIid iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    // Returns the references left. After a 0 the object is gone and must not be touched, which is
    // why BmRelease also clears the pointer.
    virtual uint32_t Release() = 0;

protected:
    // Protected, so that delete on an interface pointer does not compile and objects go through
    // Release. It is virtual so that the delete inside BmRefCounted runs the destructor of the
    // full class.
    virtual ~IBmUnknown() = default;
};

// Gives a time code split into its parts; drop-frame and field mark come separately through
// GetFlags as the Tc bits.
class IDeckLinkTimecode : public IBmUnknown {
public:
    virtual BMResult GetComponents(uint8_t* hours, uint8_t* minutes, uint8_t* seconds, uint8_t* frames) = 0;
    virtual uint32_t GetFlags() = 0;
    virtual BMResult GetTimecodeUserBits(uint32_t* userBits) = 0;
};

// One ancillary data packet together with its place in the picture. The format passed to GetBytes
// is AncUInt8 or AncUInt16 and chooses the form in which the data are wanted.
class IDeckLinkAncillaryPacket : public IBmUnknown {
public:
    virtual BMResult GetBytes(uint32_t format, const void** data, uint32_t* size) = 0;
    virtual uint8_t GetDID() = 0;
    virtual uint8_t GetSDID() = 0;
    virtual uint32_t GetLineNumber() = 0;
    virtual uint8_t GetDataStreamIndex() = 0;
};

class IDeckLinkVideoFrameAncillaryPackets : public IBmUnknown {
public:
    virtual BMResult AttachPacket(IDeckLinkAncillaryPacket* packet) = 0;
    virtual BMResult DetachAllPackets() = 0;
    // The n-th attached packet with a reference for the caller (what a card reads).
    virtual BMResult GetPacket(uint32_t index, IDeckLinkAncillaryPacket** packet) = 0;
};

// What a card needs to read a picture. The driver passes its own CBmFrame through this interface,
// so calls such as GetBytes may come from the card's threads while the frame is queued.
class IDeckLinkVideoFrame : public IBmUnknown {
public:
    virtual long GetWidth() = 0;
    virtual long GetHeight() = 0;
    // Step through the picture with this value and not with one worked out from the width. In
    // v210, for example, 48 pixels take 128 bytes, so 1920 pixels need 5120 bytes.
    virtual long GetRowBytes() = 0;
    virtual uint32_t GetPixelFormat() = 0;
    virtual uint32_t GetFlags() = 0;
    virtual BMResult GetBytes(void** buffer) = 0;
    virtual BMResult GetTimecode(uint32_t format, IDeckLinkTimecode** timecode) = 0;
    // Not used by this driver (ancillary data go as packets); kept for the interface's shape.
    virtual BMResult GetAncillaryData(void** ancillary) = 0;
};

// Adds the time-code setters to the readable frame. CreateVideoFrame returns this type, but
// scheduling asks only for the base, which lets the driver schedule a frame object of its own.
class IDeckLinkMutableVideoFrame : public IDeckLinkVideoFrame {
public:
    virtual BMResult SetTimecodeFromComponents(uint32_t format, uint8_t hours, uint8_t minutes, uint8_t seconds,
                                               uint8_t frames, uint32_t flags) = 0;
    virtual BMResult SetTimecodeUserBits(uint32_t format, uint32_t userBits) = 0;
};

// Values are looked up by the Meta codes, with one call for each value type. The result says
// whether a value was given, so test it before using *value.
class IDeckLinkVideoFrameMetadataExtensions : public IBmUnknown {
public:
    virtual BMResult GetInt(uint32_t id, int64_t* value) = 0;
    virtual BMResult GetFloat(uint32_t id, double* value) = 0;
    virtual BMResult GetFlag(uint32_t id, bool* value) = 0;
    virtual BMResult GetString(uint32_t id, const char** value) = 0;
};

// The frame that offers this interface carries one eye itself and hands out the other as a second
// frame. PoolAlloc accepts a stereo frame only if that second picture exists.
class IDeckLinkVideoFrame3DExtensions : public IBmUnknown {
public:
    virtual uint32_t Get3DPackingFormat() = 0;
    virtual BMResult GetFrameForRightEye(IDeckLinkVideoFrame** rightEye) = 0;
};

class IDeckLinkDisplayMode : public IBmUnknown {
public:
    // Copies the name (UTF-8, cut to size).
    virtual BMResult GetName(char* name, uint32_t size) = 0;
    virtual uint32_t GetDisplayMode() = 0;
    virtual long GetWidth() = 0;
    virtual long GetHeight() = 0;
    // The rate is scale / duration, kept as two whole numbers so that 30000 / 1001 stays exact.
    // The same pair is later used to place frames in time.
    virtual BMResult GetFrameRate(int64_t* duration, int64_t* scale) = 0;
    virtual uint32_t GetFieldDominance() = 0;
    virtual uint32_t GetFlags() = 0;
};

class IDeckLinkDisplayModeIterator : public IBmUnknown {
public:
    // BM_S_OK with a mode (one reference for the caller), BM_S_FALSE at the end.
    virtual BMResult Next(IDeckLinkDisplayMode** mode) = 0;
};

// Implemented by the driver and called by the card, on a thread of the card's. Work done here
// delays the next completion.
class IDeckLinkVideoOutputCallback : public IBmUnknown {
public:
    // Gets back the pointer that was scheduled. The driver expects frames in the order it queued
    // them: one that is not at the front of its queue is ignored and brings no refill.
    virtual BMResult ScheduledFrameCompleted(IDeckLinkVideoFrame* frame, int32_t result) = 0;
    virtual BMResult ScheduledPlaybackHasStopped() = 0;
};

class IDeckLinkAudioOutputCallback : public IBmUnknown {
public:
    virtual BMResult RenderAudioSamples(bool preroll) = 0;
};

// The driver enables the output, schedules the first frames and then begins the audio preroll. On
// the way back it stops playback, if it is running, before it disables the output.
class IDeckLinkOutput : public IBmUnknown {
public:
    // The return value tells whether the question could be answered, and *result holds the answer.
    // resultMode may be null, as the driver passes it when it does not need the mode.
    virtual BMResult DoesSupportVideoMode(uint32_t mode, uint32_t pixelFormat, uint32_t flags, int32_t* result,
                                          IDeckLinkDisplayMode** resultMode) = 0;
    virtual BMResult GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) = 0;
    virtual BMResult EnableVideoOutput(uint32_t mode, uint32_t flags) = 0;
    virtual BMResult DisableVideoOutput() = 0;
    virtual BMResult CreateVideoFrame(int32_t width, int32_t height, int32_t rowBytes, uint32_t pixelFormat,
                                      uint32_t flags, IDeckLinkMutableVideoFrame** frame) = 0;
    // Times are in units of 1 / scale seconds. Slot 50 with duration 1001 and scale 30000 starts
    // at 50050 / 30000 = 1.668 s. Whole units keep long runs free of rounding drift.
    virtual BMResult ScheduleVideoFrame(IDeckLinkVideoFrame* frame, int64_t displayTime, int64_t duration,
                                        int64_t scale) = 0;
    virtual BMResult SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* callback) = 0;
    virtual BMResult GetBufferedVideoFrameCount(uint32_t* count) = 0;
    virtual BMResult EnableAudioOutput(uint32_t rate, uint32_t sampleType, uint32_t channels, uint32_t streamType) = 0;
    virtual BMResult DisableAudioOutput() = 0;
    // The number of sample frames taken comes back in *written, apart from the result code.
    virtual BMResult ScheduleAudioSamples(void* buffer, uint32_t frames, int64_t streamTime, int64_t scale,
                                          uint32_t* written) = 0;
    virtual BMResult BeginAudioPreroll() = 0;
    virtual BMResult GetBufferedAudioSampleFrameCount(uint32_t* count) = 0;
    virtual BMResult SetAudioCallback(IDeckLinkAudioOutputCallback* callback) = 0;
    virtual BMResult StartScheduledPlayback(int64_t startTime, int64_t scale, double speed) = 0;
    // The driver passes 0 for both times and null for actualStop, so an implementation has to
    // accept the null pointer.
    virtual BMResult StopScheduledPlayback(int64_t stopTime, int64_t* actualStop, int64_t scale) = 0;
    // Carries two answers: *running is worth reading only if the call returned BM_S_OK.
    virtual BMResult IsScheduledPlaybackRunning(bool* running) = 0;
    // The time comes back in units of the scale passed in. The driver passes the mode's own scale,
    // so dividing by the frame duration gives the slot number and the remainder gives the position
    // within the slot.
    virtual BMResult GetScheduledStreamTime(int64_t scale, int64_t* streamTime, double* speed) = 0;
};

class IDeckLinkStatus : public IBmUnknown {
public:
    virtual BMResult GetInt(uint32_t id, int64_t* value) = 0;
    // Copies up to *size bytes; *size becomes the bytes copied.
    virtual BMResult GetBytes(uint32_t id, void* buffer, uint32_t* size) = 0;
};

// Fixed properties of a card, read with the Attr codes; there are no setters, unlike in the
// configuration below.
class IDeckLinkAttributes : public IBmUnknown {
public:
    virtual BMResult GetFlag(uint32_t id, bool* value) = 0;
    virtual BMResult GetInt(uint32_t id, int64_t* value) = 0;
};

// A setter's BM_S_OK need not mean that the value took effect, so for PsF the driver reads the
// flag back and goes by that.
class IDeckLinkConfiguration : public IBmUnknown {
public:
    virtual BMResult SetFlag(uint32_t id, bool value) = 0;
    virtual BMResult GetFlag(uint32_t id, bool* value) = 0;
    virtual BMResult SetInt(uint32_t id, int64_t value) = 0;
    virtual BMResult GetInt(uint32_t id, int64_t* value) = 0;
};

class IDeckLinkNotificationCallback : public IBmUnknown {
public:
    virtual BMResult Notify(uint32_t topic, uint64_t param1, uint64_t param2) = 0;
};

// Unsubscribe takes the same topic and callback as Subscribe, so keep both for as long as the
// subscription lasts.
class IDeckLinkNotification : public IBmUnknown {
public:
    virtual BMResult Subscribe(uint32_t topic, IDeckLinkNotificationCallback* callback) = 0;
    virtual BMResult Unsubscribe(uint32_t topic, IDeckLinkNotificationCallback* callback) = 0;
};

class IDeckLink : public IBmUnknown {
public:
    // Copies the model name (UTF-8, cut to size); BM_E_FAIL when the card has none.
    virtual BMResult GetModelName(char* name, uint32_t size) = 0;
};

class IDeckLinkIterator : public IBmUnknown {
public:
    // BM_S_OK with a card (one reference for the caller), BM_S_FALSE after the last.
    virtual BMResult Next(IDeckLink** card) = 0;
};

class IDeckLinkAPIInformation : public IBmUnknown {
public:
    virtual BMResult GetInt(uint32_t id, int64_t* value) = 0;
};

class IDeckLinkDeviceNotificationCallback : public IBmUnknown {
public:
    virtual BMResult DeckLinkDeviceArrived(IDeckLink* card) = 0;
    virtual BMResult DeckLinkDeviceRemoved(IDeckLink* card) = 0;
};

// Uninstall takes no callback, so whoever installed one must not release it before that call.
class IDeckLinkDiscovery : public IBmUnknown {
public:
    virtual BMResult InstallDeviceNotifications(IDeckLinkDeviceNotificationCallback* callback) = 0;
    virtual BMResult UninstallDeviceNotifications() = 0;
};

// The reference count of an object handed across these interfaces, on either side: created with
// one reference, it goes with its last Release. It answers no further interface unless the class
// says otherwise.
template <class... Interfaces>
class BmRefCounted : public Interfaces... {
public:
    // Clears *out even though it fails, so that a caller who skips the result finds null and not
    // an old pointer. A class that overrides this to offer an interface must also add the
    // reference it hands out.
    BMResult QueryInterface(BMIid, void** out) override
    {
        if (out)
            *out = nullptr;
        return BM_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        // The count is taken once into left and not read again, because another thread may change
        // it or the object may be gone. With the atomic decrement exactly one thread sees 0 and
        // deletes.
        const uint32_t left = --refs_;
        // Requires an object made with new; one on the stack or inside another object must not
        // reach a count of 0.
        if (!left)
            delete this;
        return left;
    }

private:
    // Starts at 1 for the creator, who must not call AddRef for that first reference but does owe
    // its Release. It is atomic because the card's threads and the driver's can count at the same
    // time.
    std::atomic<uint32_t> refs_{1};
};

// The card library's entry points (C names, looked up when the library is loaded).
extern "C" {
// Function pointer types with C linkage, to match the unmangled names below. The object returned
// is counted like the others and needs a Release.
typedef IDeckLinkIterator* (*BmCreateIteratorFn)();
typedef IDeckLinkAPIInformation* (*BmCreateApiInformationFn)();
typedef IDeckLinkDiscovery* (*BmCreateDiscoveryFn)();
}
// These strings must match the exported names letter for letter. The lookup happens at run time,
// so a difference shows up when the library is loaded and not when the program is built.
#define BM_ENTRY_ITERATOR "BmCardCreateIterator"
#define BM_ENTRY_API_INFORMATION "BmCardCreateApiInformation"
#define BM_ENTRY_DISCOVERY "BmCardCreateDiscovery"
