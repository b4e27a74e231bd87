// The simulated card's settings, read from a text file (ORVEL_DECKLINK_SIM): one setting a line,
// '#' starts a comment.
//   clock_rate R            stream clock runs R times real time (default 1)
//   records DIR             events.jsonl, audio.wav and frame-NNNNNN.png go there
//   png_frames N N ...      completed frames (counted from 0) to dump as pictures
//   card NAME key=value...  a card: connections (bit mask), channels, hdr, cmet, dual, quad,
//                           busy, edid, peid, version, formats=2vuy,v210,...
//   mode NAME key=value...  a mode of the last card: code, w, h, duration, scale,
//                           dominance (prog, psf, uppr, lowr), flags
//   fault NAME [N]          busy_on_enable, no_completions_after N, stream_time_fails,
//                           never_start, preroll_fails
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace decklinksim {

struct SimMode {
    std::string name;
    uint32_t code = 0;
    int width = 0, height = 0;
    int64_t duration = 1000, scale = 25000;
    uint32_t dominance = 0;
    uint32_t flags = 0;
};

struct SimCardConfig {
    std::string model = "DeckLink Sim";
    int64_t connections = 1;
    int64_t channels = 16;
    bool hdr = true, cmet = true, dual = false, quad = false;
    bool hasStatus = true, hasAttributes = true, hasConfiguration = true;
    int64_t busy = 0;
    bool edid = true;
    int64_t peid = 0x5106;
    std::set<uint32_t> formats;  // empty: every format
    std::vector<SimMode> modes;  // empty: the standard list
};

struct SimConfig {
    double clockRate = 1.0;
    std::string records;
    std::set<int64_t> pngFrames;
    int64_t version = 0x0B050000;
    std::vector<SimCardConfig> cards;
    bool busyOnEnable = false;
    int64_t noCompletionsAfter = -1;
    bool streamTimeFails = false;
    bool neverStart = false;
    bool prerollFails = false;
};

// Parses the text; unknown lines are reported in *error and skipped.
SimConfig ParseSimConfig(const std::string& text, std::string* error);
// The standard modes of a card of these connections.
std::vector<SimMode> StandardModes();
uint32_t FourCC(const std::string& text);

}  // namespace decklinksim
