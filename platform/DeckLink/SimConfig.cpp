/*
 * Turns a line-based text into a SimConfig that describes simulated cards, their display modes and
 * the faults to inject. ParseSimConfig splits each line with Words, picks a branch by the first
 * word and converts values with Num and FourCC. Order matters: a mode line belongs to the nearest
 * card line above it. Unknown words do not stop the parse; they are only noted in the error text.
 * StandardModes is a fixed table that the parser does not consult.
 */
#include "SimConfig.h"

#include <cstdlib>
#include <sstream>

namespace decklinksim {

// The first character lands in the top byte, so "prog" becomes 0x70726F67.
uint32_t FourCC(const std::string& t)
{
    std::string s = t;
    // Cuts long names and pads short ones with blanks, so "pal" and "pal " give the same code and
    // s[0] to s[3] exist.
    s.resize(4, ' ');
    // Going through uint8_t keeps characters above 0x7F from sign-extending into the other bytes.
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// Entries are positional. Scale divided by duration is the frame rate: 60000 / 1001 is about
// 59.94. Interlaced entries count whole frames, so 1080i50 has 25000 / 1000 = 25.
std::vector<SimMode> StandardModes()
{
    const uint32_t p = FourCC("prog"), u = FourCC("uppr"), l = FourCC("lowr");
    return {
        {"NTSC", FourCC("ntsc"), 720, 486, 1001, 30000, l, 2},
        {"PAL", FourCC("pal "), 720, 576, 1000, 25000, u, 2},
        {"720p50", FourCC("hp50"), 1280, 720, 1000, 50000, p, 4},
        {"720p59.94", FourCC("hp59"), 1280, 720, 1001, 60000, p, 4},
        {"1080i50", FourCC("Hi50"), 1920, 1080, 1000, 25000, u, 4},
        {"1080i59.94", FourCC("Hi59"), 1920, 1080, 1001, 30000, u, 4},
        {"1080p23.98", FourCC("23ps"), 1920, 1080, 1001, 24000, p, 4},
        {"1080p25", FourCC("Hp25"), 1920, 1080, 1000, 25000, p, 4},
        {"1080p29.97", FourCC("Hp29"), 1920, 1080, 1001, 30000, p, 4},
        {"1080p50", FourCC("Hp50"), 1920, 1080, 1000, 50000, p, 4},
        {"1080p59.94", FourCC("Hp59"), 1920, 1080, 1001, 60000, p, 4},
        {"1080p60", FourCC("Hp60"), 1920, 1080, 1000, 60000, p, 4},
        {"2160p25", FourCC("4k25"), 3840, 2160, 1000, 25000, p, 4 | 8},
        {"2160p50", FourCC("4k50"), 3840, 2160, 1000, 50000, p, 4 | 8},
        {"2160p59.94", FourCC("4k59"), 3840, 2160, 1001, 60000, p, 4 | 8},
    };
}

namespace {
// Splits a line into words; a word may be "quoted with blanks".
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        // A # starts a comment only where a word would begin; in a#b it is part of the word.
        if (i >= line.size() || line[i] == '#')
            break;
        std::string w;
        if (line[i] == '"') {
            size_t e = line.find('"', i + 1);
            // Without a closing quote the word runs to the end of the line.
            if (e == std::string::npos)
                e = line.size();
            w = line.substr(i + 1, e - i - 1);
            // Skips the closing quote. This may leave i one past line.size(), which the loop's <
            // test handles.
            i = e + 1;
        } else {
            size_t e = line.find_first_of(" \t", i);
            if (e == std::string::npos)
                e = line.size();
            w = line.substr(i, e - i);
            i = e;
        }
        out.push_back(w);
    }
    return out;
}

// Base 0 accepts 0x10 as 16 and reads 010 as octal 8. Text without a leading number gives 0 and is
// not reported.
int64_t Num(const std::string& v) { return std::strtoll(v.c_str(), nullptr, 0); }
}  // namespace

