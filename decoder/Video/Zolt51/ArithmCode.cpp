/*
 * Hands the reader's buffer, capacity and position to the inherited byte-array decoder.
 */
#include "Video/Zolt51/ArithmCode.h"

#include "Video/Zolt51/Sections.h"

namespace zolt5 {

int ArithmCode::DecodeByteArray(BitIO& out, int count) { return DecodeBytes(out.buffer, out.capacity, out.pos, count); }

}  // namespace zolt5
