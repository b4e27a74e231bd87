/*
 * Holds the complete pictures of a media item, with their time codes and ancillary packets, and
 * regroups its views for stereo. Layout and ownership are handled apart: clearing a view drops its
 * layout but keeps its memory for reuse, and moving a view swaps blocks instead of copying
 * samples. Splitting turns one picture into two views of the same memory, and the view that
 * receives the second part keeps its own block untouched. A split must therefore be undone with
 * the same type before its parts are moved or allocated anew.
 */
#include "Common/VideoMedia.h"

#include <cstring>
#include <utility>

#include "Common/Log.h"
#include "Common/StrUtils.h"

// Supplies the packet records of all pictures; AddVideoAnc takes them out and RemVideoAncs puts
// them back.
CTailerPool<MediaVanc, int, true> VancPool;

// ---- VideoAnc, VideoTimeCode ----

void VideoAnc::InsertFrom(const VideoAnc* other)
{
    if (!other || other == this)
        return;
    line = other->line;
    did = other->did;
    sdid = other->sdid;
    count = other->count;
    flags = other->flags;
    // In 8-bit form the data is packed as bytes, so count is the number of bytes; otherwise each
    // entry takes a full element of data.
    if (other->Is8Bit())
        memcpy(data, other->data, count);
    else
        memcpy(data, other->data, count * sizeof data[0]);
}

void VideoTimeCode::SetTime(int h, int m, int s, int f)
{
    hours = uint8_t(h);
    minutes = uint8_t(m);
    seconds = uint8_t(s);
    frames = uint8_t(f);
    flags |= TC_VALID;
}

uint32_t VideoTimeCode::GetBD() const
{
    if (!IsValid())
        return NONE;
    // Puts each decimal digit in four bits, so 10:20:30:12 becomes 0x10203012.
    auto bcd = [](unsigned v) { return uint32_t((v / 10 % 10) << 4 | v % 10); };
    return bcd(hours) << 24 | bcd(minutes) << 16 | bcd(seconds) << 8 | bcd(frames);
}

// ---- VideoComplete ----

VideoComplete::~VideoComplete() { RemVideoAncs(); }

void VideoComplete::AddVideoAnc(const VideoAnc* packet)
{
    if (!packet)
        return;
    // When the pool has no record to give, the packet is dropped and the picture carries on
    // without it.
    MediaVanc* rec = VancPool.PoolTryAlloc();
    if (!rec)
        return;
    // The contents are copied, so the caller's packet need not outlive this call.
    rec->InsertFrom(packet);
    ancs_.push_back(rec);
}

void VideoComplete::RemVideoAncs()
{
    for (VideoAnc* a : ancs_)
        VancPool.PutLast(static_cast<MediaVanc*>(a));
    ancs_.clear();
}

bool VideoComplete::HasTC(int kind) const
{
    for (const VideoTimeCode& tc : timeCodes)
        if (tc.Kind() == kind)
            return true;
    return false;
}

VideoTimeCode VideoComplete::GetTimeCode(int kind) const
{
    for (const VideoTimeCode& tc : timeCodes)
        if (tc.Kind() == kind)
            return tc;
    return VideoTimeCode{};
}

uint32_t VideoComplete::GetTimeCode() const
{
    // Kind 0 is preferred over kind 2; the first kind present decides, even if its code is not
    // valid and the result is NONE.
    for (int kind : {0, 2})
        if (HasTC(kind))
            return GetTimeCode(kind).GetBD();
    return VideoTimeCode::NONE;
}

// The owned blocks survive, so the next allocation of a fitting size can reuse them.
void VideoComplete::ClearView()
{
    Fmt() = VideoFmt{};
    Field().ClearLayout();
    odd.ClearLayout();
    pack = VP_NULL;
    timeCodes.clear();
    RemVideoAncs();
}

namespace {

// Copies pointers, pitches and line counts, not the owned block.
void CopyLayout(VideoField& dst, const VideoField& src)
{
    void* owned = dst.owned;
    size_t size = dst.ownedSize;
    dst = src;
    dst.owned = owned;
    dst.ownedSize = size;
}

void SwapOwned(VideoField& a, VideoField& b)
{
    std::swap(a.owned, b.owned);
    std::swap(a.ownedSize, b.ownedSize);
}

}  // namespace

