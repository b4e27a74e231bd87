// Slice frames: the 7-byte header, the resolution table and the sections in the order of the
// frame type.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Sections.h"
#include "WriterResult.h"

namespace zolt3w {

class ArithEncoder;

enum FrameType { kFrameI = 0, kFrameP = 1, kFrameR = 2, kFrameS = 3 };

// How a byte-array section (quantisation, maps, refresh) is written.
enum ByteArrayForm { kFormShorter, kFormStored, kFormPacked };

constexpr uint8_t kFrameTypeByte = 0xD7;
constexpr size_t kFrameHeaderBytes = 7;
constexpr uint32_t kMaxSizeWord = 510000;

// Width and height table; index 0..63. Bit i of the mask: the entry may be chosen for a stream.
extern const uint32_t kResolutions[64];
constexpr uint64_t kResolutionAllowMask = 0x6cfffefffffff96dull;

// Index of a table value, or -1.
int ResolutionIndex(uint32_t value);

uint16_t HeaderFlags(int type, int widthIndex, int heightIndex, bool spare = false,
                     bool extended = false);
// Size word, type byte and flags.
void WriteFrameHeader(uint8_t* out, uint32_t sizeWord, uint16_t flags);

// Section identifiers after the header, in the order of the frame type (none for S).
const std::vector<uint8_t>& SectionOrder(int type);

struct SliceFrame {
    uint16_t flags = 0;
    std::vector<Section> sections;
    std::vector<uint8_t> bytes; // the whole slice frame, size word first

    int Type() const { return flags >> 14; }
    uint32_t SizeWord() const { return uint32_t(bytes.size() - 4); }
};

// Collects the sections of one slice frame. Sections must come in the order of the frame type;
// the frame may stop after any of them (a quantisation section with no entries ends it).
class SliceFrameBuilder {
public:
    // By table index, any of the 64 entries (also those a stream may not choose).
    void StartIndices(int type, int widthIndex, int heightIndex);
    // By dimension; kWriterBadDimension when the table does not hold it.
    int Start(int type, uint32_t width, uint32_t height);
    void SetSpare(bool spare) { spare_ = spare; }
    void SetExtended(bool extended) { extended_ = extended; }

    // Identifier the next section must carry, or -1 when the sequence is complete.
    int NextId() const;

    int Add(Section section);
    int AddStored(uint8_t id, const std::vector<uint8_t>& data);
    int AddPacked(uint8_t id, const std::vector<uint8_t>& data);
    int AddByteArray(uint8_t id, const std::vector<uint8_t>& data);
    int AddByteArray(uint8_t id, const std::vector<uint8_t>& data, ByteArrayForm form);
    int AddArith(uint8_t id, ArithEncoder& encoder);
    int AddEmpty(uint8_t id, bool packed = false);

    // kWriterTooLong when the size word would exceed 510000.
    int Build(SliceFrame& out) const;

private:
    int type_ = kFrameI;
    int widthIndex_ = 0, heightIndex_ = 0;
    bool spare_ = false, extended_ = false;
    std::vector<Section> sections_;
};

// Builds the frame and, when that succeeds, makes `next` the writer's mirror of the decoder's
// state: writers work on a copy and change nothing on failure.
template <typename State>
int BuildAndCommit(const SliceFrameBuilder& builder, State& next, State& state, SliceFrame& out)
{
    const int r = builder.Build(out);
    if (r == kWriterOk)
        state = std::move(next);
    return r;
}

} // namespace zolt3w
