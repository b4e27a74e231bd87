/*
 * Builds, describes and cuts up the memory of pictures. A size check and PlanarSize or the
 * packing's line size lead to VideoField::Alloc, which keeps or replaces one page-rounded block;
 * LayPlanes, SetPacked or SetBiplan then point the planes into it. The pointers, pitches and line
 * counts are views of that block, so separating fields or cutting slices changes only this layout
 * and moves no samples. The format has to be in place before planes are laid out or filled, since
 * sample size, chroma size and black level are read from it.
 */
#include "Common/VideoFrame.h"

#include <algorithm>
#include <cstring>

#include "Common/Log.h"
#include "Common/SysMemory.h"

namespace {

constexpr size_t Align16(size_t n) { return (n + 15) & ~size_t(15); }
constexpr size_t Align32(size_t n) { return (n + 31) & ~size_t(31); }

// Works for a page size that is not a power of two as well; with 4096-byte pages 5000 becomes 8192
// and 8192 stays.
size_t PageRound(size_t n)
{
    size_t page = MemPageSize();
    return (n + page - 1) / page * page;
}

// Clamped so that depths under 8 bits shift by 0 and depths over 16 bits by 8, which keeps the
// levels derived from it within 16 bits.
int BitShift(int bits) { return std::clamp(bits - 8, 0, 8); }

bool Is444(const VideoFmt& f) { return f.sampling == SAMPLING_444; }
bool Is420(const VideoFmt& f) { return f.sampling == SAMPLING_420; }

// Chroma samples of a line: rounded up, so that the last pixel of an odd width has its own.
int64_t ChromaWidth(const VideoFmt& f, int64_t width) { return Is444(f) ? width : (width + 1) / 2; }
int64_t ChromaLines(const VideoFmt& f, int64_t lines) { return Is420(f) ? (lines + 1) / 2 : lines; }

// Chroma pitch that goes with a luma pitch of the same picture.
int ChromaPitch(const VideoFmt& f, int pitch, int sampleBytes)
{
    // Halving is done in samples, not bytes, so a two-byte sample is not cut in half: a pitch of
    // 3842 bytes is 1921 samples, giving 961 chroma samples and a pitch of 1922.
    return Is444(f) ? pitch : (pitch / sampleBytes + 1) / 2 * sampleBytes;
}

// Larger sizes than any picture the decoder handles would overflow the 32-bit pitches.
constexpr int kMaxDim = 65536;

bool CheckDim(const VideoFmt& f, const char* who)
{
    if (f.width > 0 && f.height > 0 && f.width <= kMaxDim && f.height <= kMaxDim)
        return true;
    LogPrint(5, LogTimer(), "VFRM", "ACHTUNG %s Alloc Dim %s requested", who, f.Dim().TextDim());
    return false;
}

void FillPlane(uint8_t* plane, int pitch, int64_t lines, int value, bool wide)
{
    if (!plane || pitch <= 0 || lines <= 0)
        return;
    // The whole pitch is filled, padding at the line ends included, which allows one fill for the
    // plane instead of one per line.
    size_t bytes = size_t(pitch) * size_t(lines);
    if (wide)
        std::fill_n(reinterpret_cast<uint16_t*>(plane), bytes / 2, uint16_t(value));
    else
        memset(plane, value & 0xFF, bytes);
}

// Copies line by line because the two pitches may differ; bytes is the picture data of a line and
// must not exceed either pitch.
void CopyLines(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int64_t lines, size_t bytes)
{
    if (!dst || !src)
        return;
    for (int64_t i = 0; i < lines; ++i)
        memcpy(dst + i * dstPitch, src + i * srcPitch, bytes);
}

// The format a packed or two-plane picture ends up with: sampling and encoding from the packing,
// bits no more than the packing holds.
VideoFmt PackedFormat(const VideoFmt& fmt, VideoPack pack)
{
    VideoFmt f = fmt;
    int packBits = VideoPackBitwide(pack);
    f.sampling = VideoPackSampling(pack);
    f.encoding = VideoPackEncoding(pack);
    // A depth of 0 takes the depth of the packing; otherwise the smaller one wins, so 12 bits in a
    // 10-bit packing become 10.
    f.bits = fmt.bits ? std::min(fmt.bits, packBits) : packBits;
    return f;
}

}  // namespace

