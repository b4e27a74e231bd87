// What the stream sends for a frame beside its codec data: captions (0x21), ancillary words
// (0x22), Dolby metadata pieces (0x23), ancillary packets and time codes (0x24).
#include <algorithm>
#include <cstring>

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "TransDecoder/Receive/RecvFrame.h"
#include "Transport/AncRecords.h"
#include "Transport/PayloadRecords.h"
#include "Transport/PayloadTypes.h"

namespace {

constexpr size_t kWordsPerGroup = 3;  // three 10-bit words in every u32

// A piece is copied to its offset unchecked here: the reader's bound must be this buffer's.
static_assert(FrameReceived::kDolbyBytes >= kDolbyBlockMax, "Dolby block larger than the frame's buffer");

}  // namespace

// The first stamp claims the frame, -1 meaning unclaimed. After 9000, packets stamped 9000 are
// taken and one stamped 12000 is refused.
bool FrameReceived::TakesAncStamp(uint32_t stamp)
{
    if (ancStamp == -1)
        ancStamp = int32_t(stamp);
    return ancStamp == int32_t(stamp);
}

void FrameReceived::AddCaptions(const uint8_t* payload, size_t length)
{
    // Takes what still fits: with 10 bytes of room, a 16-byte payload leaves 10 and loses 6.
    size_t n = std::min(length, size_t(kCaptionBytes - captionCount));
    memcpy(captions + captionCount, payload, n);
    captionCount += uint32_t(n);
    if (n < length)
        LOG_LIMITED(4, "NETS", "Caption bytes over %u a frame, %zu dropped", kCaptionBytes, length - n);
}

void FrameReceived::AddAncWords(const uint8_t* payload, size_t length)
{
    // groups of three words go in while the count is at most kAncWordsMax - 3
    size_t room = ancWordCount + kWordsPerGroup <= kAncWordsMax
                      ? (kAncWordsMax - ancWordCount) / kWordsPerGroup
                      : 0;
    // Only whole groups count: 14 bytes hold 3 groups, thus 9 words, and the last 2 bytes are
    // ignored. As groups never exceeds room, the words fit both the local array and the frame.
    size_t groups = std::min(length / 4, room);
    uint16_t words[kAncWordsMax];
    size_t n = AncWordsUnpack(payload, groups * 4, words, groups * kWordsPerGroup);
    for (size_t i = 0; i < n; i++)
        ancWords[ancWordCount++] = words[i];
    if (groups < length / 4)
        LOG_LIMITED(4, "NETS", "Ancillary words over %u a frame, %zu dropped", kAncWordsMax,
                    (length / 4 - groups) * kWordsPerGroup);
}

void FrameReceived::AddDolbyPiece(const uint8_t* payload, size_t length)
{
    DolbyPiece piece;
    if (!DolbyPieceUnpack(payload, length, piece)) {
        LOG_LIMITED(4, "NETS", "Dolby metadata piece refused: %zu bytes do not hold it inside the %u-byte block",
                    length, kDolbyBytes);
        return;
    }
    // Pieces may come in any order, each landing at its own offset; kind and total size are those
    // of the latest piece. Nothing here records which parts have arrived.
    dolbyKind = piece.kind;
    dolbySize = piece.total;
    memcpy(dolby + piece.offset, piece.data, piece.length);
}

void FrameReceived::AddAncRecords(uint32_t stamp, const uint8_t* payload, size_t length)
{
    CAncRecords records(payload, length);
    AncRecord rec;
    while (records.Next(rec)) {
        // The low four bits select the record type and the high four are stored as its kind: 0x52
        // is type 2, kind 5. When one array is full the loop goes on, so records of the other type
        // are still gathered.
        switch (rec.kind & 0x0F) {
        case ANC_RECORD_PACKET:
            if (ancPacketCount >= kAncPackets) {
                LOG_LIMITED(4, "NETS", "More than %u ancillary packets in a frame, dropped", kAncPackets);
            } else if (AncUnpack(ancPackets[ancPacketCount], rec.body, rec.length)) {
                // The count moves only after a successful unpack, so a failed record's slot is
                // used again by the next one. Unlike captions and words, records with a stamp
                // other than the claimed one are accepted.
                ancPacketKinds[ancPacketCount++] = rec.kind >> 4;
                if (ancStamp == -1)
                    ancStamp = int32_t(stamp);
            }
            break;
        case ANC_RECORD_TIMECODE:
            if (timeCodeCount >= kTimeCodes) {
                LOG_LIMITED(4, "NETS", "More than %u time codes in a frame, dropped", kTimeCodes);
            } else if (TimeCodeUnpack(timeCodes[timeCodeCount], rec.body, rec.length)) {
                timeCodeKinds[timeCodeCount++] = rec.kind >> 4;
            }
            break;
        default:
            break;
        }
    }
}

// True means the type is side data, even if its content was refused or cut; only false lets the
// caller look at the packet further.
bool FrameReceived::AddSideData(uint8_t type, uint32_t stamp, const uint8_t* payload, size_t length)
{
    if (!payload)
        length = 0;
    switch (type) {
    case PT_LINE21:
        if (length >= 1 && TakesAncStamp(stamp))
            AddCaptions(payload, length);
        return true;
    case PT_ANC_WORDS:
        // An empty packet adds no words but still claims the stamp.
        if (TakesAncStamp(stamp))
            AddAncWords(payload, length);
        return true;
    case PT_DOLBY:
        AddDolbyPiece(payload, length);
        return true;
    case PT_ANC_RECORDS:
        if (length >= 1)
            AddAncRecords(stamp, payload, length);
        return true;
    default:
        return false;
    }
}
