// The frame family: plane sets, the decoder's planar frames, packed and two-plane pictures
// with their fields, and horizontal slices of a frame.
// These are plain records: copies share planes, and plane memory is released only by an
// explicit Free of the plane set that owns it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Common/VideoFmt.h"
#include "Common/VideoPack.h"

// Black of a component: 16 << (bits - 8) unless the range is full; neutral chroma 128 << (bits - 8).
int VideoBlackLevel(int bits, int range);
int VideoChromaZero(int bits);

// Plane pointers and pitches of a picture, or of one of its fields.
struct VideoField {
    int32_t lineBytes = 0;  // bytes of picture data in one luma (or packed) line
    int32_t pitch = 0;      // luma (or packed) line to line, in bytes
    int32_t lines = 0;
    int32_t pitchC = 0;     // chroma line to line, in bytes
    uint8_t* Y = nullptr;   // luma, G, or the packed data
    uint8_t* U = nullptr;   // Cb or B; the interleaved chroma of a two-plane picture
    uint8_t* V = nullptr;   // Cr or R
    uint8_t* A = nullptr;   // alpha
    void* owned = nullptr;  // block this set allocated (or the owner handle given to it)
    size_t ownedSize = 0;

    // Keeps the owned block when it holds size bytes, else replaces it by a page-aligned one.
    bool Alloc(size_t size);
    // Releases the owned block and clears the planes that pointed into it.
    void Free();
    // Pointers, pitches and line counts to zero; the owned block stays for reuse.
    void ClearLayout();
    bool HasLines() const { return lines > 0; }
};

// The decoder's planar picture: Y, U, V and optional alpha, one byte a sample up to 8 bits, else two.
struct VideoFrame : VideoFmt, VideoField {
    VideoFrame() = default;
    explicit VideoFrame(const VideoFmt& fmt) : VideoFmt(fmt) {}

    const VideoFmt& Fmt() const { return *this; }
    VideoFmt& Fmt() { return *this; }
    const VideoField& Field() const { return *this; }
    VideoField& Field() { return *this; }
    int SampleBytes() const { return IsWide() ? 2 : 1; }

    // Bytes to allocate for a planar frame of this format, page-rounded.
    static size_t PlanarSize(const VideoFmt& fmt);
    // Lays the planes out in the buffer and records it as owned; false (nothing recorded)
    // when it is too small. With clear the picture becomes black.
    bool SetField(void* buffer, size_t size, bool clear);
    bool Realloc(const VideoFmt& fmt, bool clear);
    bool Realloc(bool clear);
    // Copies a planar picture of the given size into this frame at position (pixels), clipped.
    void InsertSlice(const VideoField& src, VideoDim size, VideoDim position);
    // Fills every plane of a planar picture with black.
    void ClearBlack();

protected:
    // Planes from the buffer with the given luma pitch; false when the buffer is too small.
    bool LayPlanes(void* buffer, size_t size, int pitchY, int pitchC, int planeLines, bool clear);
};

// A picture in any packing: planar ("PLAN"), packed or two-plane, or one part of another
// picture. While an interlaced picture is separated, odd holds its odd field.
struct VideoPacked : VideoFrame {
    VideoField odd;
    VideoPack pack = VP_NULL;

    bool AllocPlanar(const VideoFmt& fmt, bool clear);
    // Planes padded to multiples of 16 in both directions; the format keeps its own size.
    bool AllocPlanarAligned(const VideoFmt& fmt, bool clear);
    bool AllocPlanarAligned(const VideoFmt& fmt, VideoDim padded, bool clear);
    bool SetPlanar(const VideoFmt& fmt, void* buffer, size_t size, int pitch, bool clear);
    // Packed or two-plane storage for the format; other packings fail.
    bool AllocPacked(const VideoFmt& fmt, VideoPack pack);
    // Describe pictures in memory given by the caller; zero pitches take their defaults.
    void SetPacked(const VideoFmt& fmt, VideoPack pack, void* data, int pitch, int lineBytes, void* owner,
                   size_t ownerSize);
    void SetBiplan(const VideoFmt& fmt, VideoPack pack, void* data, int pitch, int lineBytes, int pitchC,
                   void* owner, size_t ownerSize);
    void SetFrom(const VideoFmt& fmt, VideoPack pack, const VideoField& field, void* owner, size_t ownerSize);

    // Address of picture line n of a plane (null for an absent plane).
    uint8_t* lineY(int n) const;
    uint8_t* lineU(int n) const;
    uint8_t* lineV(int n) const;
    uint8_t* lineA(int n) const;

    bool IsSeparated() const { return interlaced && odd.HasLines(); }
    bool SeparateInterlaced();
    bool CombineInterlaced();

private:
    bool ChromaSplitInFields() const;
    uint8_t* LumaLine(uint8_t* VideoField::*plane, int n) const;
    uint8_t* ChromaLine(uint8_t* VideoField::*plane, int n) const;
};

// A horizontal band of a frame: planes point into the frame; the band owns nothing.
struct VideoSlice : VideoFrame {
    VideoDim full;  // the frame's size
    VideoDim pos;   // the band's column and line in the frame

    void SetSlice(const VideoFrame& frame, VideoDim size, VideoDim position);
    // Shortens the band to end at the frame's last line.
    void FixHeight();
};

// Cuts a frame into at most count bands whose heights are multiples of alignment (at least 2
// lines for 4:2:0), the last one taking the rest; value goes to each band's views field.
// Returns the number of bands; with no slice array only counts them.
int SplitVertically(const VideoFrame* frame, VideoSlice* slices, int count, int alignment, int value);
