// The output converter: packs decoded pictures and banners into the video output's frames, draws
// the three banner text rows, and keeps the LUTs the output applies. The decoder core creates one
// per pipeline start and deletes it (under DecoderMutex) when the outputs close.
#pragma once
#include "Common/VideoFrame.h"
#include "Common/VideoMedia.h"

struct ColorLut1D;
struct ColorLut1D3;
struct ColorLut3D;
struct FalseColor;
struct FalseColorRec;

class COutputConverter {
public:
    // Owned by the caller.
    static COutputConverter* Create();

    virtual ~COutputConverter() = default;

    // Whether the converter produces preview images from what it packs.
    virtual void UpdatePreview(bool on) = 0;
    // Scales a banner or pattern picture into the output frame and draws the banner text rows.
    virtual void PackBanner(VideoMedia* dst, VideoFrame* picture, const VideoHdrMeta* hdr, bool text) = 0;
    // The three banner text blocks; an empty text clears a block. firstRow counts text lines.
    virtual void ScreenErr(const char* text, int firstRow) = 0;
    virtual void ScreenServ(const char* text, int firstRow) = 0;
    virtual void ScreenInfo(const char* text, int firstRow) = 0;
    // Converts a decoded picture into the output frame.
    virtual void PackMedia(VideoMedia* dst, VideoMedia* src, const VideoHdrMeta* hdr) = 0;
    virtual void SetHwAnamorph(bool on) = 0;
    // False when the stereo packing mode is not supported.
    virtual bool SetStereoPack(int mode) = 0;

    // The LUT store (its own lock: LUTs may change while another thread packs). Add copies.
    virtual void AddArt3D(const ColorLut3D& lut) = 0;
    virtual void RemArt3D() = 0;
    virtual bool HasArt3D() = 0;
    virtual void AddFalseColor(const FalseColor& table) = 0;
    virtual void AddFalseColor(const FalseColorRec* records, int count) = 0;
    virtual void RemFalseColor() = 0;
    virtual bool HasFalseColor() = 0;
    virtual void AddCal3D(const ColorLut3D& lut) = 0;
    virtual void RemCal3D() = 0;
    virtual bool HasCal3D() = 0;
    virtual void AddCal1D(const unsigned short* table, int count) = 0;
    virtual void AddCal1D(const ColorLut1D& lut) = 0;
    virtual void AddCal1D(const ColorLut1D3& lut) = 0;
    virtual void RemCal1D() = 0;
    virtual bool HasCal1D() = 0;
};