// Any range other than full, the unknown one included, gets the raised black: 10 bits shift by 2,
// so black is 64 and neutral chroma 512.
int VideoBlackLevel(int bits, int range) { return range == RANGE_FULL ? 0 : 16 << BitShift(bits); }
int VideoChromaZero(int bits) { return 128 << BitShift(bits); }

// ---- VideoField ----

bool VideoField::Alloc(size_t size)
{
    // A block that is already large enough is kept with its old contents, so repeated allocations
    // of one size cost nothing and callers that need a black picture must ask for clearing.
    if (owned && ownedSize >= size)
        return true;
    // The old block goes before the new one is requested; if the request then fails, the set owns
    // nothing and its pointers into the old block are null.
    Free();
    // A request for 0 bytes still yields one page.
    size_t rounded = PageRound(size ? size : 1);
    void* p = AlignedAlloc(rounded, MemPageSize());
    if (!p)
        return false;
    owned = p;
    ownedSize = rounded;
    return true;
}

void VideoField::Free()
{
    if (!owned)
        return;
    const uint8_t* lo = static_cast<const uint8_t*>(owned);
    const uint8_t* hi = lo + ownedSize;
    // Planes that lie outside the owned block belong to other memory and keep their pointers;
    // pitches and line counts are left as they were.
    for (uint8_t** plane : {&Y, &U, &V, &A})
        if (*plane >= lo && *plane < hi)
            *plane = nullptr;
    AlignedFree(owned);
    owned = nullptr;
    ownedSize = 0;
}

void VideoField::ClearLayout()
{
    lineBytes = pitch = lines = pitchC = 0;
    Y = U = V = A = nullptr;
}

// ---- VideoFrame ----

size_t VideoFrame::PlanarSize(const VideoFmt& f)
{
    if (f.width <= 0 || f.height <= 0)
        return 0;
    size_t sb = f.IsWide() ? 2 : 1;
    size_t luma = size_t(f.width) * size_t(f.height) * sb;
    size_t chroma = size_t(ChromaWidth(f, f.width) * ChromaLines(f, f.height)) * sb;
    // Has to match what LayPlanes consumes: each plane is rounded to 16 there, and two chroma
    // planes rounded to 16 take the same space as both together rounded to 32. The last 16 bytes
    // make up for moving the start of the buffer to a 16-byte boundary.
    size_t total = Align16(luma) + (f.alpha ? Align16(luma) : 0) + Align32(2 * chroma) + 16;
    return PageRound(total);
}

// Places Y, U, V and alpha one after another, each on a 16-byte boundary. Nothing in the record
// changes until every plane has been found to fit, so a failed call leaves the layout and the
// owned block alone.
bool VideoFrame::LayPlanes(void* buffer, size_t size, int pitchY, int pitchC_, int planeLines, bool clear)
{
    if (!buffer || pitchY <= 0 || pitchC_ <= 0 || planeLines <= 0 || width <= 0 || width > kMaxDim)
        return false;
    uint8_t* start = static_cast<uint8_t*>(buffer);
    uint8_t* end = start + size;
    uint8_t* at = reinterpret_cast<uint8_t*>(Align16(reinterpret_cast<uintptr_t>(start)));
    size_t sizeY = Align16(size_t(pitchY) * size_t(planeLines));
    size_t sizeC = Align16(size_t(pitchC_) * size_t(ChromaLines(*this, planeLines)));
    uint8_t* planes[4] = {};
    const size_t sizes[4] = {sizeY, sizeC, sizeC, alpha ? sizeY : 0};
    for (int i = 0; i < 4; ++i) {
        // A picture without alpha has size 0 here and keeps a null A plane.
        if (!sizes[i])
            continue;
        // Aligning the start can carry it past the end of a tiny buffer, so that is tested before
        // the difference is taken as an unsigned size.
        if (at > end || size_t(end - at) < sizes[i])
            return false;
        planes[i] = at;
        at += sizes[i];
    }
    // Taking over a different buffer releases the one held so far. The new one is later released
    // through AlignedFree, so it must come from the matching allocator; passing the owned block
    // again only lays it out anew.
    if (buffer != owned) {
        Free();
        owned = buffer;
        ownedSize = size;
    }
    lineBytes = width * SampleBytes();
    pitch = pitchY;
    pitchC = pitchC_;
    lines = planeLines;
    Y = planes[0];
    U = planes[1];
    V = planes[2];
    A = planes[3];
    if (clear)
        ClearBlack();
    return true;
}

