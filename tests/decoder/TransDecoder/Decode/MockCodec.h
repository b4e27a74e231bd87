// A codec library for the codec host's tests: its frames say what to do (size, type, the value to
// paint), each slice paints its picture with the frame's value and its own index, and the
// decompressors record how the host drives them.
//
// Frame: u32 size word (bytes after it), u8 0xA5, u8 type, u16 width, u16 height, u8 sampling,
// u8 paint value, u8 flags. Types: 0 key, 1 inter, 3 skip;
// flags: 1 Decompress fails, 2 the frame is not covered to its end, 4 AutoInit fails.
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Common/LeBytes.h"
#include "Video/Interface/ZoltDecompress.h"
#include "Video/Interface/ZoltLib.h"

namespace mockcodec {

constexpr int kHeader = 13;
constexpr int kMaxWidth = 4096, kMaxHeight = 576;
constexpr uint8_t kKind = 0xA5;
enum { kKey = 0, kInter = 1, kSkip = 3 };
enum { kFailDecode = 1, kNotFull = 2, kFailAutoInit = 4 };

struct Frame {
    int type = kKey, width = 64, height = 32, sampling = SAMPLING_422, value = 0, flags = 0;
};

inline std::vector<uint8_t> MakeFrame(const Frame& f)
{
    std::vector<uint8_t> b(size_t(kHeader), 0);
    WrLe32(b.data(), kHeader - 4);
    b[4] = kKind;
    b[5] = uint8_t(f.type);
    WrLe16(b.data() + 6, uint16_t(f.width));
    WrLe16(b.data() + 8, uint16_t(f.height));
    b[10] = uint8_t(f.sampling);
    b[11] = uint8_t(f.value);
    b[12] = uint8_t(f.flags);
    return b;
}

class MockDecompress;

// What every decompressor of the process saw; reset by the tests.
struct Record {
    std::atomic<int> constructs{0};
    std::atomic<int> autoInits{0};
    std::atomic<int> autoInitsOnSliceThreads{0};  // set-ups the host left to a slice's own thread
    std::atomic<int> decodesNotSetUp{0};          // frames of other dimensions than the set-up
    std::atomic<int> keepPicture{0};              // AutoInits asked to keep the pictures
    std::atomic<int> failCreateAt{-1};            // the CreateInstance call (counted from 0) that fails
    std::atomic<int> creates{0};
    std::vector<MockDecompress*> instances;  // in creation order (the host's slot order)
    void Clear()
    {
        constructs = autoInits = autoInitsOnSliceThreads = decodesNotSetUp = keepPicture = creates = 0;
        failCreateAt = -1;
        instances.clear();
    }
};
inline Record record;

inline bool OnSliceThread()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return strncmp(name, "Slice_", 6) == 0;
}

inline int ReadHeader(const uint8_t* f, int* type, int* width, int* height, int* spare)
{
    const uint32_t size = RdLe32(f);
    if (size != kHeader - 4 || f[4] != kKind)
        return 0;
    if (type)
        *type = f[5];
    if (width)
        *width = RdLe16(f + 6);
    if (height)
        *height = RdLe16(f + 8);
    if (spare)
        *spare = 0;
    return kHeader;
}

class MockDecompress : public ZoltDecompress {
public:
    static constexpr int kPicture = kMaxWidth * kMaxHeight * 2;  // luma and 4:2:2 chroma

