// Media records: a decoded picture with up to four views, each with its time codes and
// ancillary packets, and the picture's HDR metadata. Ancillary packet records are pooled.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/Tailer.h"
#include "Common/VideoFmt.h"
#include "Common/VideoFrame.h"

struct VideoHdrMeta {
    double whiteX = 0, whiteY = 0;
    double redX = 0, redY = 0, greenX = 0, greenY = 0, blueX = 0, blueY = 0;
    double masterMax = 0, masterMin = 0;  // mastering display luminance, cd/m2
    double maxCLL = 0, maxFALL = 0;
    double dolbyAvg = 0, dolbyMax = 0, dolbyMin = 0;
    EOTF eotf = OTF_UNKNOWN;
    EColorSpace space = SPACE_UNKNOWN;
    int32_t kind = 0;

    // Every value 0, the transfer function unknown.
    void Clear() { *this = VideoHdrMeta{}; }
};

// One ancillary data packet: 10-bit words in the low bits, or bytes when flag bit 6 is set.
struct VideoAnc {
    enum : uint8_t { FLAG_8BIT = 0x40 };

    uint16_t line = 0;
    uint8_t did = 0;
    uint8_t sdid = 0;
    uint16_t data[256] = {};
    uint8_t count = 0;  // words or bytes
    uint8_t flags = 0;

    bool Is8Bit() const { return flags & FLAG_8BIT; }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(data); }
    // Copies line, DID, SDID, count, flags and the count words (or bytes).
    void InsertFrom(const VideoAnc* other);
};

// One time code; flags: bit 0 valid, 1 user bits present, 2 drop frame, 3 field mark,
// bits 5-6 the kind (0 VITC field 1, 1 VITC field 2, 2 LTC, 3 none).
struct VideoTimeCode {
    enum : uint8_t { TC_VALID = 1, TC_USERBITS = 2, TC_DROP = 4, TC_FIELD = 8 };
    static constexpr uint32_t NONE = 0xFFFFFFFFu;  // the packed value of no time code

    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    uint32_t userBits = 0;
    uint8_t flags = 0;

    int Kind() const { return (flags >> 5) & 3; }
    bool IsValid() const { return flags & TC_VALID; }
    void Clear() { *this = VideoTimeCode{}; }
    void SetTime(int h, int m, int s, int f);
    // Eight BCD digits hh mm ss ff, hours in the top byte; NONE when not valid.
    uint32_t GetBD() const;
};

// Pool record of one ancillary packet.
struct MediaVanc : CTailerElement<int>, VideoAnc {};

// Free ancillary packet records shared by every media record; never freed while running.
extern CTailerPool<MediaVanc, int, true> VancPool;

// One view: its picture with the picture's time codes (arrival order) and ancillary packets.
class VideoComplete : public VideoPacked {
public:
    VideoComplete() = default;
    ~VideoComplete();
    // Ancillary records cannot have two holders, so views are moved (MoveFrom), never copied.
    VideoComplete(const VideoComplete&) = delete;
    VideoComplete& operator=(const VideoComplete&) = delete;

    std::vector<VideoTimeCode> timeCodes;

    void AddTimeCode(const VideoTimeCode& tc) { timeCodes.push_back(tc); }
    // Copies the packet into a record from VancPool (a new one when the pool is empty).
    void AddVideoAnc(const VideoAnc* packet);
    // Returns every record to VancPool.
    void RemVideoAncs();
    int AncCount() const { return int(ancs_.size()); }
    VideoAnc* Anc(int i) const { return ancs_[size_t(i)]; }

    bool HasTC(int kind) const;
    // Packed value of the first kind-0 time code, else the first kind-2 one, else NONE.
    uint32_t GetTimeCode() const;
    // The first time code of that kind, or a cleared record.
    VideoTimeCode GetTimeCode(int kind) const;

    // Empty view: format zero with 8 bits, no planes (owned blocks stay for reuse), no pack,
    // no time codes, ancillary records returned.
    void ClearView();
    // Takes over other's picture, time codes and packets; the two swap their owned blocks,
    // so each block keeps exactly one owner. Other is left cleared.
    void MoveFrom(VideoComplete& other);

private:
    std::vector<VideoAnc*> ancs_;  // each the VideoAnc of a MediaVanc
};

class VideoMedia {
public:
    enum State : int32_t { EMPTY = -1, DROP = 0, SKIP = 1, READY = 2, BANNER = 3 };
    static constexpr int MAX_VIEWS = 4;

    VideoMedia() { Clear(); }
    virtual ~VideoMedia() = default;  // pixel memory is released by MediaFree, never here
    VideoMedia(const VideoMedia&) = delete;
    VideoMedia& operator=(const VideoMedia&) = delete;

    int32_t state = EMPTY;
    double time = 0;  // seconds of stream time
    VideoComplete view[MAX_VIEWS];
    VideoHdrMeta hdr;

    // Views in use: the first view's views-minus-one plus one.
    int Views() const { return view[0].viewsMinus1 + 1; }

    void Clear();
    void ClearAnc();
    void MediaFree();
    // One picture per view of the format: planar (16-padded) for "PLAN", else packed or two-plane.
    bool MediaAlloc(const VideoFmt& fmt, VideoPack pack, bool clear);
    // Stereo types: 1 line-interleaved, 2 top and bottom, 3 left and right.
    bool SplitStereo(int type, bool* laced = nullptr);
    bool ResetStereo(int type, bool* laced = nullptr);
    const char* TextReady() const;
};

int PrintVideoHdr(char* dst, size_t size, const VideoHdrMeta& meta);