bool VideoFrame::SetField(void* buffer, size_t size, bool clear)
{
    if (width <= 0 || width > kMaxDim)
        return false;
    int p = width * SampleBytes();
    return LayPlanes(buffer, size, p, ChromaPitch(*this, p, SampleBytes()), height, clear);
}

bool VideoFrame::Realloc(const VideoFmt& fmt, bool clear)
{
    if (!CheckDim(fmt, "Realloc"))
        return false;
    // The block is secured before the format is replaced, so after a failure the frame still
    // carries its former format, although its former block may already be gone.
    if (!Alloc(PlanarSize(fmt)))
        return false;
    Fmt() = fmt;
    return SetField(owned, ownedSize, clear);
}

bool VideoFrame::Realloc(bool clear) { return Realloc(Fmt(), clear); }

void VideoFrame::ClearBlack()
{
    bool wide = IsWide();
    int black = VideoBlackLevel(bits, range);
    // RGB keeps G, B and R in the three planes, so all of them take the black level; the neutral
    // middle value is for colour differences only.
    int chroma = encoding == ENCODING_RGB ? black : VideoChromaZero(bits);
    int64_t chromaLines = ChromaLines(*this, lines);
    FillPlane(Y, pitch, lines, black, wide);
    FillPlane(U, pitchC, chromaLines, chroma, wide);
    FillPlane(V, pitchC, chromaLines, chroma, wide);
    // Alpha gets the luma black level, which is 0 only for full range.
    FillPlane(A, pitch, lines, black, wide);
}

// The source set carries no format, so its sampling and bytes per sample must be those of this
// frame. Planes missing on either side are skipped.
void VideoFrame::InsertSlice(const VideoField& src, VideoDim size, VideoDim position)
{
    // Clip the source rectangle to the frame on every side.
    int64_t x = position.width, y = position.height, w = size.width, h = size.height, sx = 0, sy = 0;
    // A negative position skips the part of the source left of or above the frame: x = -10 with
    // width 100 gives source column 10, frame column 0 and width 90. The 64-bit values keep the
    // negation and the sums from overflowing.
    if (x < 0) {
        sx = -x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        sy = -y;
        h += y;
        y = 0;
    }
    w = std::min<int64_t>(w, width - x);
    h = std::min<int64_t>(h, height - y);
    if (w <= 0 || h <= 0)
        return;
    int sb = SampleBytes();
    auto at = [sb](auto* plane, int p, int64_t line, int64_t col) { return plane + line * p + col * sb; };
    if (Y && src.Y)
        CopyLines(at(Y, pitch, y, x), pitch, at(src.Y, src.pitch, sy, sx), src.pitch, h, size_t(w * sb));
    if (alpha && A && src.A)
        CopyLines(at(A, pitch, y, x), pitch, at(src.A, src.pitch, sy, sx), src.pitch, h, size_t(w * sb));

    // Chroma: the same rectangle in chroma samples, clipped to both pictures' chroma planes.
    int64_t cx = Is444(*this) ? x : x / 2, csx = Is444(*this) ? sx : sx / 2;
    int64_t cy = Is420(*this) ? y / 2 : y, csy = Is420(*this) ? sy / 2 : sy;
    // Widths round up while positions round down, so an odd rectangle could reach one chroma
    // sample too far; the limits of both planes cut it back.
    int64_t cw = std::min({ChromaWidth(*this, w), ChromaWidth(*this, width) - cx, ChromaWidth(*this, size.width) - csx});
    int64_t ch = std::min({ChromaLines(*this, h), ChromaLines(*this, height) - cy, ChromaLines(*this, size.height) - csy});
    if (cw <= 0 || ch <= 0)
        return;
    for (auto plane : {&VideoField::U, &VideoField::V})
        if (this->*plane && src.*plane)
            CopyLines(at(this->*plane, pitchC, cy, cx), pitchC, at(src.*plane, src.pitchC, csy, csx), src.pitchC,
                      ch, size_t(cw * sb));
}