// Messages are appended to error, which may be null and is not cleared first. The config is
// returned even when something was reported. A keyword lacking its required value falls through to
// the final branch, so a bare "records" yields "line records; ".
SimConfig ParseSimConfig(const std::string& text, std::string* error)
{
    SimConfig c;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> w = Words(line);
        if (w.empty())
            continue;
        const std::string& k = w[0];
        if (k == "clock_rate" && w.size() > 1) {
            c.clockRate = std::strtod(w[1].c_str(), nullptr);
            // Written as a negated test so that NaN is replaced too, along with zero, negatives
            // and unreadable text.
            if (!(c.clockRate > 0))
                c.clockRate = 1;
        } else if (k == "records" && w.size() > 1) {
            c.records = w[1];
        } else if (k == "version" && w.size() > 1) {
            c.version = Num(w[1]);
        } else if (k == "png_frames") {
            // Frame numbers from several png_frames lines add up.
            for (size_t i = 1; i < w.size(); ++i)
                c.pngFrames.insert(Num(w[i]));
        } else if (k == "card") {
            SimCardConfig card;
            if (w.size() > 1)
                card.model = w[1];
            // Options start at the third word, since the second is always taken as the model.
            for (size_t i = 2; i < w.size(); ++i) {
                const size_t eq = w[i].find('=');
                // A key without = counts as 1, so "hdr" means the same as "hdr=1".
                const std::string key = w[i].substr(0, eq), v = eq == std::string::npos ? "1" : w[i].substr(eq + 1);
                if (key == "connections")
                    card.connections = Num(v);
                else if (key == "channels")
                    card.channels = Num(v);
                else if (key == "hdr")
                    card.hdr = Num(v);
                else if (key == "cmet")
                    card.cmet = Num(v);
                else if (key == "dual")
                    card.dual = Num(v);
                else if (key == "quad")
                    card.quad = Num(v);
                else if (key == "busy")
                    card.busy = Num(v);
                else if (key == "edid")
                    card.edid = Num(v);
                else if (key == "peid")
                    card.peid = Num(v);
                else if (key == "status")
                    card.hasStatus = Num(v);
                else if (key == "attributes")
                    card.hasAttributes = Num(v);
                else if (key == "configuration")
                    card.hasConfiguration = Num(v);
                else if (key == "formats") {
                    // Splits the value at commas. ARGB is stored as the number 32, other names as
                    // their packed letters.
                    std::stringstream fs(v);
                    std::string f;
                    while (std::getline(fs, f, ','))
                        card.formats.insert(f == "ARGB" ? 32u : FourCC(f));
                } else if (error)
                    *error += "card key " + key + "; ";
            }
            c.cards.push_back(card);
        } else if (k == "mode" && !c.cards.empty()) {
            // A mode line ahead of any card never gets here and is reported as an unknown line.
            SimMode m;
            if (w.size() > 1)
                m.name = w[1];
            // Stays in force unless the line has a dominance key.
            m.dominance = FourCC("prog");
            for (size_t i = 2; i < w.size(); ++i) {
                const size_t eq = w[i].find('=');
                // Unlike on card lines, a key without = gets an empty value, which Num turns into
                // 0 and FourCC into four blanks.
                const std::string key = w[i].substr(0, eq), v = eq == std::string::npos ? "" : w[i].substr(eq + 1);
                if (key == "code")
                    m.code = FourCC(v);
                else if (key == "w")
                    m.width = int(Num(v));
                else if (key == "h")
                    m.height = int(Num(v));
                else if (key == "duration")
                    m.duration = Num(v);
                else if (key == "scale")
                    m.scale = Num(v);
                else if (key == "dominance")
                    m.dominance = FourCC(v == "psf" ? "psf " : v);
                else if (key == "flags")
                    m.flags = uint32_t(Num(v));
                else if (error)
                    *error += "mode key " + key + "; ";
            }
            c.cards.back().modes.push_back(m);
        } else if (k == "fault" && w.size() > 1) {
            // Each fault line sets one fault, so several lines combine. no_completions_after
            // without its count ends up in the error branch.
            if (w[1] == "busy_on_enable")
                c.busyOnEnable = true;
            else if (w[1] == "no_completions_after" && w.size() > 2)
                c.noCompletionsAfter = Num(w[2]);
            else if (w[1] == "stream_time_fails")
                c.streamTimeFails = true;
            else if (w[1] == "never_start")
                c.neverStart = true;
            else if (w[1] == "preroll_fails")
                c.prerollFails = true;
            else if (error)
                *error += "fault " + w[1] + "; ";
        } else if (error) {
            *error += "line " + k + "; ";
        }
    }
    return c;
}

}  // namespace decklinksim
