// The LUT engine: applies the colour LUTs (artistic 3D, calibration 1D, calibration 3D, false
// colour) to decoded frames in place, or packs a frame through them straight into an output
// packing. It copies every LUT it is given; the caller keeps its own object.
#pragma once
#include "Common/VideoFmt.h"
#include "Common/VideoFrame.h"
#include "Common/VideoPack.h"
#include "Convert/ColorLut1D.h"
#include "Convert/ColorLut3D.h"
#include "Convert/FalseColor.h"

// Called when asynchronous work completes: error is 0 or the device's error code; frame is the
// source frame handed in.
typedef void (*ConvertLutCallback)(void* context, int error, const VideoFrame* frame, void* reserved);

class ConvertLut {
public:
    virtual bool AddArt3D(const ColorLut3D& lut) = 0;
    virtual void RemArt3D() = 0;
    virtual bool HasArt3D() = 0;
    // Every record of the table, in file order.
    virtual bool AddFalseColor(const FalseColor& table);
    // Null or count 0 removes the table (true).
    virtual bool AddFalseColor(const FalseColorRec* records, int count) = 0;
    virtual void RemFalseColor();
    virtual bool HasFalseColor() = 0;
    virtual bool AddCal3D(const ColorLut3D& lut) = 0;
    virtual void RemCal3D() = 0;
    virtual bool HasCal3D() = 0;
    // 16-bit entries of one curve shared by R, G and B; null or count 0 removes the 1D LUT (true).
    virtual bool AddCal1D(const unsigned short* curve, int count) = 0;
    virtual bool AddCal1D(const ColorLut1D& curve) = 0;
    virtual bool AddCal1D(const ColorLut1D3& curves) = 0;
    virtual void RemCal1D();
    virtual bool HasCal1D() = 0;
    // Whether PackFrame writes the packing.
    virtual bool HasPack(VideoPack pack) = 0;
    // The LUTs applied to the whole frame in place; with a callback the call returns at once and
    // the callback follows when done. True when no LUT is loaded.
    virtual bool InplaceFrame(VideoFrame* frame, ConvertLutCallback callback, void* context) = 0;
    virtual bool InplacePrepare(const VideoFmt& in, const VideoFmt& out);
    // Rows firstRow..endRow-1 in place, at once, quantised as format says.
    virtual bool InplaceSlice(VideoFrame* frame, const VideoFmt& format, int firstRow, int endRow) = 0;
    // The frame through the LUTs into width x height pixels of the packing at output (pitch bytes
    // a line), centred: cropped when larger, letterboxed in black when shorter.
    virtual bool PackFrame(const VideoFrame* frame, VideoPack pack, void* output, int width, int height, int pitch,
                           EPixelRange range, EColorSpace space, ConvertLutCallback callback, void* context) = 0;
    virtual bool PackFrame(const VideoFrame* frame, VideoPacked* packed, ConvertLutCallback callback,
                           void* context) = 0;
    virtual ~ConvertLut() = default;

    bool HasAnyLut() { return HasArt3D() || HasCal3D() || HasCal1D() || HasFalseColor(); }
};

// A new engine, or null (logged) when none can be made: no compute device, no command queue, no
// kernel library.
ConvertLut* ConvertLutCreate();