// Exchanges the owned blocks, so this view gets the memory its new planes point into and the other
// keeps a block for later use. Layouts must be copied before the other view is cleared. Clearing
// this view first returns its packets to the pool, so the other receives an empty list.
void VideoComplete::MoveFrom(VideoComplete& other)
{
    if (&other == this)
        return;
    ClearView();
    SwapOwned(Field(), other.Field());
    SwapOwned(odd, other.odd);
    Fmt() = other.Fmt();
    CopyLayout(Field(), other.Field());
    CopyLayout(odd, other.odd);
    pack = other.pack;
    timeCodes.swap(other.timeCodes);
    ancs_.swap(other.ancs_);
    other.ClearView();
}

// ---- VideoMedia ----

void VideoMedia::Clear()
{
    state = EMPTY;
    time = 0;
    for (VideoComplete& v : view)
        v.ClearView();
    hdr.Clear();
}

void VideoMedia::ClearAnc()
{
    for (VideoComplete& v : view) {
        v.timeCodes.clear();
        v.RemVideoAncs();
    }
}

// Frees before clearing, because Clear by itself leaves the blocks allocated.
void VideoMedia::MediaFree()
{
    for (VideoComplete& v : view) {
        v.Free();
        v.odd.Free();
    }
    Clear();
}

bool VideoMedia::MediaAlloc(const VideoFmt& fmt, VideoPack pack, bool clear)
{
    Clear();
    // Each view gets its own block; a count outside 1 to MAX_VIEWS is refused after the old
    // contents have been cleared.
    int views = fmt.viewsMinus1 + 1;
    if (views < 1 || views > MAX_VIEWS)
        return false;
    for (int i = views - 1; i >= 0; --i) {
        bool ok = pack == VP_PLAN ? view[i].AllocPlanarAligned(fmt, clear) : view[i].AllocPacked(fmt, pack);
        if (!ok) {
            // One failed view releases all of them, so a partly allocated set is not left behind.
            MediaFree();
            return false;
        }
    }
    return true;
}

const char* VideoMedia::TextReady() const
{
    switch (state) {
    case EMPTY:
        return "EMPTY";
    case DROP:
        return "DROP";
    case SKIP:
        return "SKIP";
    case READY:
        return "READY";
    case BANNER:
        return "BANNER";
    }
    return "INVALID";
}

// ---- stereo pairs ----
// A split leaves the picture as the first view of a pair and describes the rest of it in the
// next view; the next view keeps its own owned block. Sizes are split so that the two parts
// add up again exactly when the pair is put back together.