    int MemorySize() const override { return 2 * kPicture; }
    bool IsConstructed() const override { return block_ != nullptr; }
    int Construct(void* block, int length) override
    {
        if (!block || length < MemorySize())
            return -1;
        block_ = static_cast<uint8_t*>(block);
        ++record.constructs;
        return 0;
    }
    int Reset() override
    {
        width_ = height_ = 0;
        pending_ = false;
        dirty_ = true;
        return 0;
    }
    bool IsDataSupported(const uint8_t* f) override
    {
        int w = 0, h = 0;
        return ReadHeader(f, nullptr, &w, &h, nullptr) && w <= kMaxWidth && h <= kMaxHeight && f[10] <= 1;
    }
    bool IsDataCompatible(const uint8_t* f, EColorSampling s) override
    {
        int w = 0, h = 0;
        if (!ReadHeader(f, nullptr, &w, &h, nullptr))
            return false;
        return height_ ? w == width_ && h == height_ && s == sampling_ : w <= kMaxWidth && h <= kMaxHeight;
    }
    int AutoInit(const uint8_t* f, EColorSampling s, EColorEncoding e, int keep) override
    {
        ++record.autoInits;
        record.autoInitsOnSliceThreads += OnSliceThread();
        record.keepPicture += keep != 0;
        int w = 0, h = 0;
        if (!ReadHeader(f, nullptr, &w, &h, nullptr))
            return -11;
        if (f[12] & kFailAutoInit || w > kMaxWidth || h > kMaxHeight || s > SAMPLING_422)
            return -7;
        width_ = w;
        height_ = h;
        sampling_ = s;
        encoding_ = e;
        pending_ = false;
        if (!keep) {
            const size_t used = size_t(w) * size_t(h) * 2;
            memset(Picture(false), 128, used);
            memset(Picture(true), 128, used);
            dirty_ = true;
        }
        return 0;
    }
    void SetSlice(int index, int top, int view, ZoltDecompress* above, ZoltDecompress* below) override
    {
        index_ = index;
        top_ = top;
        view_ = view;
        above_ = static_cast<MockDecompress*>(above);
        below_ = static_cast<MockDecompress*>(below);
    }
    void SetSMP(bool onPools, int count) override
    {
        smp_ = onPools;
        smpCount_ = count;
    }
    int Decompress(const uint8_t* f) override
    {
        int type = 0, w = 0, h = 0;
        if (!ReadHeader(f, &type, &w, &h, nullptr))
            return 0;
        if (w != width_ || h != height_)
            ++record.decodesNotSetUp;
        type_ = type;
        if (type == kSkip)
            return kHeader;
        if (f[12] & kFailDecode) {
            dirty_ = true;
            return 0;
        }
        // as a real slice: its neighbours' previous pictures are read while it decodes
        volatile uint8_t margin = 0;
        for (MockDecompress* n : {above_, below_})
            if (n && n->width_)
                margin = margin + n->Picture(n->previous_)[0];
        (void)margin;
        if (f[12] & kNotFull)
            return int(RdLe32(f)) + 3;
        uint8_t* cur = Picture(!previous_);
        const size_t luma = size_t(width_) * size_t(height_);
        memset(cur, f[11], luma);
        memset(cur + luma, index_ + 16 * view_, luma / 2);  // Cb: the slice's place
        memset(cur + luma + luma / 2, f[11] ^ 0xFF, luma / 2);
        pending_ = true;
        return int(RdLe32(f)) + 4;
    }
    int PostProcess() override
    {
        if (!pending_ || type_ == kSkip)
            return 0;
        pending_ = false;
        previous_ = !previous_;
        if (type_ == kKey)
            dirty_ = false;
        return 0;
    }
    VideoDim Dim() const override { return VideoDim{width_, height_}; }
    VideoSlice GetSlice(bool previous) const override
    {
        VideoSlice s;
        s.width = width_;
        s.height = height_;
        s.sampling = sampling_;
        s.encoding = encoding_;
        s.viewsMinus1 = view_;
        s.lineBytes = s.pitch = width_;
        s.lines = height_;
        s.pitchC = width_ / 2;
        uint8_t* p = const_cast<MockDecompress*>(this)->Picture(previous ? previous_ : !previous_);
        const size_t luma = size_t(width_) * size_t(height_);
        s.Y = p;
        s.U = p + luma;
        s.V = p + luma + luma / 2;
        s.pos = VideoDim{0, top_};
        return s;
    }
    bool IsDirty(bool clear) override
    {
        if (clear)
            dirty_ = true;
        return dirty_;
    }
    void SetDirty(bool dirty) override { dirty_ = dirty; }
    void LastQuality(int*, int*, int*, int*) const override {}

    bool smp_ = false;
    int smpCount_ = 0, index_ = -1, top_ = -1, view_ = -1;
    MockDecompress *above_ = nullptr, *below_ = nullptr;

private:
    uint8_t* Picture(bool second) { return block_ + (second ? kPicture : 0); }

    uint8_t* block_ = nullptr;
    int width_ = 0, height_ = 0, type_ = 0;
    EColorSampling sampling_ = SAMPLING_420;
    EColorEncoding encoding_ = ENCODING_YCC;
    bool previous_ = false;  // which of the two pictures is the previous one
    bool pending_ = false;
    bool dirty_ = true;
};

inline ZoltDecompress* CreateInstance()
{
    if (record.creates++ == record.failCreateAt)
        return nullptr;
    auto* d = new (std::nothrow) MockDecompress();
    record.instances.push_back(d);
    return d;
}

inline void LibInit(int) {}
inline int MaxPackets() { return 255; }
inline unsigned Resolution(unsigned v, int) { return v; }
inline int PacketNo(const ZOLT_RTP_HEADER* h) { return h->index; }
inline bool PacketIsLast(const ZOLT_RTP_HEADER*) { return true; }
inline bool IsCompatible(const ZOLT_RTP_HEADER*) { return true; }
inline int ReassembleSize(int, const ZOLT_RTP_PACKET* const*, const int*) { return 0; }
inline int ReassembleFrame(uint8_t*, int, const ZOLT_RTP_PACKET* const*, const int*) { return 0; }

inline const ZoltLib library = {
    3205, 3, 2, 8, kMaxWidth, kMaxHeight, 0x240000, 8, 510000, &MaxPackets, 2000, &LibInit, &CreateInstance,
    &Resolution, &PacketNo, &PacketIsLast, &IsCompatible, &ReassembleSize, &ReassembleFrame, &ReadHeader,
};

// The mock serves generation 3 up to 3.2xx, as the ZOLT3 library does.
inline const ZoltLib* Lookup(unsigned short version)
{
    return version / 1000 == 3 && version / 100 <= 32 ? &library : nullptr;
}

}  // namespace mockcodec