// ---- VideoPacked ----

bool VideoPacked::SetPlanar(const VideoFmt& fmt, void* buffer, size_t size, int pitchY, bool clear)
{
    Fmt() = fmt;
    pack = VP_PLAN;
    odd.ClearLayout();
    int sb = SampleBytes();
    // Two-byte samples need an even pitch, otherwise every second line would start in the middle
    // of a sample.
    if (sb == 2)
        pitchY = (pitchY + 1) & ~1;
    return LayPlanes(buffer, size, pitchY, ChromaPitch(fmt, pitchY, sb), height, clear);
}

bool VideoPacked::AllocPlanar(const VideoFmt& fmt, bool clear)
{
    if (!CheckDim(fmt, "AllocPlanar") || !Alloc(PlanarSize(fmt)))
        return false;
    return SetPlanar(fmt, owned, ownedSize, fmt.width * (fmt.IsWide() ? 2 : 1), clear);
}

bool VideoPacked::AllocPlanarAligned(const VideoFmt& fmt, bool clear)
{
    // Checked before rounding up, because adding 15 to a size near the integer limit would
    // overflow.
    if (!CheckDim(fmt, "AllocPlanarAligned"))
        return false;
    return AllocPlanarAligned(fmt, VideoDim{(fmt.width + 15) & ~15, (fmt.height + 15) & ~15}, clear);  // checked above
}

bool VideoPacked::AllocPlanarAligned(const VideoFmt& fmt, VideoDim padded, bool clear)
{
    VideoFmt big = fmt;
    big.width = padded.width;
    big.height = padded.height;
    if (!CheckDim(big, "AllocPlanarAligned") || !CheckDim(fmt, "AllocPlanarAligned"))
        return false;
    // The planes must at least hold the picture.
    big.width = std::max(big.width, fmt.width);
    big.height = std::max(big.height, fmt.height);
    // The block and planes are made for the padded size first, and the real size is put back
    // afterwards. For 1920x1080 padded to 1088 lines, height ends as 1080 while lines stays 1088
    // and the pitch stays that of the padded width.
    if (!Alloc(PlanarSize(big)))
        return false;
    if (!SetPlanar(big, owned, ownedSize, big.width * (big.IsWide() ? 2 : 1), clear))
        return false;
    width = fmt.width;
    height = fmt.height;
    lineBytes = width * SampleBytes();
    return true;
}

bool VideoPacked::AllocPacked(const VideoFmt& fmt, VideoPack packing)
{
    if (!CheckDim(fmt, "AllocPacked"))
        return false;
    // Sizes follow the layout SetPacked and SetBiplan will give the picture.
    VideoFmt f = PackedFormat(fmt, packing);
    size_t size = 0;
    int line = 0;
    if (VideoPackIsPacked(packing)) {
        line = VideoPackLineBytes(packing, f.width);
        size = size_t(line) * size_t(f.height);
    } else if (VideoPackIsBiplan(packing)) {
        int64_t luma = int64_t(f.width) * (f.IsWide() ? 2 : 1);
        line = luma > INT32_MAX / 2 ? 0 : int(luma);
        // For 4:2:0 at 1920x1080 and one byte a sample this is 1920 * 540; in 4:4:4 a line of
        // interleaved chroma takes twice the luma line.
        size_t chroma = size_t(line) * (Is444(f) ? 2 : 1) * size_t(ChromaLines(f, f.height));
        size = size_t(line) * size_t(f.height) + chroma;
    } else {
        LogPrint(5, LogTimer(), "VFRM", "ACHTUNG %s Alloc unsupported pack %s requested", "AllocPacked",
                 TextVideoPack(packing));
        return false;
    }
    if (line <= 0 || !Alloc(PageRound(size)))
        return false;
    // The original format is passed on, since both setters derive the packed format themselves and
    // so reach the same sizes. Handing owned back as the owner keeps the block just allocated.
    if (VideoPackIsPacked(packing))
        SetPacked(fmt, packing, owned, line, line, owned, ownedSize);
    else
        SetBiplan(fmt, packing, owned, line, line, 0, owned, ownedSize);
    return true;
}

