// The calibration port's commands: the framing of one command between STX and ETX in a 2048-byte
// buffer, and what each command does to the pattern state and answers (one ACK or NAK byte;
// QUERRY adds text).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Common/ColorCurves.h"
#include "Common/VideoFrame.h"
#include "Common/VideoMedia.h"

constexpr uint8_t kCalStx = 0x02, kCalEtx = 0x03, kCalAck = 0x06, kCalNak = 0x15;

// The receive buffer of one connection.
class CCalFramer {
public:
    static constexpr size_t kSize = 2048;
    enum Result { kMore, kCommand, kBroken };

    // Where the next bytes go and how many fit.
    char* Space() { return buf_ + len_; }
    size_t Room() const { return kSize - len_; }
    void Added(size_t n) { len_ += n < Room() ? n : Room(); }
    // A complete command (text between the first STX and the first ETX, NUL-terminated in place),
    // more bytes needed, or a connection to end: an ETX before the first STX, or a full buffer
    // without a command.
    Result Take(char*& command);
    // After each answer: everything received so far is dropped, what followed the ETX included.
    void Clear() { len_ = 0; }

private:
    char buf_[kSize + 1] = {};
    size_t len_ = 0;
};

enum CalKind { kCalText = 0, kCalPatch = 1, kCalPicture = 2 };

struct CalPatternState {
    int kind = kCalText;
    char line1[32] = {}, line2[32] = {};
    ColorRGB fg, bg;  // 12-bit components
    int size = 0;     // patch, percent of width and height
    VideoFrame picture;
    int range = 0;    // 0 full, 1 legal
    bool hdr = false;
    VideoHdrMeta sdrMeta, hdrMeta;
    VideoFmt lastFmt = [] {  // the last output format the picture was made for: none yet
        VideoFmt none;
        none.bits = 0;
        return none;
    }();
    bool patternChanged = false, settingsChanged = false, restarted = false;

    // The defaults a session starts from (the pushed picture is kept).
    void Reset();
    void SetLines(const char* a, const char* b);
};

// Runs one command: the answer bytes go to answer (room for 64), their count is returned;
// shutdown is set by SHUTDOWN.
size_t CalExecute(CalPatternState& s, const char* command, uint8_t* answer, bool& shutdown);
