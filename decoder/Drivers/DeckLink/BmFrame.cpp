/*
 * Makes engine output frames whose pixels live in DeckLink card frames, so the converter writes
 * straight into card memory. The constructor creates a card frame for the left eye, and one for
 * the right when the format is stereo, and points the engine views at their bytes. For each use,
 * Reset clears the previous time-code flags and packets, the engine fills the views, and
 * PrepareToSchedule copies packets and time codes onto the card frames. After that the card reads
 * the frame through QueryInterface and the getters, which expose HDR and 3D only when the frame
 * has them.
 */
#include "Drivers/DeckLink/BmFrame.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Common/Log.h"
#include "Convert/Packers.h"
#include "Drivers/DeckLink/BmFormats.h"

namespace {
constexpr const char* kTag = "BMFR";
constexpr int kClearMaxPixels = 8192;
}  // namespace

// ---- ancillary packet ----

BMResult CBmVancPacket::GetBytes(uint32_t format, const void** data, uint32_t* size)
{
    // The data is served only in the width it is stored in, never converted; a mismatched request
    // gets null, size 0 and BM_E_NOTIMPL. The size is in bytes, hence twice the count for 16-bit
    // words. The pointer leads into this packet and dies with it.
    if (!anc_.Is8Bit() && format == bmd::AncUInt16) {
        *data = anc_.data, *size = 2u * anc_.count;
        return BM_S_OK;
    }
    if (anc_.Is8Bit() && format == bmd::AncUInt8) {
        *data = anc_.Bytes(), *size = anc_.count;
        return BM_S_OK;
    }
    *data = nullptr, *size = 0;
    return BM_E_NOTIMPL;
}

// ---- one eye ----

CBmSubFrame::~CBmSubFrame()
{
    if (card)
        card->Release();  // our reference from CreateVideoFrame
}

BMResult CBmSubFrame::QueryInterface(BMIid iid, void** out)
{
    if (!card) {
        *out = nullptr;
        return BM_E_NOINTERFACE;
    }
    return card->QueryInterface(iid, out);
}

uint32_t CBmSubFrame::Release()
{
    if (!card)
        return 0;
    const uint32_t left = card->Release();
    // At zero the card frame is gone, so the pointer is cleared to keep the destructor from
    // releasing it a second time.
    if (!left)
        card = nullptr;
    return left;
}

BMResult CBmSubFrame::GetBytes(void** buffer)
{
    if (!card) {
        *buffer = nullptr;
        return BM_E_NOINTERFACE;
    }
    return card->GetBytes(buffer);
}

BMResult CBmSubFrame::GetTimecode(uint32_t format, IDeckLinkTimecode** timecode)
{
    // Answers only for codes set since the last Reset. Reset clears the flags but not the codes in
    // the card frame, so without this test a reused frame could show an old time code.
    const bool set = (format == bmd::TcVitcField1 && vitc1) || (format == bmd::TcVitcField2 && vitc2) ||
                     (format == bmd::TcLtc && ltc);
    if (!card || !set) {
        *timecode = nullptr;
        return BM_E_NOINTERFACE;
    }
    return card->GetTimecode(format, timecode);
}

BMResult CBmSubFrame::GetAncillaryData(void** ancillary)
{
    if (!card) {
        *ancillary = nullptr;
        return BM_E_NOINTERFACE;
    }
    return card->GetAncillaryData(ancillary);
}

void CBmSubFrame::Reset()
{
    // Has to run before a frame is filled again: AddVanc only attaches, so packets from the
    // previous use would otherwise go out once more.
    vitc1 = vitc2 = ltc = false;
    void* packets = nullptr;
    if (card && card->QueryInterface(IID_BmAncillaryPackets, &packets) == BM_S_OK && packets) {
        auto* p = static_cast<IDeckLinkVideoFrameAncillaryPackets*>(packets);
        p->DetachAllPackets();
        // Gives back the reference that QueryInterface added; the card frame itself stays.
        p->Release();
    }
}

