/*
 * Cuts commands out of a receive buffer, runs them on a CalPatternState and builds the answer.
 * Bytes added to CCalFramer come back from Take as a command, which goes to CalExecute; the framer
 * is cleared only after the answer, because the command lies in its buffer. CalExecute picks the
 * action by the command's first letters and takes numbers from Tokens. Changes are signalled by
 * patternChanged and settingsChanged, which are set here but not cleared, not even by Reset.
 */
#include "Modules/Calibration/CalCommands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/ColorMath.h"
#include "Common/Log.h"
#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Modules/StillImage/FileLoad.h"
#include "TransDecoder/Base/AppControl.h"

#define CALLOG(level, ...) LogPrint((level), LogTimer(), "CMAN", __VA_ARGS__)

namespace {
constexpr int kMaxTokens = 16;
constexpr int kLevelMax = 1023;  // 10-bit levels; anything beyond would leave the 12-bit pattern

// The pointers in at lead into this object's own text, so a plain copy would still point into the
// original; pass it by reference.
struct Tokens {
    char text[CCalFramer::kSize + 1];
    const char* at[kMaxTokens] = {};
    int count = 0;

    // The command split at ':' and ','; empty tokens are kept, so numbers keep their places.
    explicit Tokens(const char* command)
    {
        sstrcpy(text, command, sizeof text);
        // "RGB_S:1,,3" gives "RGB_S", "1", "" and "3". Even an empty command yields one token, so
        // Args() is never negative. Whatever follows the 16th token is dropped.
        for (char* p = text; count < kMaxTokens;) {
            at[count++] = p;
            p += strcspn(p, ":,");
            if (!*p)
                break;
            *p++ = 0;
        }
    }
    int Args() const { return count - 1; }
    // Clamps to 0..1023 and scales to 12 bits: 512 gives 2048, 2000 gives 4092, and text without a
    // number gives 0. Check Args() first, since entries past the last token are null and atoi
    // cannot take them.
    int Level(int i) const
    {
        const int v = atoi(at[i]);
        return (v < 0 ? 0 : v > kLevelMax ? kLevelMax : v) * 4;
    }
    int Percent(int i) const
    {
        const int v = atoi(at[i]);
        return v < 0 ? 0 : v > 100 ? 100 : v;
    }
};

ColorRGB Rgb(int r, int g, int b) { return ColorRGB{uint16_t(r), uint16_t(g), uint16_t(b)}; }

// Fills one default set: primaries and white point come from the colour system of space, while the
// mastering range is the same for SDR and HDR.
void Meta(VideoHdrMeta& m, int space, double maxCll, double avg, double dmax, double dmin, EOTF eotf, EColorSpace cs)
{
    const ColorSystem& c = ColorSystemMatrix(space);
    m.Clear();
    m.whiteX = c.whiteX, m.whiteY = c.whiteY, m.redX = c.redX, m.redY = c.redY;
    m.greenX = c.greenX, m.greenY = c.greenY, m.blueX = c.blueX, m.blueY = c.blueY;
    m.masterMax = 4000, m.masterMin = 0.005;
    m.maxCLL = maxCll, m.maxFALL = maxCll;
    m.dolbyAvg = avg, m.dolbyMax = dmax, m.dolbyMin = dmin;
    m.eotf = eotf, m.space = cs;
}

bool ConfHdr(CalPatternState& s, const Tokens& t)
{
    // The name, the curve word and twelve numbers make 14 tokens.
    if (t.count < 14)
        return false;
    VideoHdrMeta m;
    m.Clear();
    const char* word = t.at[1];
    const struct {
        const char* text;
        EOTF eotf;
    } kWords[] = {{"SDR", OTF_SDR}, {"HDR", OTF_CRT}, {"2084", OTF_PQ}, {"HLG", OTF_HLG}};
    // A word holding both "HDR" and "2084" ends as OTF_PQ; one without a match keeps what Clear
    // left.
    for (const auto& w : kWords)
        if (strstr(word, w.text))
            m.eotf = w.eotf;  // the last match wins
    // This order is the command's order: token 2 is redX and token 13 is maxFALL.
    double* fields[12] = {&m.redX,   &m.redY,   &m.greenX,   &m.greenY,   &m.blueX,  &m.blueY,
                          &m.whiteX, &m.whiteY, &m.dolbyMin, &m.dolbyMax, &m.maxCLL, &m.maxFALL};
    for (int i = 0; i < 12; ++i)
        *fields[i] = atof(t.at[2 + i]);
    m.dolbyAvg = m.maxFALL;
    m.masterMax = DefSection->GetDouble("ForceMasterMax", 4000);
    m.masterMin = DefSection->GetDouble("ForceMasterMin", 0.005);
    m.space = SPACE_UNKNOWN;
    s.hdrMeta = m;
    char text[512];
    PrintVideoHdr(text, sizeof text, m);
    CALLOG(6, "%s", text);
    s.settingsChanged = true;
    return true;
}

bool PushPicture(CalPatternState& s, const char* command)
{
    // the path is everything after the first ':' (paths may hold ',' and ':')
    const char* path = strchr(command, ':');
    if (!path || !path[1])
        return false;
    ++path;
    VideoFrame loaded;
    if (FileLoad(path, loaded, 0) != 0 || !loaded.Y) {
        loaded.Free();
        return false;
    }
    // The old picture is released only after the new one has loaded, so a failed push leaves the
    // state as it was.
    s.picture.Free();
    s.picture = loaded;
    s.kind = kCalPicture;
    s.patternChanged = true;
    return true;
}
}  // namespace

