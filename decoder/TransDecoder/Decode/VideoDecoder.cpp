// The decoder's life (library choice, slice decoders, reset, release) and the check of every
// frame against the decompressors, with their set-up when the stream changes.
#include "TransDecoder/Decode/VideoDecoder.h"

#include "Common/LeBytes.h"
#include "Common/LogLimiter.h"
#include "Common/Profile.h"
#include "Services/SmpTask.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Decode/DecSlice.h"
#include "Video/CodecLibs.h"
#include "Video/Interface/ZoltDecompress.h"
#include "Video/Interface/ZoltLib.h"

CVideoDecoder Decoder;

namespace {
constexpr int kMaxPlanes = 4;
// Also the value a slice type starts with before its header is read.
constexpr int kKeyFrame = 0;
}  // namespace

CVideoDecoder::CVideoDecoder(LibLookup lookup) : CSliceGroup(kSlots), lookup_(lookup ? lookup : ZoltGetLib) {}

CVideoDecoder::~CVideoDecoder() { Free(); }

// Asking again for the library in use only resets it. A different one releases everything first,
// because the slice decoders are built for one library.
int CVideoDecoder::Init(unsigned version)
{
    PosixLock lock(mx_);
    LOG_LIMITED(3, "VCOD", "%s request ver %u.%u", "Init", version / 1000, version % 1000);
    if (!noMetaLoaded_) {
        noMetaLoaded_ = true;
        noMeta_.Load();
    }
    // The lookup takes 16 bits; without the range test a larger version would be cut down by the
    // cast and could match a wrong library, as 65537 would become 1.
    const ZoltLib* wanted = version <= 0xFFFF ? lookup_(static_cast<unsigned short>(version)) : nullptr;
    if (lib_ && initialised_ && wanted == lib_) {
        Reset();
        return kInitDone;
    }
    if (lib_) {
        if (initialised_)
            LogPrint(3, LogTimer(), "VCOD", "Switch CoDec Lib");
        Free();
    }
    lib_ = wanted;
    if (!lib_) {
        LOG_LIMITED(5, "VCOD", "ZOLT CoDec with version v.%u.%u NOT SUPPORTED", version / 1000, version % 1000);
        return kInitUnsupported;
    }
    LogPrint(3, LogTimer(), "VCOD", "%s Lib v.%d.%d max %i slices", "Init", int(lib_->version / 1000),
             int(lib_->version % 1000), kSlots);
    // Set before the slices exist, because Free returns at once without it and the failure path
    // below relies on Free to take down the slices already made.
    initialised_ = true;
    for (int i = 0; i < kSlots; ++i) {
        if (slot_[i])
            continue;
        slot_[i] = std::make_unique<CDecSlice>(*this, i);
        if (!slot_[i]->Init(lib_)) {
            slot_[i].reset();
            LogPrint(5, LogTimer(), "VCOD", "Initialization error of %i slice, %s terminates", i, "Init");
            Free();
            // Has to follow Free, which clears it. While it is set, CheckLibConfig does not repeat
            // the failed start for every frame of the same version.
            initFailed_ = true;
            return kInitNoSlice;
        }
    }
    // No completion of a thread that ended before these were made counts for a frame.
    GroupReset();
    Reset();
    return kInitDone;
}

// Init calls this with mx_ already held, so the mutex has to stay recursive.
void CVideoDecoder::Reset()
{
    PosixLock lock(mx_);
    LogPrint(3, LogTimer(), "VCOD", "Reset Decoder");
    ResetState();
    LogPrint(3, LogTimer(), "VCOD", "%s Done", "Reset");
}

// Expects mx_ to be held. The zero slice count is what makes the next frame go through SetUp, as
// any announced count then differs; with decompInit_ false that set-up keeps no old picture.
void CVideoDecoder::ResetState()
{
    decompInit_ = false;
    cleanSeen_ = false;
    initFailed_ = false;  // the next frame may try the slice decoders again
    lastCheck_ = -1;
    active_ = 0;
    viewFmt_ = VideoFmt{};
    viewFmt_.bits = int32_t(ZoltMaxBitwide());
    combineFmt_ = viewFmt_;
    for (auto& s : slot_) {
        if (!s)
            continue;
        s->dec->Reset();
        s->hasOutput = false;
        s->picture = VideoSlice{};
    }
    workers_ = DefSection->GetInt("EnableMultipleCPU", 1) ? int(SMP_GetNum()) : 0;
}

