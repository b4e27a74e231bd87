// Adaptive binary arithmetic decoder of the Quillmark codecs. Both codec generations decode with
// this one core: every constant and step below is part of the stream format and must match the
// encoder bit for bit.
#pragma once
#include <cstdint>

namespace zolt3 {

struct BitIO;

extern const int16_t AC_xLog[512];  // floor(98 * ln(x + 1))
extern const uint8_t AC_xExp[545];  // floor(exp((y - 68) / 98)) + 1
extern uint8_t AC_ExpN[8193];       // floor(log2 i), filled by AC_StaticInit

// The tables above as the decoder's step reads them: t = xExp[rangeLog[R] + (stateLog[c] >> 1)].
// One object, so that a decision reaches all of them from one base register.
struct ArithmStepTables {
    int16_t stateLog[65536];  // per context value c: 2 (xLog[k] - xLog[Z + O + 1] + 68) + the less probable symbol
    int16_t rangeLog[256];    // xLog[R - 1]
    uint8_t normShift[256];   // doublings that bring R to 128 or more; 8 for 0
    int16_t normLog[256];     // rangeLog of R after those doublings
    uint8_t xExp[545];        // AC_xExp
};
extern const ArithmStepTables AC_Steps;
void AC_StaticInit();

constexpr int kArithContexts = 1024;

struct ArithmCode {
    uint16_t contexts[kArithContexts];  // per context: high byte the 0 count, low byte the 1 count
    int32_t range;                      // 128..255 between decisions
    uint32_t low;                       // lower end of the interval, 24 bits
    int32_t bitCounter;                 // -8..-1: bits of the pending byte still to shift in
    uint32_t pending;                   // byte whose bits are being shifted in
    uint32_t value;                     // code value, 24 bits
    const uint8_t* data;
    int32_t readPos;                    // bytes loaded so far
    int32_t size;                       // the read position stops here; later loads re-read data[size]
    int32_t avail;                      // bytes that really exist at data; loads beyond them give 0
    int32_t spare[3];

    // Until DecodeInit binds input, decisions read zeros.
    ArithmCode() : contexts{}, range(255), low(0), bitCounter(-8), pending(0), value(0), data(nullptr),
                   readPos(0), size(0), avail(0), spare{} {}

    // Binds the decoder to data with the read limit size. end is one past the last byte that may be
    // read (the end of the frame): the stream format lets a decoder load past its section, and any
    // load at or beyond end yields 0 instead of touching memory.
    void DecodeInit(const uint8_t* in, int limit, signed char clearAll, const uint8_t* end);
    // Restarts on the bound input: all 1024 contexts cleared with clearAll, else only 0..255.
    void DecodePrepare(signed char clearAll);

    int DecodeBit(int context);

    // Decodes count bytes along the 255-context byte tree into out[position...], storing only below
    // capacity and advancing position for every byte; returns the read position.
    int DecodeBytes(uint8_t* out, int capacity, int& position, int count);
    int DecodeByteArray(BitIO& out, int count);

    int ReadPosition() const { return readPos; }

    // The byte at pos, or 0 when it is not there (at or past avail); pos then advances unless it
    // has reached size.
    static uint32_t LoadAt(const uint8_t* data, int32_t& pos, int32_t size, int32_t avail)
    {
        const uint32_t b = pos < avail ? data[pos] : 0;
        if (pos < size)
            ++pos;
        return b;
    }

private:
    uint32_t LoadByte() { return LoadAt(data, readPos, size, avail); }
};

static_assert(sizeof(ArithmCode) == 2104, "decoder object size is shared with the ZOLT5 library");

// A run of decisions on one decoder with its registers in locals, so that they stay in machine
// registers across the caller's own loads and stores; the decoder object is brought up to date
// when the run ends. Only one run of a decoder may be live at a time.
class ArithmRun {
public:
    explicit ArithmRun(ArithmCode& ac)
        : ac_(ac), contexts_(ac.contexts), data_(ac.data), range_(uint32_t(ac.range)),
          rangeLog_(AC_Steps.rangeLog[range_ & 255]), low_(ac.low), pending_(ac.pending),
          left_(-ac.bitCounter), readPos_(ac.readPos), fastEnd_(ac.size < ac.avail ? ac.size : ac.avail)
    {
        window_ = uint64_t(ac.value) << 32 | uint64_t(pending_ & ((1u << left_) - 1)) << (32 - left_);
    }
    ~ArithmRun()
    {
        ac_.range = int32_t(range_);
        ac_.low = low_;
        ac_.value = uint32_t(window_ >> 32);
        ac_.pending = pending_;
        ac_.bitCounter = -left_;
        ac_.readPos = readPos_;
    }
    ArithmRun(const ArithmRun&) = delete;
    ArithmRun& operator=(const ArithmRun&) = delete;