CCalFramer::Result CCalFramer::Take(char*& command)
{
    char* stx = static_cast<char*>(memchr(buf_, kCalStx, len_));
    char* etx = static_cast<char*>(memchr(buf_, kCalEtx, len_));
    if (etx && (!stx || etx < stx))
        return kBroken;
    // Bytes ahead of the STX are skipped. The command points into buf_ and holds only until new
    // bytes overwrite it.
    if (stx && etx) {
        *etx = 0;
        command = stx + 1;
        return kCommand;
    }
    return len_ >= kSize ? kBroken : kMore;
}

void CalPatternState::Reset()
{
    kind = kCalText;
    SetLines("", "");
    range = 0;
    hdr = false;
    Meta(sdrMeta, SPACE_REC709, 100, 10, 100, 0.05, OTF_SDR, SPACE_REC709);
    Meta(hdrMeta, SPACE_REC2020, 1000, 100, 1000, 0.01, OTF_PQ, SPACE_REC2020);
}

void CalPatternState::SetLines(const char* a, const char* b)
{
    sstrcpy(line1, a, sizeof line1);
    sstrcpy(line2, b, sizeof line2);
}

size_t CalExecute(CalPatternState& s, const char* command, uint8_t* answer, bool& shutdown)
{
    CALLOG(6, "Command %s", command);
    const Tokens t(command);
    // Compares only the beginning, so "INIT:5" matches INIT. A new name that begins with an
    // existing one must be tested before it.
    auto is = [command](const char* name) { return strncmp(command, name, strlen(name)) == 0; };
    bool ok = true;
    if (is("INIT")) {
        const char* version = strchr(command, ':');
        ok = version && version[1];
        if (ok) {
            char v[32];
            slprintf(v, "v.%s", version + 1);
            s.SetLines("Connected", v);
            s.kind = kCalText;
            s.patternChanged = true;
            CALLOG(6, "CmdInit %s", version + 1);
        }
    } else if (is("SHUTDOWN")) {
        shutdown = true;
    } else if (is("CONF_LEVEL")) {
        // "Full" wins if both words occur, and neither gives a NAK. Asking for the current range
        // is acknowledged without raising settingsChanged.
        const int range = strstr(command, "Full") ? 0 : strstr(command, "Limited") ? 1 : -1;
        ok = range >= 0;
        if (ok && range != s.range) {
            s.range = range;
            s.settingsChanged = true;
            CALLOG(6, "%s", range ? "Switching to Legal range" : "Switching to Full range");
        } else if (ok) {
            CALLOG(3, "%s", range ? "Already Legal range" : "Already Full range");
        }
    } else if (is("HDR_ENABLE")) {
        // Anything without "True" means off. A restart is requested only when the mode really
        // changes.
        const bool on = strstr(command, "True") != nullptr;
        if (on != s.hdr) {
            s.hdr = on;
            DefSection->SetInt("DolbyTunneling", on ? 4 : 0);
            AppNeedRestart(on ? "CalMAN switch to Dolby" : "CalMAN switch to SDR");
        }
    } else if (is("CONF_HDR")) {
        ok = ConfHdr(s, t);
    } else if (is("QUERRY")) {
        answer[0] = kCalAck;
        // The ACK and at most 63 bytes of text with its zero fill the 64-byte answer. snprintf
        // returns the untruncated length, hence the cap at 62 below. For 1920, 1080 and 10 the
        // text has 12 characters and 13 bytes are returned, without the zero.
        const int n = snprintf(reinterpret_cast<char*>(answer) + 1, 63, "%u,%u,%u", unsigned(s.lastFmt.width),
                               unsigned(s.lastFmt.height), unsigned(s.lastFmt.bits));
        return 1 + size_t(n < 0 ? 0 : n > 62 ? 62 : n);
    } else if (is("PNG_SIZE")) {
    } else if (is("PNG_PUSH")) {
        ok = PushPicture(s, command);
    } else if (is("RGB_S") || is("RGB_B") || is("RGB_A")) {
        const bool b = is("RGB_B"), a = is("RGB_A");
        // RGB_A carries two colours and a size, seven numbers. The others carry one colour and a
        // fourth number: the size for RGB_S, the grey background level for RGB_B, whose size is
        // fixed at 15. "RGB_S:1023,0,0,10" gives fg 4092,0,0 on black at 10 percent.
        ok = t.Args() >= (a ? 7 : 4);
        if (ok) {
            s.fg = Rgb(t.Level(1), t.Level(2), t.Level(3));
            if (a) {
                s.bg = Rgb(t.Level(4), t.Level(5), t.Level(6));
                s.size = t.Percent(7);
            } else if (b) {
                s.bg = Rgb(t.Level(4), t.Level(4), t.Level(4));
                s.size = 15;
            } else {
                s.bg = Rgb(0, 0, 0);
                s.size = t.Percent(4);
            }
            s.kind = kCalPatch;
            s.patternChanged = true;
        }
        // The test of ok keeps Level(4) away from a token that may not exist.
        if (b)
            CALLOG(6, "RGB_B %hu", uint16_t(ok ? t.Level(4) : 0));
    } else {
        ok = false;
    }
    answer[0] = ok ? kCalAck : kCalNak;
    return 1;
}