BMResult CBmSubFrame::AddVanc(const VideoAnc& anc)
{
    void* packets = nullptr;
    if (!card || card->QueryInterface(IID_BmAncillaryPackets, &packets) != BM_S_OK || !packets)
        return BM_E_NOINTERFACE;
    auto* p = static_cast<IDeckLinkVideoFrameAncillaryPackets*>(packets);
    // The packet copies the data, so the engine's frame may change its own packets afterwards.
    auto* packet = new CBmVancPacket(anc);
    const BMResult r = p->AttachPacket(packet) == BM_S_OK ? BM_S_OK : BM_E_NOINTERFACE;
    packet->Release();  // the card's reference keeps it until DetachAllPackets
    p->Release();
    return r;
}

void CBmSubFrame::SetupTC(const VideoTimeCode& code, uint32_t format)
{
    if (!card || !code.IsValid())
        return;
    uint32_t flags = 0;
    if (format == bmd::TcVitcField2) {
        // The field mark is forced for the second field, whatever the code says; the other formats
        // take it from TC_FIELD.
        flags = bmd::TcFieldMark | ((code.flags & VideoTimeCode::TC_DROP) ? bmd::TcIsDropFrame : 0);
    } else {
        flags = ((code.flags & VideoTimeCode::TC_DROP) ? bmd::TcIsDropFrame : 0) |
                ((code.flags & VideoTimeCode::TC_FIELD) ? bmd::TcFieldMark : 0);
    }
    const BMResult r =
        card->SetTimecodeFromComponents(format, code.hours, code.minutes, code.seconds, code.frames, flags);
    if (r != BM_S_OK) {
        LogPrint(5, LogTimer(), kTag, "VITC2 set ERR = %s\n", BmError(r));
        return;
    }
    (format == bmd::TcVitcField1 ? vitc1 : format == bmd::TcVitcField2 ? vitc2 : ltc) = true;
    // Comes after the time code is accepted and flagged, so a failure here loses the user bits but
    // keeps the time code.
    if (code.flags & VideoTimeCode::TC_USERBITS) {
        const BMResult u = card->SetTimecodeUserBits(format, code.userBits);
        if (u != BM_S_OK)
            LogPrint(5, LogTimer(), kTag, "VITC UserData set ERR = %s\n", BmError(u));
    }
}

// ---- the frame ----

void ClearUnvis(IDeckLinkMutableVideoFrame* card, VideoPack pack, int first, int height)
{
    void* bytes = nullptr;
    if (!card || card->GetBytes(&bytes) != BM_S_OK || !bytes)
        return;
    const int width = std::min<int>(int(card->GetWidth()), kClearMaxPixels);
    const int rows = int(card->GetHeight());
    const long rowBytes = card->GetRowBytes();
    const bool rgb = VideoPackEncoding(pack) == ENCODING_RGB;
    const EColorSampling sampling = rgb ? SAMPLING_444 : SAMPLING_422;
    PackLineFunc packLine = TrioPackFunc(pack, 8, sampling);
    if (!packLine)
        return;
    // One black line is built and copied to the rows outside the picture. Chroma 128 is neutral
    // for YCC, while RGB needs 0 in all three planes.
    std::vector<uint8_t> y(size_t(width), 0), c(size_t(width), rgb ? 0 : 128);
    // The 64 spare bytes leave room for a packer that writes past the row end; only rowBytes are
    // copied out.
    std::vector<uint8_t> line(size_t(rowBytes) + 64, 0);
    packLine(line.data(), y.data(), c.data(), c.data(), width);
    // With 486 rows, first 3 and height 480, this paints rows 0 to 2 and 483 to 485.
    for (int n = 0; n < rows; ++n)
        if (n < first || n >= first + height)
            memcpy(static_cast<uint8_t*>(bytes) + n * rowBytes, line.data(), size_t(rowBytes));
}

