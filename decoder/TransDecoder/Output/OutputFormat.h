// How the output set-up derives its formats: the video output's format from the origin and
// stream formats and the output keys, the export format the decoder produces (stereo packing,
// scaling mode), the HDR defaults and the prebuffers of both outputs. The keys are read from
// DefSection; every choice is logged as the output set-up logs it.
#pragma once
#include "Common/VideoFmt.h"
#include "Common/VideoMedia.h"

// The format asked of the video output (before the driver adjusts it); stereoMode receives the
// packed-stereo mode (0 off).
VideoFmt SelectOutputFormat(const VideoFmt& origin, const VideoFmt& stream, int dolby, int* stereoMode);
// The format the decoder produces for an output format; outputScale may be changed (0 for the
// stereo packings, 1 for a DCI origin on a TV-size output).
VideoFmt DeriveExportFormat(const VideoFmt& output, const VideoFmt& stream, const VideoFmt& origin, int stereoMode,
                            int dolby, int* outputScale);

// The HDR metadata copied into every output frame, from the profile keys; the origin format
// gives the colour space and transfer function when the keys leave them open. The output set-up
// and the observer both read it through here, so one set of defaults applies.
VideoHdrMeta ReadHdrDefaults(const VideoFmt& origin);

// Prebuffer seconds of the outputs from the video output's scheduling delay, the audio output's
// delay, the stream rate, the VideoMaxFramesInBuffer frames and the A/V offset (seconds).
struct Prebuffers {
    double video = 0;
    double audio = 0;
};
Prebuffers ComputePrebuffers(double videoDelay, double audioDelay, int streamRate, int maxFrames, double avOffset);
