/*
 * Mixes each input frame down to two samples with one left and one right weight per input channel.
 * The weights depend on the mode and the channel count; they are chosen at construction and
 * configuration, and again when an insert brings another count. Open must succeed before frames
 * are accepted, because it allocates the output buffer. Inserts fill that buffer and Process in
 * the base class finishes the frame.
 */
#include "TransDecoder/Audio/DownMixer.h"

#include <new>

#include "Common/Log.h"
#include "TransDecoder/Audio/AudioChannels.h"

namespace {

// Coefficients by role (Q11) and, per mode, the role of each input channel in stream order.
constexpr int32_t DM_L8[8] = {795, 562, 0, 689, 397, 689, 397, 562};
constexpr int32_t DM_R8[8] = {0, 562, 795, 397, 689, 397, 689, 562};
constexpr int32_t DM_L6[6] = {1083, 766, 0, 938, 541, 766};
constexpr int32_t DM_R6[6] = {0, 766, 1083, 541, 938, 766};
constexpr int32_t DM_L4[4] = {1199, 848, 0, 848};
constexpr int32_t DM_R4[4] = {0, 848, 1199, 848};
constexpr int32_t DM_LQ[4] = {865, 0, 749, 432};
constexpr int32_t DM_RQ[4] = {0, 865, 432, 749};

constexpr int ModeMap8[3][8] = {{0, 1, 2, 3, 4, 5, 6, 7}, {0, 2, 1, 7, 3, 4, 5, 6}, {0, 2, 5, 6, 1, 7, 3, 4}};
// Indexed by input position, giving the slot in the coefficient tables. In mode 1 the second of
// six channels uses slot 2, the right channel, with weights 0 and 1083.
constexpr int ModeMap6[3][6] = {{0, 1, 2, 3, 4, 5}, {0, 2, 1, 5, 3, 4}, {0, 2, 3, 4, 1, 5}};
// Mode 2 has no row here; with four channels it uses DM_LQ and DM_RQ in input order, so this table
// must not be indexed with 2.
constexpr int ModeMap4[2][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}};

int16_t Saturate(int32_t v)
{
    return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

}  // namespace

int CDownMixer::ChannelRole(int mode, int channels, int index)
{
    // the coefficient slots of each table, by role
    static constexpr int kRoles8[8] = {kLeft, kCentre, kRight, kLeftSurround, kRightSurround, kLeftBack, kRightBack, kLfe};
    static constexpr int kRoles6[6] = {kLeft, kCentre, kRight, kLeftSurround, kRightSurround, kLfe};
    static constexpr int kRoles4[4] = {kLeft, kCentre, kRight, kBackCentre};
    static constexpr int kQuad[4] = {kLeft, kRight, kLeftSurround, kRightSurround};  // mode 2
    mode = mode < 0 ? 0 : mode > 2 ? 2 : mode;
    if (index < 0 || index >= channels)
        return -1;
    // Roles exist for exactly 8, 6 or 4 channels, while ChooseCoefficients also accepts the counts
    // between them.
    switch (channels) {
    case 8: return kRoles8[ModeMap8[mode][index]];
    case 6: return kRoles6[ModeMap6[mode][index]];
    case 4: return mode == 2 ? kQuad[index] : kRoles4[ModeMap4[mode][index]];
    default: return -1;
    }
}

CDownMixer::CDownMixer(int mode) : CAudioPluginBase(kMaxChannels)
{
    LogPrint(3, LogTimer(), "DWMX", "DownMixer Plugin mode %i", mode);
    mode_ = mode < 0 ? 0 : mode > 2 ? 2 : mode;
    // An insert chooses weights only when the count changes, so a set that fits input_ must be
    // ready from the start.
    ChooseCoefficients(input_.channels);
}

CDownMixer::~CDownMixer() { Close(); }

const char* CDownMixer::Name()
{
    switch (mode_) {
    case 0: return "DownMix Film";
    case 1: return "DownMix SMPTE";
    case 2: return "DownMix PC/DTS";
    default: return "DownMix Unknown";
    }
}

bool CDownMixer::Open()
{
    // A repeated Open keeps the buffer and only restarts the counts.
    if (!out_)
        out_ = new (std::nothrow) int16_t[kFrames * 2]();
    taken_ = 0;
    frameCount_ = 0;
    return out_ != nullptr;
}

void CDownMixer::Close()
{
    delete[] out_;
    // The null pointer makes inserts return 0 and lets the destructor call Close again.
    out_ = nullptr;
}

bool CDownMixer::SetInputConfig(AudioFmt fmt)
{
    input_ = fmt;
    output_ = fmt;
    output_.channels = 2;
    output_.bits = 16;
    ChooseCoefficients(fmt.channels);
    return true;
}

void CDownMixer::ChooseCoefficients(int channels)
{
    auto take = [this](int n, const int* map, const int32_t* l, const int32_t* r) {
        count_ = n;
        for (int i = 0; i < n; ++i) {
            left_[i] = map ? l[map[i]] : l[i];
            right_[i] = map ? r[map[i]] : r[i];
        }
    };
    // 2048 is 1.0 in Q11, so stereo passes unchanged and mono goes to both sides at full level.
    static constexpr int32_t kPassL[2] = {2048, 0};
    static constexpr int32_t kPassR[2] = {0, 2048};
    static constexpr int32_t kMono[1] = {2048};
    // Counts between the tables use the next smaller one: 7 channels mix the first 6, and 3 pass
    // the first 2.
    if (channels >= 8)
        take(8, ModeMap8[mode_], DM_L8, DM_R8);
    else if (channels >= 6)
        take(6, ModeMap6[mode_], DM_L6, DM_R6);
    else if (channels >= 4)
        take(4, mode_ == 2 ? nullptr : ModeMap4[mode_], mode_ == 2 ? DM_LQ : DM_L4, mode_ == 2 ? DM_RQ : DM_R4);
    else if (channels >= 2)
        take(2, nullptr, kPassL, kPassR);
    else
        take(1, nullptr, kMono, kMono);
}

int CDownMixer::InsertInterleaved(const void* samples, int channels, int frames)
{
    if (!samples || !out_ || channels < 1 || channels > 255 || frames <= 0)
        return 0;
    if (TakeChannelCount(channels, "DWMX"))
        ChooseCoefficients(channels);
    const int n = frames < kFrames - taken_ ? frames : kFrames - taken_;
    const int16_t* in = static_cast<const int16_t*>(samples);
    int16_t* out = out_ + taken_ * 2;
    for (int f = 0; f < n; ++f, in += channels, out += 2) {
        int32_t l = 0;
        int32_t r = 0;
        for (int c = 0; c < count_; ++c) {
            // Eight channels at 32767 with left weights totalling 4091 sum to 134049797, which
            // still fits 32 bits; shifted down it is 65454 and is clipped to 32767.
            l += in[c] * left_[c];
            r += in[c] * right_[c];
        }
        // Loud surround material can exceed full scale: clip rather than wrap.
        out[0] = Saturate(l >> 11);
        out[1] = Saturate(r >> 11);
    }
    taken_ += n;
    return n;
}

int CDownMixer::ExtractInterleaved(void* out, int channels)
{
    // Copies the frame finished by the last Process; the next insert after that starts overwriting
    // it.
    if (out && out_)
        CopyInterleaved(static_cast<int16_t*>(out), channels, out_, 2, frameCount_);
    return kFrames;
}

CAudioOutputPlugin* CreateDownMix(int mode) { return new (std::nothrow) CDownMixer(mode); }
