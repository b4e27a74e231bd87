// The adaptive binary arithmetic decoder of ZOLT5 frames: the first generation's decoder body
// (carry-less 24-bit registers, two-count contexts), unpacking byte arrays into this
// generation's section readers.
#pragma once
#include "Video/Zolt32/ArithmCode.h"

namespace zolt5 {

struct BitIO;

struct ArithmCode : zolt3::ArithmCode {
    // Decodes count bytes along the 255-context byte tree into the reader's buffer at its
    // position, storing only below its capacity and advancing the position for every byte;
    // returns the input bytes taken, the two start bytes included.
    int DecodeByteArray(BitIO& out, int count);
};
static_assert(sizeof(ArithmCode) == sizeof(zolt3::ArithmCode), "one decoder object for both generations");

}  // namespace zolt5
