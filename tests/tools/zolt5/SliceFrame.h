// ZOLT5 slice frames: the header, then the sections in the order of the frame type.
//
//   I: 1 4 5 58 7 8 9      P: 16 17 18 19 20 1 2 3 4 5 58 7 8 9      R: 62, then as P      S: none
//
// A frame may stop after any section (a quantisation section with no entries ends it). Malformed
// frames for failure tests: AddUnordered puts any section anywhere, AddTrailing leaves bytes after
// the last section, Build(out, true) lets the size field pass 510000.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FrameHeader.h"
#include "SectionWriter.h"
#include "Zolt3Shared.h"

namespace zolt5w {

struct SliceFrame {
    FrameHeader header;
    std::vector<Section> sections;
    std::vector<uint8_t> trailing; // bytes after the last section (none in a well-formed frame)
    std::vector<uint8_t> bytes;    // the whole frame, size field first

    int Type() const { return header.type; }
    uint32_t SizeField() const { return uint32_t(bytes.size() - 4); }
    // The section with this id, or null.
    const Section* Find(uint8_t id) const;
};

class SliceFrameBuilder {
public:
    void Start(const FrameHeader& header);
    const FrameHeader& Header() const { return header_; }

    // The id the next section must carry, or -1 when the type's sequence is complete.
    int NextId() const;

    // kWriterBadOrder when the section is not the next of the frame type's order.
    int Add(Section section);
    int AddRaw(uint8_t id, const std::vector<uint8_t>& data);
    int AddPacked(uint8_t id, const std::vector<uint8_t>& data);
    int AddByteArray(uint8_t id, const std::vector<uint8_t>& data, ByteArrayForm form = kFormShorter);
    int AddArith(uint8_t id, ArithEncoder& encoder);
    int AddEmpty(uint8_t id, bool raw = true);

    // Out of the order's rules, for frames a decoder must refuse.
    void AddUnordered(Section section);
    void AddTrailing(const std::vector<uint8_t>& bytes);

    // kWriterTooLong when the size field would pass 510000 (unless allowOversize).
    int Build(SliceFrame& out, bool allowOversize = false) const;

private:
    FrameHeader header_;
    std::vector<Section> sections_;
    std::vector<uint8_t> trailing_;
    size_t ordered_ = 0; // sections added through the order
};

// A frame with exactly this size field, for the size limits: the header, then (when 3 or more
// bytes remain) one raw section of filler with the first id of the type's order, and one trailing
// byte when the parity asks for it; fewer than 3 bytes are trailing bytes. Sizes below the header
// give kWriterBadArgument; sizes above 510000 are allowed.
int MakeFrameOfSize(const FrameHeader& header, uint32_t sizeField, SliceFrame& out);

struct RandomFrameOptions {
    int type = -1;              // -1: any of I, P, R (S frames have no sections)
    int longForm = -1;          // -1: either, 0 short, 1 long
    size_t maxSectionBytes = 2000; // bounds each section's content bytes (context-coded: decisions / 8)
};

// A frame of arbitrary sections, for packet and reassembly tests: every section of the type, the
// byte arrays (ids 1, 2, 4, 58, 62) raw or packed, the context-coded ones raw from a coder run;
// about one in six empty (raw or packed). Dimensions and attributes are random too. The contents
// decode to no picture.
int MakeRandomFrame(const RandomFrameOptions& options, uint32_t seed, SliceFrame& out);

} // namespace zolt5w
