// Output frames in card memory: each is an engine output frame (the converter writes into it) and
// a card video frame (the driver schedules it). One card-made frame per eye; before scheduling the
// frame's ancillary packets and time codes go onto the card frames; while playing, the card reads
// its HDR metadata and 3D layout through the extension interfaces.
#pragma once
#include <cstdint>

#include "Drivers/DeckLink/DeckLinkApi.h"
#include "TransDecoder/Output/VideoOutFrame.h"

// One ancillary packet handed to the card: a whole copy of the frame's packet.
class CBmVancPacket final : public BmRefCounted<IDeckLinkAncillaryPacket> {
public:
    explicit CBmVancPacket(const VideoAnc& anc) { anc_.InsertFrom(&anc); }

    BMResult GetBytes(uint32_t format, const void** data, uint32_t* size) override;
    uint8_t GetDID() override { return anc_.did; }
    uint8_t GetSDID() override { return anc_.sdid; }
    uint32_t GetLineNumber() override { return anc_.line; }
    uint8_t GetDataStreamIndex() override { return 0; }

private:
    ~CBmVancPacket() override = default;
    VideoAnc anc_;
};

// One eye: the card frame (null when absent) and which time codes were set on it.
class CBmSubFrame final : public IDeckLinkVideoFrame {
public:
    CBmSubFrame() = default;
    ~CBmSubFrame() override;

    BMResult QueryInterface(BMIid iid, void** out) override;
    uint32_t AddRef() override { return card ? card->AddRef() : 0; }
    uint32_t Release() override;
    long GetWidth() override { return card ? card->GetWidth() : 0; }
    long GetHeight() override { return card ? card->GetHeight() : 0; }
    long GetRowBytes() override { return card ? card->GetRowBytes() : 0; }
    uint32_t GetPixelFormat() override { return card ? card->GetPixelFormat() : 0; }
    uint32_t GetFlags() override { return card ? card->GetFlags() : 0; }
    BMResult GetBytes(void** buffer) override;
    BMResult GetTimecode(uint32_t format, IDeckLinkTimecode** timecode) override;
    BMResult GetAncillaryData(void** ancillary) override;

    // Time-code flags cleared, packets detached.
    void Reset();
    BMResult AddVanc(const VideoAnc& anc);
    void SetupTC(const VideoTimeCode& code, uint32_t format);

    IDeckLinkMutableVideoFrame* card = nullptr;
    bool vitc1 = false, vitc2 = false, ltc = false;
};

class CBmFrame final
    : public VideoOutFrame,
      public BmRefCounted<IDeckLinkVideoFrame, IDeckLinkVideoFrameMetadataExtensions, IDeckLinkVideoFrame3DExtensions> {
public:
    CBmFrame(IDeckLinkOutput* output, const VideoFmt& format, bool psf, bool invertSdFields);

    void Reset() override;
    void PrepareToSchedule();
    bool HasCardFrame() const { return left_.card != nullptr; }
    bool IsStereo() const { return stereo_; }
    bool HasRightEye() const { return right_.card != nullptr; }

    BMResult QueryInterface(BMIid iid, void** out) override;
    long GetWidth() override { return left_.GetWidth(); }
    long GetHeight() override { return left_.GetHeight(); }
    long GetRowBytes() override { return left_.GetRowBytes(); }
    uint32_t GetPixelFormat() override { return left_.GetPixelFormat(); }
    uint32_t GetFlags() override;
    BMResult GetBytes(void** buffer) override { return left_.GetBytes(buffer); }
    BMResult GetTimecode(uint32_t format, IDeckLinkTimecode** timecode) override
    {
        return left_.GetTimecode(format, timecode);
    }
    BMResult GetAncillaryData(void** ancillary) override { return left_.GetAncillaryData(ancillary); }

    BMResult GetInt(uint32_t id, int64_t* value) override;
    BMResult GetFloat(uint32_t id, double* value) override;
    BMResult GetFlag(uint32_t, bool*) override { return BM_E_FAIL; }
    BMResult GetString(uint32_t, const char**) override { return BM_E_FAIL; }

    uint32_t Get3DPackingFormat() override { return bmd::Packing3DLeft; }
    BMResult GetFrameForRightEye(IDeckLinkVideoFrame** rightEye) override;

    // Set by the pool.
    bool hdrFlag = false;
    uint32_t colourSpace = bmd::Space709;

private:
    ~CBmFrame() override;
    bool MakeEye(IDeckLinkOutput* output, const VideoFmt& format, int viewIndex, CBmSubFrame& eye);
    void PrepareEye(int viewIndex, CBmSubFrame& eye, bool secondField);

    CBmSubFrame left_, right_;
    bool stereo_ = false;
    bool psf_ = false;
    bool invertSd_ = false;
    EOTF eotf_ = OTF_SDR;
};

// Paints black the card lines outside the picture: 0 .. first - 1 and first + height .. the end.
void ClearUnvis(IDeckLinkMutableVideoFrame* card, VideoPack pack, int first, int height);