    // Inlined into every caller: a call would put the registers back into memory.
    [[gnu::always_inline]] int Bit(int context);
    int ReadPosition() const { return readPos_; }

private:
    // Below fastEnd_ the byte exists and the read position advances; from there on the careful
    // form decides both.
    uint32_t LoadByte()
    {
        return readPos_ < fastEnd_ ? data_[readPos_++] : ArithmCode::LoadAt(data_, readPos_, ac_.size, ac_.avail);
    }

    ArithmCode& ac_;
    uint16_t* const contexts_;
    const uint8_t* const data_;
    uint32_t range_;
    intptr_t rangeLog_;  // AC_Steps.rangeLog[range_], ready before the next decision needs it
    uint32_t low_;
    // V in the upper half, the bits of the pending byte still to come below it, most significant
    // first from bit 31: one shift doubles V and brings the next bits in.
    uint64_t window_;
    uint32_t pending_;
    int32_t left_;  // bits of the pending byte still to shift in, 1..8 (minus the bit counter)
    int32_t readPos_;
    const int32_t fastEnd_;
};

[[gnu::always_inline]] inline int ArithmRun::Bit(int context)
{
    uint16_t* const slot = contexts_ + (context & (kArithContexts - 1));
    const uint32_t c = *slot;
    // The less probable symbol takes the top t values of the range; ties make 1 the less probable.
    const intptr_t state = AC_Steps.stateLog[c];
    const uint32_t mps = uint32_t(~state) & 1;
    const uint32_t t = AC_Steps.xExp[rangeLog_ + (state >> 1)];
    const uint32_t rest = range_ - t;
    const uint32_t split = low_ + rest;
    const uint32_t value = uint32_t(window_ >> 32);
    uint32_t hit = 0;
#if defined(__x86_64__)
    // Compilers tend to branch here; conditional moves keep the step free of mispredictions.
    uint32_t range = rest, low = low_;
    asm("cmpl %[split], %[value]\n\t"
        "cmovael %[t], %[range]\n\t"
        "cmovael %[split], %[low]\n\t"
        "setae %b[hit]"
        : [range] "+r"(range), [low] "+r"(low), [hit] "+q"(hit)
        : [split] "r"(split), [value] "r"(value), [t] "r"(t)
        : "cc");
    range_ = range;
    low_ = low;
#else
    hit = value >= split;
    const uint32_t mask = 0u - hit;
    range_ = rest ^ ((rest ^ t) & mask);
    low_ += rest & mask;
#endif
    const uint32_t n = AC_Steps.normShift[range_];
    rangeLog_ = AC_Steps.normLog[range_];
    const uint32_t bit = mps ^ hit;
    // One more of the decided symbol (1: low byte, 0: high byte); a full count halves both instead.
    const uint32_t shift = (bit ^ 1) << 3;
    *slot = uint16_t(((c >> shift) & 255) == 255 ? (c >> 1) & 0x7F7F : c + (1u << shift));

    // Renormalisation doubles R until it reaches 128, V taking one bit of the pending byte per
    // doubling; all doublings happen in one step. A byte boundary inside them (every 8 doublings)
    // loads the next byte, cuts L and V to 24 bits and keeps the interval below the window top.
    // Just after a doubling L is even, so that top is above it and R stays at least 1: one
    // boundary per renormalisation at most.
    if (__builtin_expect(int(n) < left_, 1)) {
        left_ -= n;
        range_ <<= n;
        low_ <<= n;
        window_ <<= n;
        return int(bit);
    }
    range_ <<= left_;
    low_ = (low_ << left_) & 0xFFFFFF;
    const uint64_t v24 = (window_ << left_) & (uint64_t(0xFFFFFF) << 32);
    pending_ = LoadByte();
    const uint32_t room = 0xFFFFFF - low_;
    range_ = room < range_ ? room : range_;
    const int m = AC_Steps.normShift[range_];
    rangeLog_ = AC_Steps.normLog[range_];
    left_ = 8 - m;
    range_ <<= m;
    low_ <<= m;
    window_ = (v24 | uint64_t(pending_) << 24) << m;
    return int(bit);
}

inline int ArithmCode::DecodeBit(int context)
{
    ArithmRun run(*this);
    return run.Bit(context);
}

}  // namespace zolt3
