// One preview image: its size for the picture it is configured for, the slices sampled so far, and
// the image last published for fetching. The kinds (BMP, JPEG) supply the sampling and encoding.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "Common/System.h"
#include "Common/VideoFrame.h"
#include "Convert/ScaleLine.h"

// The image size for a view height h at the ratio within the limits: the first divisor k that
// fits, the width rounded down to a multiple of align. {0, 0} when none fits.
VideoDim PreviewImageSize(int viewHeight, double ratio, int limitWidth, int limitHeight, int align);

// An 8-bit full-range 4:2:0 YCbCr format: the JPEG kinds' working picture, the start format.
VideoFmt PreviewYuv420Fmt(int width, int height);

class SPrev {
public:
    explicit SPrev(const char* kind);
    virtual ~SPrev() = default;
    SPrev(const SPrev&) = delete;
    SPrev& operator=(const SPrev&) = delete;

    // Writes the published image to path (mode 0644, regular files only); the bytes written.
    virtual int StoreFile(const char* path);
    virtual void SetQuality(int) {}
    virtual int GetQuality() const { return 0; }

    // Limits 0 take 512x288. Returns the kind's own set-up result.
    bool Init(int limitWidth, int limitHeight, HANDLE event);
    bool Config(const VideoFmt& fmt, int slices, double ratio, const VideoFrame* frame, bool force);
    void SetBlueScreen();
    void UpdateSlice(int index, const VideoFrame& slice, VideoDim whole, VideoDim offset);
    // On the module thread: encodes and publishes a picture whose slices have all come.
    void RenewData();
    // The published image to the socket: the bytes sent, 0 without an image.
    int SendTo(int socket);
    // A copy of the published image; false without one.
    bool CopyImage(std::vector<uint8_t>& out);

    void Disable() { initOk_ = false; }
    bool IsRequested() const { return request_; }
    bool IsConfigured() const { return configured_; }
    uint32_t LastFetch() const { return fetched_; }
    VideoDim ImageSize() const { return VideoDim{width_, height_}; }

protected:
    virtual bool SubInit() = 0;
    virtual bool SubConfig() = 0;
    virtual void FillBlack() = 0;
    virtual void FillBlue() = 0;
    virtual bool RealUpdateSlice(int index, const VideoFrame& slice, VideoDim whole, VideoDim offset) = 0;
    virtual bool ProcessData() = 0;
    virtual void SwapData() = 0;
    virtual void SendRequest() {}
    virtual int WidthAlign() const { return 8; }

    // Image rows [first, end) that a slice covers (even bounds with pairs), and the source line of
    // image row r counted from the slice's first line. False when the slice covers none.
    struct SliceRows {
        int first = 0, end = 0;
        int64_t y = 0;       // the slice's first line in the stacked picture
        int lines = 0;       // its lines inside the picture
        int64_t step = 0;    // source lines per image row, 16.16
        int SourceLine(int r) const;
    };
    bool Rows(int index, const VideoFrame& slice, VideoDim whole, VideoDim offset, bool pairs, SliceRows& rows) const;
    // The first line of a plane of the slice's view (planes: 0 luma, else chroma).
    static const uint8_t* Line(const VideoFrame& f, int plane, int line);
    // Nearest-sample scalers: luma (or the first RGB plane) to the image width, the other planes
    // to chromaWidth. Line scaling of a source line (its chroma line for 4:2:0) into dst.
    bool SetScalers(int chromaWidth);
    void ScaleLine(const VideoFrame& f, int plane, int line, void* dst);
    int ChromaInWidth() const { return fmt_.sampling == SAMPLING_444 ? fmt_.width : (fmt_.width + 1) / 2; }

    void SetReadySlice(int index);
    void SetReadyAll();

    const char* kind_;
    int limitW_ = 0, limitH_ = 0;
    int width_ = 0, height_ = 0;
    VideoFmt fmt_;  // height of all views
    double ratio_ = 0;
    int slices_ = 1;
    const uint8_t* image_ = nullptr;  // published, under imageMx_
    size_t imageLen_ = 0;
    CScaleSimple scaleLuma_, scaleChroma_;
    int chromaOut_ = 0;

private:
    std::atomic<uint64_t> mask_{0};
    std::atomic<bool> initOk_{false}, configured_{false}, ready_{false}, request_{false}, blue_{false};
    std::shared_mutex lock_;           // configuration and sampling
    std::recursive_mutex imageMx_;     // the published image
    std::atomic<uint32_t> fetched_;
    HANDLE event_ = nullptr;
};