void VideoPacked::SetPacked(const VideoFmt& fmt, VideoPack packing, void* data, int pitchY, int bytes, void* owner,
                            size_t ownerSize)
{
    // ClearLayout leaves the owner fields alone; they are overwritten at the end with what the
    // caller gave, and nothing is freed here.
    Field().ClearLayout();
    odd.ClearLayout();
    Fmt() = PackedFormat(fmt, packing);
    pack = packing;
    int natural = VideoPackLineBytes(packing, width);
    pitch = pitchY ? pitchY : natural;
    lineBytes = bytes ? bytes : natural;
    lines = height;
    Y = static_cast<uint8_t*>(data);
    owned = owner;
    ownedSize = ownerSize;
}

void VideoPacked::SetBiplan(const VideoFmt& fmt, VideoPack packing, void* data, int pitchY, int bytes, int pitchUV,
                            void* owner, size_t ownerSize)
{
    Field().ClearLayout();
    odd.ClearLayout();
    Fmt() = PackedFormat(fmt, packing);
    pack = packing;
    pitch = pitchY ? pitchY : width * SampleBytes();
    lineBytes = bytes ? bytes : pitch;
    pitchC = pitchUV ? pitchUV : pitch * (Is444(*this) ? 2 : 1);
    lines = height;
    Y = static_cast<uint8_t*>(data);
    // Chroma follows the last luma line directly, so the memory must hold pitch * height bytes of
    // luma before it.
    U = data ? Y + int64_t(pitch) * height : nullptr;
    owned = owner;
    ownedSize = ownerSize;
}

void VideoPacked::SetFrom(const VideoFmt& fmt, VideoPack packing, const VideoField& field, void* owner,
                          size_t ownerSize)
{
    Fmt() = fmt;
    Field() = field;
    odd.ClearLayout();
    pack = packing;
    // Written after the field copy, because that copy also brought the owner of the source set
    // with it.
    owned = owner;
    ownedSize = ownerSize;
}

// 4:2:0 chroma stays whole when fields are separated, as one chroma line serves two picture lines.
// Packed pictures have no chroma plane to split.
bool VideoPacked::ChromaSplitInFields() const
{
    return (VideoPackIsPlanar(pack) || VideoPackIsBiplan(pack)) && !Is420(*this);
}

uint8_t* VideoPacked::LumaLine(uint8_t* VideoField::*plane, int n) const
{
    const VideoField& f = IsSeparated() && (n & 1) ? odd : Field();
    int line = IsSeparated() ? n / 2 : n;
    return f.*plane ? f.*plane + int64_t(line) * f.pitch : nullptr;
}

uint8_t* VideoPacked::ChromaLine(uint8_t* VideoField::*plane, int n) const
{
    const VideoField* f = &Field();
    int line = n;
    if (Is420(*this)) {
        line = n / 2;
    } else if (IsSeparated()) {
        f = (n & 1) ? &odd : &Field();
        line = n / 2;
    }
    return f->*plane ? f->*plane + int64_t(line) * f->pitchC : nullptr;
}

uint8_t* VideoPacked::lineY(int n) const { return LumaLine(&VideoField::Y, n); }
uint8_t* VideoPacked::lineA(int n) const { return LumaLine(&VideoField::A, n); }
uint8_t* VideoPacked::lineU(int n) const { return ChromaLine(&VideoField::U, n); }
uint8_t* VideoPacked::lineV(int n) const { return ChromaLine(&VideoField::V, n); }

