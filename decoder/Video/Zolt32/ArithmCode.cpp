/*
 * Binds the arithmetic decoder to its input, primes it with two bytes and decodes whole bytes as
 * eight adaptive decisions each; DecodeInit must precede decoding of real input.
 */
#include "Video/Zolt32/ArithmCode.h"

#include <cstring>

#include "Video/Zolt32/Sections.h"

namespace zolt3 {

uint8_t AC_ExpN[8193];

void AC_StaticInit()
{
    AC_ExpN[0] = 0;
    for (int i = 1; i <= 8192; ++i) {
        int e = 0;
        while ((2 << e) <= i)
            ++e;
        AC_ExpN[i] = uint8_t(e);
    }
}

void ArithmCode::DecodeInit(const uint8_t* in, int limit, signed char clearAll, const uint8_t* end)
{
    data = in;
    size = limit > 0 ? limit : 0;
    long room = in && end > in ? long(end - in) : 0;
    avail = room > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(room);
    readPos = 0;
    DecodePrepare(clearAll);
}

void ArithmCode::DecodePrepare(signed char clearAll)
{
    range = 255;
    low = 0;
    bitCounter = -8;
    std::memset(contexts, 0, (clearAll ? kArithContexts : 256) * sizeof contexts[0]);
    value = LoadByte();
    pending = LoadByte();
}

int ArithmCode::DecodeBytes(uint8_t* out, int capacity, int& position, int count)
{
    ArithmRun run(*this);
    for (int i = 0; i < count; ++i) {
        int b = 0;
        // The context is the bits so far plus a marker at bit j: after 1 and 0, the third decision
        // uses 128 | 32 = 160.
        for (int j = 7; j >= 0; --j) {
            if (run.Bit(b | (1 << j)))
                b |= 1 << j;
        }
        if (position >= 0 && position < capacity)
            out[position] = uint8_t(b);
        ++position;
    }
    // Asks the run, because readPos in the object stays stale until the run's destructor writes it
    // back.
    return run.ReadPosition();
}

int ArithmCode::DecodeByteArray(BitIO& out, int count)
{
    return DecodeBytes(out.buffer, out.capacity, out.pos, count);
}

}  // namespace zolt3