void CVideoDecoder::Free()
{
    PosixLock lock(mx_);
    if (!initialised_)
        return;
    LogPrint(3, LogTimer(), "VCOD", "%s", "Free");
    // Stopping, terminating and destroying are separate rounds over all slices. SetSlice links
    // each decompressor to its neighbours, so none is destroyed until every slice has been stopped
    // and terminated.
    for (auto& s : slot_)
        if (s)
            s->Stop();
    for (auto& s : slot_)
        if (s)
            s->Terminate();
    for (auto& s : slot_)
        s.reset();
    GroupReset();
    restored_.MediaFree();
    preserved_.MediaFree();
    exportPic_.MediaFree();
    // May point at exportPic_, whose planes were just released.
    target_ = nullptr;
    initialised_ = false;
    initFailed_ = false;
    decompInit_ = false;
    lastCheck_ = -1;
}

// Null stands for a missing, empty or truncated slice alike. The first four bytes hold the length
// of what follows: a word of 96 needs at least 100 bytes, and more are accepted. The sum is made
// in 64 bits so that a huge length cannot wrap round to a small one.
const uint8_t* CVideoDecoder::SliceData(const VideoAssembled* frame, int i)
{
    if (i < 0 || i >= VideoAssembled::kMaxSlices || !frame->slice[i] || frame->sliceSize[i] == 0)
        return nullptr;
    // a buffer shorter than its size word announces is never handed to a decompressor
    if (frame->sliceSize[i] < 4 || uint64_t(RdLe32(frame->slice[i])) + 4 > frame->sliceSize[i]) {
        LOG_LIMITED(4, "VCOD", "Slice %d of TS:%u holds %u bytes, fewer than it announces", i, uint32_t(frame->stamp),
                    unsigned(frame->sliceSize[i]));
        return nullptr;
    }
    return frame->slice[i];
}

// Weaker than SliceData: one non-empty buffer is enough, even if its length word does not fit. A
// true result also implies at least one announced slice, which the divisions in SetUp depend on.
bool CVideoDecoder::HasData(const VideoAssembled* frame) const
{
    if (!frame)
        return false;
    for (int i = 0; i < frame->sliceCount && i < VideoAssembled::kMaxSlices; ++i)
        if (frame->slice[i] && frame->sliceSize[i] != 0)
            return true;
    return false;
}

void CVideoDecoder::MarkAllDirty()
{
    for (int i = 0; i < active_; ++i)
        if (slot_[i])
            slot_[i]->dec->SetDirty(true);
    dirty_ = true;
}

int CVideoDecoder::Refuse(int code)
{
    // Must come before the reset, which sets active_ to 0 and would leave no slice to mark.
    MarkAllDirty();
    ResetState();  // quietly: a stream can be refused frame after frame
    return code;
}

void CVideoDecoder::SetDirty(int slice)
{
    PosixLock lock(mx_);
    // An index outside the slots, such as -1, marks all active slices instead of one.
    if (slice >= 0 && slice < kSlots && slot_[slice])
        slot_[slice]->dec->SetDirty(true);
    else
        MarkAllDirty();
    dirty_ = true;
}

