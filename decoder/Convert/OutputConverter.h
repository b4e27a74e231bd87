// The output converter: the one object between the decoder core and the output driver. It holds
// the colour LUTs by handing them to the LUT engine, which it owns; without an engine (no compute
// device) every LUT Add and Has answers false and every Rem does nothing.
#pragma once
#include "Convert/ColorLut1D.h"
#include "Convert/ColorLut3D.h"
#include "Convert/ConvertLut.h"
#include "Convert/FalseColor.h"
#include "Common/VideoFrame.h"
#include "Common/VideoMedia.h"

class COutputConverter {
public:
    virtual ~COutputConverter() = default;

    // Packing into the output's frames (least forms until the packers are wired: a picture is
    // copied only into a planar frame of its own layout; what is skipped is said once).
    // Whether the converter produces preview images from what it packs.
    virtual void UpdatePreview(bool on);
    // Scales a banner or pattern picture into the output frame and draws the banner text rows.
    virtual void PackBanner(VideoMedia* dst, VideoFrame* picture, const VideoHdrMeta* hdr, bool text);
    // The three banner text blocks; an empty text clears a block. firstRow counts text lines.
    virtual void ScreenErr(const char* text, int firstRow);
    virtual void ScreenServ(const char* text, int firstRow);
    virtual void ScreenInfo(const char* text, int firstRow);
    // Converts a decoded picture into the output frame.
    virtual void PackMedia(VideoMedia* dst, VideoMedia* src, const VideoHdrMeta* hdr);
    virtual void SetHwAnamorph(bool on);
    // False when the stereo packing mode is not supported.
    virtual bool SetStereoPack(int mode);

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

    ConvertLut* Engine() const { return lut_; }

private:
    ConvertLut* lut_ = nullptr;
};
