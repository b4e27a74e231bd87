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
struct ArithmStepTables {
    int16_t stateLog[65536];  // per context value c: 2 (xLog[k] - xLog[Z + O + 1] + 68) + the less probable symbol
    int16_t rangeLog[256];    // xLog[R - 1]
    uint8_t normShift[256];   // doublings that bring R to 128 or more; 8 for 0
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
        : ac_(ac), contexts_(ac.contexts), data_(ac.data), range_(uint32_t(ac.range)), low_(ac.low),
          value_(ac.value), pending_(ac.pending), left_(-ac.bitCounter), readPos_(ac.readPos),
          fastEnd_(ac.size < ac.avail ? ac.size : ac.avail)
    {
    }
    ~ArithmRun()
    {
        ac_.range = int32_t(range_);
        ac_.low = low_;
        ac_.value = value_;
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
    uint32_t low_;
    uint32_t value_;
    uint32_t pending_;
    int32_t left_;  // bits of the pending byte still to shift in, 1..8 (minus the bit counter)
    int32_t readPos_;
    const int32_t fastEnd_;
};

[[gnu::always_inline]] inline int ArithmRun::Bit(int context)
{
    uint16_t& slot = contexts_[context & (kArithContexts - 1)];
    uint32_t c = slot;
    const uint32_t zeros = c >> 8;
    const uint32_t ones = c & 255;
    // The less probable symbol takes the top t values of the range; ties make 1 the less probable.
    const int state = AC_Steps.stateLog[c];
    const int lps = state & 1;
    const uint32_t t = AC_xExp[AC_Steps.rangeLog[range_] + (state >> 1)];
    const uint32_t split = low_ + range_ - t;
    const bool lpsHit = value_ >= split;
    low_ = lpsHit ? split : low_;
    range_ = lpsHit ? t : range_ - t;
    const int bit = lpsHit ? lps : lps ^ 1;
    // A full count halves both instead of growing.
    if ((bit ? ones : zeros) == 255)
        c = (c >> 1) & 0x7F7F;
    else
        c += bit ? 1 : 0x100;
    slot = uint16_t(c);

    // Renormalisation doubles R until it reaches 128, shifting in one bit of the pending byte per
    // doubling. When the pending byte has bits enough, all doublings happen in one step.
    const int n = AC_Steps.normShift[range_];
    if (n < left_) {
        left_ -= n;
        range_ <<= n;
        low_ <<= n;
        value_ = (value_ << n) | ((pending_ >> left_) & ((1u << n) - 1));
        return bit;
    }
    // Otherwise one at a time across the byte boundary.
    while (range_ < 128) {
        range_ <<= 1;
        low_ <<= 1;
        value_ = (value_ << 1) | ((pending_ >> --left_) & 1);
        if (left_ == 0) {
            // Every 8 doublings: next byte, 24-bit registers, and no interval past the window top.
            left_ = 8;
            pending_ = LoadByte();
            low_ &= 0xFFFFFF;
            value_ &= 0xFFFFFF;
            const uint32_t room = 0xFFFFFF - low_;
            if (room < range_)
                range_ = room;
        }
    }
    return bit;
}

inline int ArithmCode::DecodeBit(int context)
{
    ArithmRun run(*this);
    return run.Bit(context);
}

}  // namespace zolt3