CBmFrame::CBmFrame(IDeckLinkOutput* output, const VideoFmt& format, bool psf, bool invertSdFields)
    : stereo_(format.viewsMinus1 > 0), psf_(psf), invertSd_(invertSdFields), eotf_(format.eotf)
{
    // The right eye is tried only after the left succeeds. A constructor cannot return failure, so
    // callers have to check HasCardFrame() and, for stereo, HasRightEye().
    if (MakeEye(output, format, 0, left_) && stereo_)
        MakeEye(output, format, 1, right_);
}

CBmFrame::~CBmFrame()
{
    // the views describe card memory: nothing of theirs is ours to free
    for (VideoComplete& v : view) {
        v.ClearLayout();
        v.owned = nullptr;
        v.ownedSize = 0;
    }
}

bool CBmFrame::MakeEye(IDeckLinkOutput* output, const VideoFmt& format, int viewIndex, CBmSubFrame& eye)
{
    uint32_t pixelFormat = 0;
    VideoPack pack = VP_NULL;
    if (!BmFrameMode(format.bits, format.encoding, &pixelFormat, &pack)) {
        LogPrint(5, LogTimer(), kTag, "Incompatible Fmt %s with %ib", TextEEncoding(format.encoding), format.bits);
        return false;
    }
    const int rowBytes = BmFramePitch(format.width, pixelFormat);
    const int cardHeight = format.height == 480 ? 486 : format.height;
    const int first = invertSd_ ? 4 : format.height == 480 ? 3 : 0;
    IDeckLinkMutableVideoFrame* card = nullptr;
    if (!output || !rowBytes ||
        output->CreateVideoFrame(format.width, cardHeight, rowBytes, pixelFormat, bmd::FrameFlagDefault, &card) !=
            BM_S_OK ||
        !card)
        return false;
    eye.card = card;
    void* bytes = nullptr;
    card->GetBytes(&bytes);
    // The stride is read back from the card frame rather than assumed equal to the requested row
    // bytes.
    const int stride = int(card->GetRowBytes());
    VideoFmt eyeFmt = format;
    // The card frame holds the pixels: no owner block, so nothing frees card memory.
    view[viewIndex].SetPacked(eyeFmt, pack, static_cast<uint8_t*>(bytes) + size_t(first) * size_t(stride), stride,
                              stride, nullptr, 0);
    // Done once at creation, since the view covers only the picture and the converter does not
    // reach these lines.
    if (cardHeight != format.height || first)
        ClearUnvis(card, pack, first, format.height);
    return true;
}

BMResult CBmFrame::QueryInterface(BMIid iid, void** out)
{
    *out = nullptr;
    switch (iid) {
    case IID_BmUnknown:
    case IID_BmVideoFrame: *out = static_cast<IDeckLinkVideoFrame*>(this); break;
    case IID_BmFrame3D:
        // Optional interfaces are refused when the frame lacks the feature, which is how the card
        // learns that there is no second eye or no HDR metadata.
        if (right_.card)
            *out = static_cast<IDeckLinkVideoFrame3DExtensions*>(this);
        break;
    case IID_BmFrameMetadata:
        if (hdrFlag)
            *out = static_cast<IDeckLinkVideoFrameMetadataExtensions*>(this);
        break;
    // Packets belong to the left card frame, which counts its own reference, so this path skips
    // the AddRef below.
    case IID_BmAncillaryPackets: return left_.QueryInterface(iid, out);
    default: break;
    }
    if (!*out)
        return BM_E_NOINTERFACE;
    AddRef();
    return BM_S_OK;
}

// The flag and the metadata interface both depend on hdrFlag, so the card is never told of
// metadata it cannot fetch.
uint32_t CBmFrame::GetFlags() { return left_.GetFlags() | (hdrFlag ? bmd::FrameContainsHDRMetadata : 0); }

