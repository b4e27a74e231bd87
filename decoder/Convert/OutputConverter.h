// The output converter: the one object between the decoder core and the output driver. It holds
// the colour LUTs by handing them to the LUT engine, which it owns; without an engine (no compute
// device) every LUT Add and Has answers false and every Rem does nothing.
#pragma once
#include "Convert/ColorLut1D.h"
#include "Convert/ColorLut3D.h"
#include "Convert/ConvertLut.h"
#include "Convert/FalseColor.h"
#include <atomic>
#include <mutex>
#include <string>

#include "Common/VideoFrame.h"
#include "Common/VideoMedia.h"
#include "Convert/ScaleUniArea.h"

class COutputConverter {
public:
    virtual ~COutputConverter() = default;

    // Whether the converter feeds the previews from what it packs.
    virtual void UpdatePreview(bool on) = 0;
    // A banner or pattern picture into every view of dst (scaled to the output size first) with the
    // banner text rows drawn on it; -1 when dst or picture is null, else 0.
    virtual int PackBanner(VideoMedia* dst, VideoFrame* picture, const VideoHdrMeta* hdr, bool banner) = 0;
    // The three banner text rows; an empty text switches a row off. row counts fortieths of the height.
    virtual int ScreenErr(const char* text, int row) = 0;
    virtual int ScreenServ(const char* text, int row) = 0;
    virtual int ScreenInfo(const char* text, int row) = 0;
    // A decoded planar media into the output media in its packing; -1 when either is null, else 0.
    virtual int PackMedia(VideoMedia* dst, VideoMedia* src, const VideoHdrMeta* hdr) = 0;
    // The output device scales: a decoded picture of another size keeps its size in the output.
    virtual void SetHwAnamorph(bool on) = 0;
    // Stereo packing 0 none, 1 line-interleaved, 2 top and bottom, 3 left and right (4 and 5 are
    // kept but split nothing); false, keeping the old mode, for any other.
    virtual bool SetStereoPack(int mode) = 0;

    // The LUT slots, each answering as the engine does. A LUT given is copied into the engine.
    virtual bool AddArt3D(const ColorLut3D& lut) = 0;
    virtual void RemArt3D() = 0;
    virtual bool HasArt3D() = 0;
    virtual bool AddFalseColor(const FalseColor& table);
    virtual bool AddFalseColor(const FalseColorRec* records, int count) = 0;
    virtual void RemFalseColor() = 0;
    virtual bool HasFalseColor() = 0;
    virtual bool AddCal3D(const ColorLut3D& lut) = 0;
    virtual void RemCal3D() = 0;
    virtual bool HasCal3D() = 0;
    virtual bool AddCal1D(const unsigned short* curve, int count) = 0;
    virtual bool AddCal1D(const ColorLut1D& curve) = 0;
    virtual bool AddCal1D(const ColorLut1D3& curves) = 0;
    virtual void RemCal1D() = 0;
    virtual bool HasCal1D() = 0;

    static COutputConverter* Create();
};

class CRealConverter : public COutputConverter {
public:
    // Makes the LUT engine and loads the four LUT files the profile names into it ("LUT_3d1_file",
    // "LUT_3d2_file", "LUT_1d1_file", "LUT_fc_file"); a file that does not load leaves its slot empty.
    CRealConverter();
    ~CRealConverter() override;
    CRealConverter(const CRealConverter&) = delete;
    CRealConverter& operator=(const CRealConverter&) = delete;

    using COutputConverter::AddFalseColor;
    bool AddArt3D(const ColorLut3D& lut) override;
    void RemArt3D() override;
    bool HasArt3D() override;
    bool AddFalseColor(const FalseColorRec* records, int count) override;
    void RemFalseColor() override;
    bool HasFalseColor() override;
    bool AddCal3D(const ColorLut3D& lut) override;
    void RemCal3D() override;
    bool HasCal3D() override;
    bool AddCal1D(const unsigned short* curve, int count) override;
    bool AddCal1D(const ColorLut1D& curve) override;
    bool AddCal1D(const ColorLut1D3& curves) override;
    void RemCal1D() override;
    bool HasCal1D() override;

    void UpdatePreview(bool on) override { preview_ = on; }
    int PackBanner(VideoMedia* dst, VideoFrame* picture, const VideoHdrMeta* hdr, bool banner) override;
    int ScreenErr(const char* text, int row) override { return SetText(kErrRow, text, row); }
    int ScreenServ(const char* text, int row) override { return SetText(kServRow, text, row); }
    int ScreenInfo(const char* text, int row) override { return SetText(kInfoRow, text, row); }
    int PackMedia(VideoMedia* dst, VideoMedia* src, const VideoHdrMeta* hdr) override;
    void SetHwAnamorph(bool on) override { hwAnamorph_ = on; }
    bool SetStereoPack(int mode) override;

    ConvertLut* Engine() const { return lut_; }
    // Readies the banner scratch frame for a picture of another size than the output; false when
    // it cannot be allocated.
    bool Setup(const VideoFmt& picture, const VideoFmt& output, int, bool banner);
    // Draws the non-empty text rows onto a frame (4:4:4 frames only receive text).
    void PrintText(VideoFrame* frame);

private:
    enum { kInfoRow = 0, kErrRow = 1, kServRow = 2, kTextRows = 3 };
    struct TextRow {
        int row = 0;
        std::string text;
    };

    int SetText(int which, const char* text, int row);
    // True when the LUT engine packed every view (the CPU is not needed).
    bool EngineStep(VideoMedia* dst, VideoMedia* src, int views, bool preview);
    void PackOnCpu(VideoMedia* dst, VideoMedia* src, const VideoHdrMeta* hdr, int views, bool preview);

    VideoPacked scratch_;  // a banner scaled to the output size
    bool scaling_ = false;
    bool banner_ = false;
    std::atomic<bool> hwAnamorph_{false};
    std::atomic<bool> preview_{false};
    std::atomic<int> stereo_{0};
    TextRow texts_[kTextRows];
    std::atomic<int> textsOn_{0};  // rows with text, read without the lock
    std::mutex textMutex_;
    CScaleUniArea area_;
    ConvertLut* lut_ = nullptr;
};
