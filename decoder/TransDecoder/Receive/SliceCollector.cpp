#include "TransDecoder/Receive/SliceCollector.h"

#include <cstdlib>
#include <cstring>

#include "Common/Emergency.h"
#include "TransDecoder/Receive/RecvFrame.h"
#include "Transport/PayloadTypes.h"

namespace {

const ZOLT_RTP_HEADER* Header(const uint8_t* payload) { return reinterpret_cast<const ZOLT_RTP_HEADER*>(payload); }

// Slots for the packets of one slice. A library that numbers packets in groups (flags bit 0, the
// group in byte 9) gives a frame more numbers than its per-frame count: it gets whole groups
// enough for its largest frame in packets of kMinGroupedPayload bytes.
constexpr uint32_t kMinGroupedPayload = 512;

int SlotsFor(const ZoltLib* library)
{
    int perFrame = library->CodecMaxNumPackets();
    if (perFrame <= 0)
        return 0;
    ZOLT_RTP_HEADER secondGroup{};
    secondGroup.flags = 1;
    secondGroup.groupIndex = 1;
    if (library->CodecPacketNo(&secondGroup) < perFrame)
        return perFrame;
    uint32_t packets = (library->maxFrameBytes + 4 + kMinGroupedPayload - 1) / kMinGroupedPayload;
    uint32_t groups = (packets + uint32_t(perFrame) - 1) / uint32_t(perFrame);
    return int(groups) * perFrame;
}

}  // namespace

SlColl::~SlColl()
{
    free(lengths_);
    free(slot_);
    free(store_);
}

void SlColl::Init(const ZoltLib* library)
{
    free(lengths_);
    free(slot_);
    free(store_);
    lengths_ = nullptr;
    slot_ = nullptr;
    store_ = nullptr;
    lib_ = library;
    slots_ = library ? SlotsFor(library) : 0;
    if (slots_) {
        lengths_ = static_cast<int32_t*>(calloc(size_t(slots_), sizeof *lengths_));
        slot_ = static_cast<const ZOLT_RTP_PACKET**>(calloc(size_t(slots_), sizeof *slot_));
        store_ = static_cast<uint8_t*>(malloc(size_t(slots_) * kSlotBytes));
        if (!lengths_ || !slot_ || !store_)
            SystemEmergencyExit("Insufficient memory");
        for (int i = 0; i < slots_; i++)
            slot_[i] = reinterpret_cast<const ZOLT_RTP_PACKET*>(store_ + size_t(i) * kSlotBytes);
    }
    Reset();
}

void SlColl::Reset()
{
    if (lengths_)
        memset(lengths_, 0, size_t(slots_) * sizeof *lengths_);
    received_ = 0;
    expected_ = 0;
    complete_ = false;
    slices_ = 0;
    index_ = 0;
    sampling_ = SAMPLING_420;
    type_ = 0;
    stamp_ = 0;
    marker_ = 0;
}

int SlColl::ProcessPacket(uint8_t type, uint32_t stamp, const uint8_t* payload, size_t length)
{
    if (complete_)
        return last_ = kComplete;
    if (!lib_ || !slots_)
        return last_ = kNoSlice;
    // a packet too short for its codec header carries no packet number
    if (!payload || length < sizeof(ZOLT_RTP_HEADER))
        return last_ = kRefused;
    const ZOLT_RTP_HEADER* h = Header(payload);
    int number = lib_->CodecPacketNo(h);
    if (number < 0 || number >= slots_)
        return last_ = kRefused;
    if (slices_) {
        if (stamp != stamp_)
            return last_ = kNewStamp;
        // another slice of the same frame ends this one too, so that its packets never fill
        // the slots of this slice when a marker does not tell the two apart
        if (h->marker != marker_ || type != type_)
            return last_ = kNewSlice;
    } else {
        if (!lib_->CodecIsCompatible(h))
            return last_ = kRefused;
        EColorSampling sampling;
        int slices, index;
        if (!PAYLOAD_VideoInfo(type, &sampling, &slices, &index))
            return last_ = kNoSlice;
        sampling_ = sampling;
        slices_ = slices;
        index_ = index;
        type_ = type;
        stamp_ = stamp;
        marker_ = h->marker;
    }
    return last_ = Store(h, number, payload, length);
}

int SlColl::Store(const ZOLT_RTP_HEADER* header, int number, const uint8_t* payload, size_t length)
{
    if (length > kSlotBytes)
        length = kSlotBytes;
    memcpy(store_ + size_t(number) * kSlotBytes, payload, length);
    lengths_[number] = int32_t(length);
    received_++;
    if (lib_->CodecPacketIsLast(header))
        expected_ = number + 1;
    if (expected_ && received_ >= expected_) {
        int present = 0;
        for (int i = 0; i < expected_; i++)
            present += lengths_[i] != 0;
        complete_ = present == expected_;
    }
    return kStored;
}

uint32_t SlColl::Reassemble(VideoAssembled& frame)
{
    if (!complete_ || !lib_)
        return 0;
    int size = lib_->CodecReassembleSize(expected_, slot_, lengths_);
    // nothing to rebuild into: the library could not size it
    if (size <= 0 || !frame.ReallocSlice(index_, uint64_t(size)))
        return 0;
    int n = lib_->CodecReassembleFrame(frame.slice[index_], expected_, slot_, lengths_);
    return n > 0 ? uint32_t(n) : 0;
}