// Turns one interlaced picture into two line-skipping views of the same memory: the odd field
// starts one line down and both pitches double. Calling it again on a separated picture succeeds
// without change. An odd set with its own block is refused, since its layout is not a view of this
// picture.
bool VideoPacked::SeparateInterlaced()
{
    if (!interlaced || pack == VP_NULL || odd.owned)
        return false;
    if (odd.HasLines())
        return true;
    if (lines < 2)
        return false;
    bool splitC = ChromaSplitInFields();
    odd.lineBytes = lineBytes;
    odd.pitch = pitch * 2;
    odd.lines = lines / 2;
    odd.pitchC = splitC ? pitchC * 2 : pitchC;
    odd.Y = Y ? Y + pitch : nullptr;
    odd.U = U && splitC ? U + pitchC : U;
    odd.V = V && splitC ? V + pitchC : V;
    odd.A = A ? A + pitch : nullptr;
    // The first field takes the extra line of an odd count: 1081 lines give 541 here and 540 in
    // odd. odd has to be filled before this, as it is derived from the undoubled values.
    lines = (lines + 1) / 2;
    pitch *= 2;
    if (splitC)
        pitchC *= 2;
    return true;
}

bool VideoPacked::CombineInterlaced()
{
    if (!odd.HasLines()) {
        odd.ClearLayout();
        return true;
    }
    // The fields can be joined only if the odd one starts exactly one original line below the even
    // one; with a doubled pitch that line is pitch / 2. Otherwise both layouts stay as they are.
    if (!Y || odd.Y != Y + pitch / 2)
        return false;
    bool splitC = ChromaSplitInFields();
    pitch /= 2;
    lines += odd.lines;
    if (splitC)
        pitchC /= 2;
    odd.ClearLayout();
    return true;
}

// ---- VideoSlice ----

void VideoSlice::SetSlice(const VideoFrame& frame, VideoDim size, VideoDim position)
{
    Fmt() = frame.Fmt();
    Field().ClearLayout();
    owned = nullptr;
    ownedSize = 0;
    full = frame.Dim();
    pos = position;
    int64_t x = position.width, y = position.height;
    // A band that starts outside the frame or has no size becomes 0x0 with null planes, while full
    // and pos still record the request.
    if (x < 0 || y < 0 || x >= full.width || y >= full.height || size.width <= 0 || size.height <= 0) {
        width = height = 0;
        return;
    }
    width = int(std::min<int64_t>(size.width, full.width - x));
    height = int(std::min<int64_t>(size.height, full.height - y));
    int sb = SampleBytes();
    int64_t cx = Is444(*this) ? x : x / 2, cy = Is420(*this) ? y / 2 : y;
    // The pitches are those of the whole frame, so stepping a line in the band steps a line in the
    // frame; only lineBytes follows the band's width.
    pitch = frame.pitch;
    pitchC = frame.pitchC;
    lineBytes = width * sb;
    lines = height;
    Y = frame.Y ? frame.Y + y * pitch + x * sb : nullptr;
    A = frame.A ? frame.A + y * pitch + x * sb : nullptr;
    U = frame.U ? frame.U + cy * pitchC + cx * sb : nullptr;
    V = frame.V ? frame.V + cy * pitchC + cx * sb : nullptr;
}

void VideoSlice::FixHeight()
{
    int room = std::max(0, full.height - pos.height);
    if (height > room)
        height = room;
    // Set even when nothing was cut, so lines follows a height that was changed by hand.
    lines = height;
}

// The slice array needs room for count entries. Rounding the band height up can leave fewer bands
// than asked for: 1080 lines, count 8 and alignment 64 give 135, rounded to 192, and so 6 bands,
// the last with 120 lines.
int SplitVertically(const VideoFrame* frame, VideoSlice* slices, int count, int alignment, int value)
{
    if (!frame || count <= 0)
        return 0;
    if (alignment < 1)
        alignment = 1;
    if (Is420(*frame) && alignment < 3)
        alignment = 2;
    int64_t height = std::max(frame->height, 0);
    // The minimum of 1 avoids a division by zero; a frame of height 0 then yields no bands.
    int64_t band = std::max<int64_t>((height + count - 1) / count, 1);
    band = (band + alignment - 1) / alignment * alignment;
    int n = int((height + band - 1) / band);
    if (!slices)
        return n;
    for (int i = 0; i < n; ++i) {
        int64_t top = i * band;
        int64_t rows = i == n - 1 ? height - top : band;
        slices[i].SetSlice(*frame, VideoDim{frame->width, int(rows)}, VideoDim{0, int(top)});
        slices[i].viewsMinus1 = value;
    }
    return n;
}
