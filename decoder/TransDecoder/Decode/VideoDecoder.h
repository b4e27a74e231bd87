// The codec host's decoder: one slice decoder per slot (all eight from the first Init), every
// frame checked against them, the decompressors set up again when the stream changes, the slices
// decoded in parallel on their threads and brought into the target picture.
// The decoder thread owns it; every public operation takes the decoder's mutex.
#pragma once
#include <memory>

#include "Common/MutexObj.h"
#include "Common/VideoFmt.h"
#include "Common/VideoMedia.h"
#include "Convert/ScaleFrame.h"
#include "TransDecoder/Decode/NoMetaOverlay.h"
#include "TransDecoder/Receive/RecvFrame.h"
#include "Transport/StreamTags.h"
#include "Video/SliceGroup.h"

struct ZoltLib;
class CDecSlice;

class CVideoDecoder : public CSliceGroup {
public:
    static constexpr int kSlots = 8;

    // Results of Init.
    enum { kInitDone = 0, kInitUnsupported = 253, kInitNoSlice = 255 };
    // Results of CheckVideoData (0: decode may go ahead).
    enum {
        kCheckTooManySlices = 2,
        kCheckDimensions = 3,
        kCheckSetupFailed = 4,
        kCheckOverLibrary = 5,
        kCheckVersion = 7,
        kCheckIncomplete = 9,
        kCheckPlanes = 10,
        kCheckNoData = 100,
    };

    // The library of a stream's codec version; ZoltGetLib unless a test gives its own.
    using LibLookup = const ZoltLib* (*)(unsigned short version);
    explicit CVideoDecoder(LibLookup lookup = nullptr);
    ~CVideoDecoder() override;

    // Chooses the library of the version and makes the slice decoders: 0, 253 or 255.
    int Init(unsigned version);
    // The decompressors back to their state before set-up; the worker count read again.
    void Reset();
    // Ends the slice threads and frees the slice decoders and pictures; the library stays chosen.
    void Free();
    int CheckLibConfig(const VideoAssembled* frame, unsigned version);
    int CheckVideoData(const VideoAssembled* frame, const SInfoTags& tags);
    // True when at least one slice produced a new picture (and when there is no data). With a
    // null target the internal export picture is the target.
    bool DecodeVideo(const VideoAssembled* frame, const VideoFmt& exportFmt, VideoMedia* target);
    // The current target (the internal picture after a decode without target), with the
    // no-metadata overlay applied once per decode; null when there is none.
    VideoMedia* ExportMedia();
    // A valid slice index marks that slice's picture dirty, any other value every active slice.
    void SetDirty(int slice);

    bool PreservePrevFrame();
    bool RestorePrevFrame();
    void FinalScaleBorders(VideoMedia* target);

    // What the last decode left.
    bool Produced();
    bool Dirty();
    bool CleanSeen();  // a decode ended with no dirty slice since the last Reset
    bool ScaleNeeded();
    // Status displays: the stream's geometry as decoded, and the format of one plane.
    VideoFmt StreamGeometry();
    VideoFmt ViewFormat();
    bool PlanesMode();
    int Workers();  // 0: the slice stages run without the worker pools

private:
    friend class CDecSlice;

    bool HasData(const VideoAssembled* frame) const;
    // The codec data of slice i, null when it is missing (or shorter than its size word says).
    static const uint8_t* SliceData(const VideoAssembled* frame, int i);
    void MarkAllDirty();
    void ResetState();
    int Refuse(int code);  // every active slice dirty, Reset, the code
    int SetUp(const VideoAssembled* frame, const SInfoTags& tags, const VideoFmt& stream, bool planes);
    // A copy of a member taken under the decoder's mutex.
    template <class T>
    T Locked(const T& member)
    {
        PosixLock lock(mx_);
        return member;
    }

    MutexObj mx_;
    const LibLookup lookup_;
    const ZoltLib* lib_ = nullptr;
    std::unique_ptr<CDecSlice> slot_[kSlots];
    bool initialised_ = false;      // the slice decoders exist
    bool initFailed_ = false;       // Init ended with 255: frames are refused until Reset or a new library
    bool decompInit_ = false;       // the decompressors were set up from a frame
    bool planesMode_ = false;       // the fields of an interlaced picture are coded as separate planes
    int lastCheck_ = -1;            // result of the last CheckVideoData
    bool produced_ = false, dirty_ = false, cleanSeen_ = false, scaleNeeded_ = false, exportDone_ = false;

    VideoFmt geometryFmt_;          // the stream's geometry
    VideoFmt combineFmt_;           // the geometry at the library's bit width
    VideoFmt viewFmt_;              // one plane as the decompressors produce it
    VideoDim slicePlane_;           // slice width, sum of the slice heights of one plane
    VideoDim inputSize_;            // the encoder's input size
    int workers_ = 0;

    VideoMedia* target_ = nullptr;
    VideoMedia exportPic_, preserved_, restored_;
    bool exportStale_ = false;      // a decode went to a given target: the internal picture lags
    CScaleFrame scaler_;
    CNoMetaOverlay noMeta_;
    bool noMetaLoaded_ = false;     // the pictures were looked for
    int lastDolby_ = 0;
};

extern CVideoDecoder Decoder;
