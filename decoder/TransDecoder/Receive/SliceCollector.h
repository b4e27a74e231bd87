// The slice collector of the frame assembler: the codec packets of one slice in their slots, by
// the packet numbers of the codec library, until the slice is complete and can be rebuilt.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Common/VideoFmt.h"
#include "Video/Interface/ZoltLib.h"

struct VideoAssembled;

class SlColl {
public:
    // ProcessPacket results; what the assembler does with the packet follows from them.
    enum {
        kStored = 0,      // taken into its slot
        kNewSlice = 1,    // another slice marker (or slice) than the one being collected
        kRefused = 2,     // no usable packet number, or the library refuses the packet
        kNoSlice = 3,     // no library, or a payload type without slice geometry
        kNewStamp = 4,    // another frame than the slice being collected
        kComplete = 5,    // the slice was complete before this packet
    };
    static constexpr size_t kSlotBytes = 2000;

    SlColl() = default;
    ~SlColl();
    SlColl(const SlColl&) = delete;
    SlColl& operator=(const SlColl&) = delete;

    // Takes the library's packet entries; its slots (a frame's packets, or whole groups for a library
    // that numbers in groups) are made anew.
    void Init(const ZoltLib* library);
    // Forgets the slice being collected.
    void Reset();
    // One codec packet (payload of a video packet, codec header first).
    int ProcessPacket(uint8_t type, uint32_t stamp, const uint8_t* payload, size_t length);
    // Rebuilds the complete slice into the frame's buffer for the slice index; the bytes written,
    // 0 when it cannot be rebuilt (the slice is then missing).
    uint32_t Reassemble(VideoAssembled& frame);

    const ZoltLib* Library() const { return lib_; }
    bool Complete() const { return complete_; }
    bool Started() const { return slices_ != 0; }
    int Slices() const { return slices_; }
    int SliceIndex() const { return index_; }
    EColorSampling Sampling() const { return sampling_; }
    uint32_t Stamp() const { return stamp_; }
    int LastResult() const { return last_; }

private:
    int Store(const ZOLT_RTP_HEADER* header, int number, const uint8_t* payload, size_t length);

    int32_t* lengths_ = nullptr;                   // 0: slot empty
    const ZOLT_RTP_PACKET** slot_ = nullptr;       // into store_
    uint8_t* store_ = nullptr;                     // slots_ x kSlotBytes
    int received_ = 0;
    int expected_ = 0;                             // known once the last packet is seen
    int slots_ = 0;
    bool complete_ = false;
    int last_ = kStored;
    const ZoltLib* lib_ = nullptr;
    EColorSampling sampling_ = SAMPLING_420;
    int slices_ = 0;                               // 0: no slice started
    int index_ = 0;
    uint8_t type_ = 0;
    uint32_t stamp_ = 0;
    uint8_t marker_ = 0;
};
