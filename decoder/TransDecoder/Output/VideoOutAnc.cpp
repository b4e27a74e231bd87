// Time codes and ancillary packets of output frames: the time-code modes, the DID-to-line map
// from the profile and the test data of the banner.
#include <algorithm>
#include <cstring>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "TransDecoder/Output/VideoOutput.h"
#include "Transport/AncRecords.h"

namespace {

// The kind takes bits 5 and 6 of the flags, so the mask is 0x60 and kinds run from 0 to 3.
constexpr int kTimeCodeKindShift = 5;
constexpr uint8_t kTimeCodeKindMask = 3 << kTimeCodeKindShift;

// Works on a copy and keeps the other flag bits; kind 2 sets 0x40. A kind above 3 would spill
// outside the mask.
VideoTimeCode WithKind(VideoTimeCode tc, int kind)
{
    tc.flags = uint8_t((tc.flags & ~kTimeCodeKindMask) | kind << kTimeCodeKindShift);
    return tc;
}

// A packet of bytes carried as 10-bit words with their parity bits.
void AddTestPacket(VideoComplete& view, uint8_t did, uint8_t sdid, const uint8_t* bytes, int count, int flags)
{
    VideoAnc anc;
    AncInitBytes(anc, did, sdid, bytes, count, 0, flags);
    AncRepackTo10b(anc);
    view.AddVideoAnc(&anc);
}

}  // namespace

// Reads up to eight DID and line pairs. The map is cleared first, so entries from an earlier read
// do not linger; when two keys name the same DID, the higher index wins.
void CVideoOutputComponent::ReadVancMap()
{
    didLines_.clear();
    for (int i = 0; i < 8; ++i) {
        char key[32];
        slprintf(key, sizeof key, "VANC_DID_%i", i);
        unsigned v = unsigned(DefSection->GetInt(key, 0)) & 0xFFFF;
        // Zero marks an unused key, so DID 0 cannot be mapped.
        if (v == 0)
            continue;
        uint8_t did = uint8_t(v);
        // an 8-bit DID, or the same DID written in its 10-bit form with parity bits
        if (v >= 256 && v != AncGet10bOf(did)) {
            LogPrint(4, LogTimer(), kTag, "%s 0x%X is not a DID, ignored", key, v);
            continue;
        }
        slprintf(key, sizeof key, "VANC_LINE_%i", i);
        uint16_t line = uint16_t(DefSection->GetInt(key, 0));
        didLines_[did] = line;
        LogPrint(3, LogTimer(), kTag, "Move VANC DID %hu to line %u", (unsigned short)did, unsigned(line));
    }
}

int CVideoOutputComponent::VancLine(uint8_t did)
{
    auto it = didLines_.find(did);
    return it == didLines_.end() ? -1 : it->second;
}

// Mode 0 strips the time codes. Mode 2 makes sure kinds 0 and 2 come as a pair, copying whichever
// is present to the other; a view with neither or both is unchanged. Other modes pass the time
// codes through.
void CVideoOutputComponent::PrepareTimeCodes(VideoOutFrame* frame)
{
    int mode = capability.TimeCodeMode();
    // Keeps the index inside the frame's view array.
    int views = std::min(frame->Views(), int(VideoMedia::MAX_VIEWS));
    for (int i = 0; i < views; ++i) {
        VideoComplete& view = frame->view[i];
        if (mode == 0) {
            view.timeCodes.clear();
        } else if (mode == 2 && !view.timeCodes.empty()) {
            bool has0 = view.HasTC(0);
            bool has2 = view.HasTC(2);
            if (has0 && !has2)
                view.AddTimeCode(WithKind(view.GetTimeCode(0), 2));
            if (has2 && !has0)
                view.AddTimeCode(WithKind(view.GetTimeCode(2), 0));
        }
    }
}

void CVideoOutputComponent::PrepareAncs(VideoOutFrame* frame)
{
    int views = std::min(frame->Views(), int(VideoMedia::MAX_VIEWS));
    // A device without VANC gets no packets, and the views are cleared whether in use or not.
    if (!capability.Vanc()) {
        for (VideoComplete& view : frame->view)
            view.RemVideoAncs();
        return;
    }
    if (didLines_.empty())
        return;
    for (int i = 0; i < views; ++i) {
        VideoComplete& view = frame->view[i];
        for (int k = 0; k < view.AncCount(); ++k) {
            VideoAnc* anc = view.Anc(k);
            // Only packets with a mapped DID are moved; the others keep the line they arrived
            // with.
            auto it = didLines_.find(anc->did);
            if (it != didLines_.end())
                anc->line = it->second;
        }
    }
}

// Fills the first view only. testVanc_ 1 selects the caption packet, any other non-zero value the
// digits.
void CVideoOutputComponent::AddBannerTestData(VideoOutFrame* frame)
{
    VideoComplete& view = frame->view[0];
    if (testVanc_ == 1) {
        // a caption distribution packet
        static const uint8_t kCdp[43] = {0x96, 0x69, 0x2B, 0x7F, 0x43, 0x93, 0x99, 0x72, 0xEA, 0xFD, 0x80,
                                         0x80, 0xFA, 0x00, 0x00, 0xFA, 0x00, 0x00, 0xFA, 0x00, 0x00, 0xFA,
                                         0x00, 0x00, 0xFA, 0x00, 0x00, 0xFA, 0x00, 0x00, 0xFA, 0x00, 0x00,
                                         0xFA, 0x00, 0x00, 0xFA, 0x00, 0x00, 0x74, 0x93, 0x99, 0x25};
        AddTestPacket(view, 0x61, 0x01, kCdp, int(sizeof kCdp), view.interlaced ? 0 : 3);
    } else if (testVanc_ != 0) {
        static const char kDigits[] = "1234567890";
        AddTestPacket(view, 0x60, 0, reinterpret_cast<const uint8_t*>(kDigits), int(strlen(kDigits)), 0);
    }
    if (testTimeCodes_) {
        VideoTimeCode tc;
        tc.SetTime(1, 2, 3, 4);
        // The same time goes in once for each kind, so each form can be checked at the output.
        for (int kind : {0, 1, 2})
            view.AddTimeCode(WithKind(tc, kind));
    }
}