int CVideoDecoder::CheckLibConfig(const VideoAssembled* frame, unsigned version)
{
    PosixLock lock(mx_);
    // Thousands are the generation, the rest the minor number: 2005 is generation 2, minor 5,
    // while 999 and below have no generation.
    if (version <= 999) {
        LOG_LIMITED(5, "VCOD", "Error: unspecified ZOLT version #%d", int(version));
        return kCheckVersion;
    }
    const unsigned generation = version / 1000;
    // Two versions served by the same library cause no new Init. A version that maps to another
    // library does, and so does a decoder that was released, unless its last start failed.
    if (!lib_ || lib_->generation != generation || version > 0xFFFF ||
        lookup_(static_cast<unsigned short>(version)) != lib_ || (!initialised_ && !initFailed_))
        Init(version);
    if (!lib_ || lib_->generation != generation) {
        LOG_LIMITED(5, "VCOD", "Error: incompatible ZOLT version v.%d", int(version));
        return kCheckVersion;
    }
    if (!initialised_) {
        // the slice decoders could not be made: nothing to decode with until a reset
        LOG_LIMITED(5, "VCOD", "Error: no slice decoders (initialisation failed), frame refused");
        return kCheckSetupFailed;
    }
    if (frame->sliceCount >= 9) {
        LOG_LIMITED(5, "VCOD", "Error: incompatible NumSlices %hd > MaxSlices %d", short(frame->sliceCount), kSlots);
        return kCheckTooManySlices;
    }
    for (int i = 0; i < frame->sliceCount; ++i) {
        const uint8_t* data = SliceData(frame, i);
        // Missing slices are passed over here; CheckVideoData deals with them.
        if (data && slot_[i] && !slot_[i]->dec->IsDataSupported(data)) {
            LOG_LIMITED(5, "VCOD", "Error frame has incompatible Dimentions");
            return kCheckDimensions;
        }
    }
    return 0;
}

// Gives the verdict that DecodeVideo relies on: only 0 lets the frame through, and DecodeVideo
// uses it up by putting -1 back, so each frame needs a check of its own. The caller's order is
// therefore check, then decode.
int CVideoDecoder::CheckVideoData(const VideoAssembled* frame, const SInfoTags& tags)
{
    VideoFmt stream;
    {
        PosixLock params(ParamsMux);
        // Copied and released before mx_ is taken, so this method does not hold the two locks
        // together.
        stream = StreamFmt;
    }
    PosixLock lock(mx_);
    lastCheck_ = -1;
    if (!HasData(frame)) {
        LOG_LIMITED(5, "VCOD", "Error: No Data");
        return lastCheck_ = kCheckNoData;
    }
    if (int r = CheckLibConfig(frame, unsigned(tags.version))) {
        MarkAllDirty();
        return lastCheck_ = r;
    }
    const int announced = frame->sliceCount;
    if (uint32_t(announced) > lib_->maxSlices) {
        LOG_LIMITED(5, "VCOD", "Error: Input count of slices %u > Codec limit %u", unsigned(announced),
                    unsigned(lib_->maxSlices));
        return lastCheck_ = kCheckOverLibrary;
    }
    const uint8_t* data[kSlots];
    int received = 0;
    // Stores each slice pointer and counts the usable ones in one step.
    for (int i = 0; i < announced; ++i)
        received += (data[i] = SliceData(frame, i)) != nullptr;
    const bool complete = received == announced;
    if (!complete) {
        LOG_LIMITED(4, "VCOD", "Incomplete frame received (%i of %i) TS:%u", received, announced,
                    uint32_t(frame->stamp));
        for (int i = 0; i < announced; ++i)
            if (!data[i])
                SetDirty(i);
    }
    bool setUp = active_ != announced;
    for (int i = 0; i < announced && !setUp; ++i) {
        // A missing slice has no say; the slices that did arrive decide whether the present set-up
        // still fits.
        if (data[i] && !slot_[i]->dec->IsDataCompatible(data[i], frame->sampling)) {
            LOG_LIMITED(4, "VCOD", "Stream parameters changed, re-init required");
            setUp = true;
        }
    }
    const bool planes = stream.interlaced && (tags.codecFlags & 0xFF & 1);
    // An incomplete frame also passes here when the set-up fits: its missing slices are already
    // marked dirty and the others still decode.
    if (planes == planesMode_ && !setUp)
        return lastCheck_ = 0;
    // SetUp reads the header of every slice, so it has to wait for a frame that has them all. The
    // old set-up stays as it is until then.
    if (!complete) {
        MarkAllDirty();
        LOG_LIMITED(4, "VCOD", "Can't initialize by incomplete frame");
        return lastCheck_ = kCheckIncomplete;
    }
    return lastCheck_ = SetUp(frame, tags, stream, planes);
}

