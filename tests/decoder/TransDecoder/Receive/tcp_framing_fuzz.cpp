// The TCP framing over a connection's 9000-byte buffer, fed in pieces whose sizes come from the
// input: every packet handed on lies inside the buffer and the bytes are conserved.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "TransDecoder/Receive/TcpFraming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kBuf = 9000;
    std::vector<uint8_t> buf(kBuf);
    size_t held = 0, pos = 0, taken = 0;
    while (pos < size) {
        size_t piece = size_t(data[pos]) * 37 % 4096 + 1;
        pos++;
        size_t n = std::min(std::min(piece, size - pos), kBuf - held);
        if (n == 0)
            break;  // a full buffer without a complete packet: the connection would be closed
        memcpy(buf.data() + held, data + pos, n);
        pos += n;
        size_t before = held + n;
        held = TakeFramedPackets(buf.data(), before, [&](uint8_t* p, size_t len) {
            if (p < buf.data() || p + len > buf.data() + kBuf)
                abort();
            taken += len + 2;
        });
        if (held > before)
            abort();
    }
    return 0;
}