namespace {

bool CanSplit(const VideoComplete& v, int type)
{
    switch (type) {
    case 1: {
        // Separating changes only pointers and counts, so it can be tried on the copy while v
        // stays as it is.
        VideoPacked trial = v;  // plain copy of the layout: nothing is owned twice by trying
        trial.interlaced = true;
        if (trial.SeparateInterlaced())
            return true;
        LogPrint(5, LogTimer(), "CMED", "BADD");
        return false;
    }
    case 2:
        return !v.IsSeparated() && v.height >= 2 && v.lines >= v.height / 2;
    case 3:
        if (v.IsSeparated() || VideoPackIsBiplan(v.pack))
            return false;
        if (VideoPackIsPacked(v.pack)) {
            // The packing may not allow a cut at exactly half the width; the reached column must
            // be above 0, or the left part would be empty.
            int reached = 0;
            VideoPackPixlOffset(v.pack, v.width / 2, false, &reached);
            return reached > 0;
        }
        return VideoPackIsPlanar(v.pack) && v.width >= 2;
    }
    return false;
}

// Splits a (checked by CanSplit) into itself and b.
void SplitPair(VideoComplete& a, VideoComplete& b, int type)
{
    // Doubles the number of views in the field's minus-one form: 0 becomes 1 and 1 becomes 3.
    // ResetPair reverses it.
    int views = 2 * a.viewsMinus1 + 1;
    b.odd.ClearLayout();
    b.pack = a.pack;
    switch (type) {
    case 1: {
        int h = a.height;
        // SeparateInterlaced works only on an interlaced picture, so the flag is raised for the
        // call. Each field then counts as a progressive picture, and of 1081 lines the first gets
        // 541 and the second 540.
        a.interlaced = true;
        a.SeparateInterlaced();
        a.interlaced = false;
        a.height = (h + 1) / 2;
        b.Fmt() = a.Fmt();
        b.height = h / 2;
        CopyLayout(b.Field(), a.odd);
        a.odd.ClearLayout();
        break;
    }
    case 2: {
        int top = a.height / 2;
        b.Fmt() = a.Fmt();
        b.height = a.height - top;
        CopyLayout(b.Field(), a.Field());
        // Padding lines go to the lower part: height 1080 with 1088 lines splits into 540 and 548,
        // which add up to 1088 again. The line addresses are taken before a is shortened.
        b.lines = a.lines - top;
        b.Y = a.lineY(top);
        b.U = a.lineU(top);
        b.V = a.lineV(top);
        b.A = a.lineA(top);
        a.height = a.lines = top;
        a.interlaced = b.interlaced = false;
        break;
    }
    case 3: {
        int left = 0, offset = 0, offsetC = 0;
        if (VideoPackIsPacked(a.pack)) {
            offset = VideoPackPixlOffset(a.pack, a.width / 2, false, &left);
        } else {
            int sb = a.SampleBytes();
            left = a.width / 2;
            offset = left * sb;
            // Chroma has its own offset: for 1920 pixels of one byte, luma moves by 960 bytes and
            // chroma by 960 in 4:4:4 but 480 otherwise.
            offsetC = (a.sampling == SAMPLING_444 ? left : (a.width + 1) / 2 / 2) * sb;
        }
        b.Fmt() = a.Fmt();
        b.width = a.width - left;
        CopyLayout(b.Field(), a.Field());
        b.lineBytes = a.lineBytes - offset;
        b.Y = a.Y ? a.Y + offset : nullptr;
        b.A = a.A ? a.A + offset : nullptr;
        b.U = a.U ? a.U + offsetC : nullptr;
        b.V = a.V ? a.V + offsetC : nullptr;
        a.width = left;
        a.lineBytes = offset;
        break;
    }
    }
    a.viewsMinus1 = b.viewsMinus1 = views;
}

// Puts the pair split by SplitPair back into a; b is cleared.
bool ResetPair(VideoComplete& a, VideoComplete& b, int type, const bool* laced)
{
    bool ok = true;
    switch (type) {
    case 1:
        // The second view is handed back as the odd field, whose start one original line below the
        // first is what CombineInterlaced checks.
        CopyLayout(a.odd, b.Field());
        a.interlaced = true;
        ok = a.CombineInterlaced();
        if (ok)
            a.height += b.height;
        break;
    case 2:
        a.height += b.height;
        a.lines += b.lines;
        break;
    case 3:
        a.width += b.width;
        a.lineBytes += b.lineBytes;
        break;
    }
    a.viewsMinus1 = (a.viewsMinus1 + 1) / 2 - 1;
    if (laced)
        a.interlaced = *laced;
    // Drops the layout of b but keeps its block, which was not part of the pair.
    b.ClearView();
    return ok;
}

}  // namespace

bool VideoMedia::SplitStereo(int type, bool* laced)
{
    // Stored even if the split is refused; passing the same variable to ResetStereo restores the
    // flag that splitting cleared.
    if (laced)
        *laced = view[0].interlaced;
    if (type < 1 || type > 3)
        return false;
    switch (view[0].viewsMinus1) {
    case 0:
        if (!CanSplit(view[0], type))
            return false;
        SplitPair(view[0], view[1], type);
        return true;
    case 1:
        // Both views are tested before either is touched, so a refusal leaves the set unchanged.
        if (!CanSplit(view[0], type) || !CanSplit(view[1], type))
            return false;
        // The second picture moves out first, because splitting view 0 writes its other half into
        // view 1. The result is the parts of the first picture in views 0 and 1 and those of the
        // second in 2 and 3.
        view[2].MoveFrom(view[1]);
        SplitPair(view[2], view[3], type);
        SplitPair(view[0], view[1], type);
        return true;
    }
    return false;
}

bool VideoMedia::ResetStereo(int type, bool* laced)
{
    int v = view[0].viewsMinus1;
    if ((v != 1 && v != 3) || type < 1 || type > 3)
        return false;
    bool ok = ResetPair(view[0], view[1], type, laced);
    if (v == 3) {
        // The call stands left of the && so that the second pair is put back even if the first
        // failed. Moving view 2 to view 1 afterwards also returns each block to the view that held
        // it before the split.
        ok = ResetPair(view[2], view[3], type, laced) && ok;
        view[1].MoveFrom(view[2]);
    }
    return ok;
}

int PrintVideoHdr(char* dst, size_t size, const VideoHdrMeta& m)
{
    if (!dst || !size)
        return 0;
    return slprintf(dst, size, "%s %s MCLL:%.0f MFALL:%.0f DML:%.4f/%.0f  CP %.2f:%.2f/%.2f:%.2f/%.2f:%.2f WP %.2f:%.2f",
                    TextEOtf(m.eotf), TextEColorSpace(m.space), m.maxCLL, m.maxFALL, m.masterMin, m.masterMax,
                    m.redX, m.redY, m.greenX, m.greenY, m.blueX, m.blueY, m.whiteX, m.whiteY);
}