BMResult CBmFrame::GetInt(uint32_t id, int64_t* value)
{
    if (id == bmd::MetaColorspace) {
        *value = colourSpace;
        return BM_S_OK;
    }
    // Curves other than HLG and PQ, SDR included, report 0.
    if (id == bmd::MetaEotf) {
        *value = eotf_ == OTF_HLG ? 3 : eotf_ == OTF_PQ ? 2 : 0;
        return BM_S_OK;
    }
    LogPrint(4, LogTimer(), kTag, "VideoHDR::GetInt unknown meta ID 0x%X", id);
    return BM_E_FAIL;
}

BMResult CBmFrame::GetFloat(uint32_t id, double* value)
{
    switch (id) {
    case bmd::MetaRedX: *value = hdr.redX; break;
    case bmd::MetaRedY: *value = hdr.redY; break;
    case bmd::MetaGreenX: *value = hdr.greenX; break;
    case bmd::MetaGreenY: *value = hdr.greenY; break;
    case bmd::MetaBlueX: *value = hdr.blueX; break;
    case bmd::MetaBlueY: *value = hdr.blueY; break;
    case bmd::MetaWhiteX: *value = hdr.whiteX; break;
    case bmd::MetaWhiteY: *value = hdr.whiteY; break;
    case bmd::MetaMaxMastering: *value = hdr.masterMax; break;
    case bmd::MetaMinMastering: *value = hdr.masterMin; break;
    case bmd::MetaMaxCLL: *value = hdr.maxCLL; break;
    case bmd::MetaMaxFALL: *value = hdr.maxFALL; break;
    default: return BM_E_FAIL;
    }
    return BM_S_OK;
}

BMResult CBmFrame::GetFrameForRightEye(IDeckLinkVideoFrame** rightEye)
{
    *rightEye = nullptr;
    if (!right_.card)
        return BM_E_NOINTERFACE;
    void* out = nullptr;
    // Hands out the card's own frame, not the CBmSubFrame wrapper; QueryInterface adds the
    // reference that the receiver releases.
    if (right_.card->QueryInterface(IID_BmVideoFrame, &out) != BM_S_OK || !out)
        return BM_E_NOINTERFACE;
    *rightEye = static_cast<IDeckLinkVideoFrame*>(out);
    return BM_S_OK;
}

void CBmFrame::Reset()
{
    VideoOutFrame::Reset();
    left_.Reset();
    right_.Reset();
}

void CBmFrame::PrepareEye(int viewIndex, CBmSubFrame& eye, bool secondField)
{
    const VideoComplete& v = view[viewIndex];
    // The result is ignored: a packet that cannot be attached is left out and the frame still goes
    // out.
    for (int i = 0; i < v.AncCount(); ++i)
        eye.AddVanc(*v.Anc(i));
    for (const VideoTimeCode& tc : v.timeCodes) {
        switch (tc.Kind()) {
        case 0:
            eye.SetupTC(tc, bmd::TcVitcField1);
            // A frame with two fields but no code of kind 1 repeats the kind 0 code on field 2, so
            // both fields carry one.
            if (secondField && !v.HasTC(1))
                eye.SetupTC(tc, bmd::TcVitcField2);
            break;
        case 1:
            // For a progressive frame that is not PsF, a kind 1 code is dropped.
            if (secondField)
                eye.SetupTC(tc, bmd::TcVitcField2);
            break;
        case 2: eye.SetupTC(tc, bmd::TcLtc); break;
        default: break;
        }
    }
}

void CBmFrame::PrepareToSchedule()
{
    // PsF carries a progressive picture as two fields, so it needs both codes too. View 0 decides
    // for both eyes.
    const bool secondField = view[0].interlaced || psf_;
    PrepareEye(0, left_, secondField);
    if (right_.card)
        PrepareEye(1, right_, secondField);
}