// Needs mx_ held and a complete frame. The order matters: refusals by format, saving the old
// picture, setting up the slices, new geometry, linking the slices, and last the old picture put
// back.
int CVideoDecoder::SetUp(const VideoAssembled* frame, const SInfoTags& tags, const VideoFmt& stream, bool planes)
{
    const int announced = frame->sliceCount;
    // What the stream's format alone rules out is refused before any slice is set up.
    const int64_t views = int64_t(stream.viewsMinus1) + 1;
    // Two views with separate fields make 4 planes, the most that is accepted; 8 slices then give
    // 2 to each plane.
    const int64_t planeCount = planes ? 2 * views : views;  // the fields of every view as planes of their own
    if (stream.height <= 0 || views <= 0 || announced % views != 0) {
        LOG_LIMITED(5, "VCOD", "Error: no picture of %d lines from %d slices in %lld views", stream.height, announced,
                    (long long)views);
        return Refuse(kCheckDimensions);
    }
    if (planeCount > kMaxPlanes) {
        LOG_LIMITED(5, "VCOD", "Unsupported count of stream planes: %i", int(planeCount));
        return Refuse(kCheckPlanes);
    }
    if (announced % planeCount != 0) {
        LOG_LIMITED(5, "VCOD", "Error: %d slices cannot be shared by %d planes", announced, int(planeCount));
        return Refuse(kCheckDimensions);
    }

    const bool wasInit = decompInit_;
    bool keepPicture = false;
    if (wasInit && viewFmt_.width > 0 && viewFmt_.height > 0) {
        // One slice that is not a key frame is enough to need the old picture; with key frames
        // only, nothing predicts from it.
        bool inter = false;
        for (int i = 0; i < announced; ++i) {
            int type = kKeyFrame;
            lib_->CodecReadHeader(frame->slice[i], &type, nullptr, nullptr, nullptr);
            inter |= type != kKeyFrame;
        }
        // Works from the old slices, active_ and viewFmt_, so it has to run before AutoInit and
        // before those members are overwritten below.
        if (inter)
            keepPicture = PreservePrevFrame();
    }
    // Every slice is set up here, before any slice thread runs: neighbours read each other's
    // pictures while they decode.
    for (int i = 0; i < announced; ++i) {
        // A failure part of the way through resets all slices, so no mix of old and new set-ups
        // remains.
        if (slot_[i]->dec->AutoInit(frame->slice[i], frame->sampling, stream.encoding, wasInit) != 0) {
            LOG_LIMITED(5, "VCOD", "AutoInit Fails!!!");
            return Refuse(kCheckSetupFailed);
        }
    }

    // Geometry: the picture height is the stream's, halved or doubled to fit the slices of a view.
    int sliceLines = 0;
    // Only the slices of the first view are summed; with separate fields that covers both of its
    // fields.
    for (int i = 0; i < announced / views; ++i)
        sliceLines += slot_[i]->dec->Dim().height;
    // Needed for the loops below: with 0 slice lines the height would be halved down to 0 and the
    // doubling loop would never end.
    if (sliceLines <= 0) {
        LOG_LIMITED(5, "VCOD", "Error: no picture of %d lines from slices of %d lines", stream.height, sliceLines);
        return Refuse(kCheckDimensions);
    }
    // A 1080-line stream with 1088 slice lines stays at 1080, with 544 it is halved to 540, and a
    // 540-line stream with 1088 is doubled to 1080.
    int lines = stream.height;
    while (lines > sliceLines)
        lines /= 2;
    while (2 * lines <= sliceLines)
        lines *= 2;
    // A picture of no more than half the stream's height cannot hold both fields, so it counts as
    // progressive unless the fields are planes of their own.
    const bool interlaced = (planes || 2 * lines > stream.height) && stream.interlaced;

    geometryFmt_ = stream;
    geometryFmt_.width = slot_[0]->dec->Dim().width;
    geometryFmt_.height = lines;
    geometryFmt_.sampling = frame->sampling;
    geometryFmt_.interlaced = interlaced;
    combineFmt_ = geometryFmt_;
    // The combined picture uses the codec's full bit depth, while geometryFmt_ keeps the stream's.
    combineFmt_.bits = int32_t(ZoltMaxBitwide());

    bool planeInterlaced = interlaced;
    // Each plane now holds one field, so 1088 slice lines and 1080 picture lines become 544 and
    // 540, and the plane itself is not interlaced.
    if (planes) {
        sliceLines /= 2;
        lines /= 2;
        planeInterlaced = false;
    }
    slicePlane_ = VideoDim{geometryFmt_.width, sliceLines};
    viewFmt_ = combineFmt_;
    viewFmt_.height = lines;
    viewFmt_.interlaced = planeInterlaced;
    viewFmt_.viewsMinus1 = int(planeCount) - 1;
    inputSize_ = VideoDim{tags.inputFmt.width, tags.inputFmt.height};
    planesMode_ = planes;
    // Raised only after the last point of refusal; DecodeVideo drops frames whose slice count
    // differs from it.
    active_ = announced;
    // Whole division: 8 workers for 4 slices give 2 each, fewer workers than slices give 0.
    const int cpusPerSlice = workers_ / announced;
    const int perPlane = announced / int(planeCount);

    char combine[128];
    PrintVideoFmtBase(combine, sizeof combine, combineFmt_);
    LOG_LIMITED(6, "VCOD", "%s Decompressor for %s...%s...Slices=%d ImgConvert-%s", wasInit ? "Switch" : "Init",
                combine, TextESampling(frame->sampling), announced, keepPicture ? "ON" : "off");
    char view[128];
    PrintVideoFmtBase(view, sizeof view, viewFmt_);
    LOG_LIMITED(6, "VCOD", "Represented as %s Planes=%ix%ux%u SlicesPerPlane=%i MultipleCPU=%i CPUPerSlice=%i", view,
                int(planeCount), unsigned(slicePlane_.width), unsigned(slicePlane_.height), perPlane, workers_,
                cpusPerSlice);

    // Slots run plane by plane: with 2 slices per plane, plane 1 takes slots 2 and 3. The first
    // and last slice of a plane get null neighbours, so no link crosses into another plane, and
    // top adds up the heights of the slices above.
    for (int p = 0; p < int(planeCount); ++p) {
        int top = 0;
        for (int j = 0; j < perPlane; ++j) {
            const int i = p * perPlane + j;
            ZoltDecompress* d = slot_[i]->dec;
            d->SetSMP(workers_ != 0, cpusPerSlice);
            d->SetSlice(j, top, p, j > 0 ? slot_[i - 1]->dec : nullptr, j + 1 < perPlane ? slot_[i + 1]->dec : nullptr);
            top += d->Dim().height;
        }
    }
    // Uses the new viewFmt_ and active_ and writes into the new slices, so it comes last. Its
    // result is not tested: the set-up stands even if the old picture could not be brought over.
    if (keepPicture)
        RestorePrevFrame();
    decompInit_ = true;
    return 0;
}

// These getters return copies, so a format a caller holds does not change with a later set-up.
bool CVideoDecoder::Produced() { return Locked(produced_); }
bool CVideoDecoder::Dirty() { return Locked(dirty_); }
bool CVideoDecoder::CleanSeen() { return Locked(cleanSeen_); }
bool CVideoDecoder::ScaleNeeded() { return Locked(scaleNeeded_); }
VideoFmt CVideoDecoder::StreamGeometry() { return Locked(geometryFmt_); }
VideoFmt CVideoDecoder::ViewFormat() { return Locked(viewFmt_); }
bool CVideoDecoder::PlanesMode() { return Locked(planesMode_); }
int CVideoDecoder::Workers() { return Locked(workers_); }
