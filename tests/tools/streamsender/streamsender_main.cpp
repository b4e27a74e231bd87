// orvel-streamsender: sends a test stream to a decoder. See Usage() for the options.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>

#include "Common/SysClock.h"
#include "StreamSender.h"
#include "WriterFrames.h"
#include "Zolt5Frames.h"

using namespace streamsender;

namespace {

// The defaults here are plain text, apart from the code that sets them. A change to main's 250
// frames or 4 pictures, for example, needs the same change here.
void Usage()
{
    printf(
        "usage: orvel-streamsender [options]\n"
        "  --to ADDR:PORT        destination (default 127.0.0.1:1770)\n"
        "  --tcp | --multicast   transport (default UDP unicast)\n"
        "  --mcast-if ADDR       local interface of multicast sends; --ttl N (default 1)\n"
        "  --allow-remote        allow a destination outside 127.0.0.0/8\n"
        "  --source-port N       local port to send from\n"
        "  --source-addr ADDR    local loopback address to send from (127.0.0.3 and the like)\n"
        "  --frames N            frames to send (default 250); --seconds S instead\n"
        "  --fps F               frame rate (default 50)\n"
        "  --size WxH            picture size in the tags (default 1920x1080)\n"
        "  --slices N            slices per frame: 1, 2, 4 or 8 (default 1)\n"
        "  --sampling 420|422|444\n"
        "  --packet-size N       video payload bytes per packet (default 1400)\n"
        "  --frame-bytes N       video bytes per frame (default: from --bitrate)\n"
        "  --bitrate KBPS        bit rate in the buffer settings (default 8000)\n"
        "  --rate KBPS           pacing (default: real time at the bit rate; 0 as fast as possible)\n"
        "  --audio TYPE:BYTES    one audio packet per frame, e.g. 0xB1:384\n"
        "  --fec xor|ers D P S   FEC: data packets per group, FEC packets per group, groups interleaved\n"
        "  --encrypt MODE PASS   encryption mode 1..4 with a pass phrase\n"
        "  --stream-id N         stream identifier (default 1)\n"
        "  --settings-every N    frames between buffer-settings packets (default 25)\n"
        "  --video-file FILE     video payload bytes from a file (in turn, wrapping) instead of a pattern\n"
        "  --replay FILE         send the packets of a recorded .zolt3 stream file instead\n"
        "  --write FILE          write the stream into a recorded .zolt3 stream file instead of sending it\n"
        "  --zolt3 Q             real ZOLT3 I frames made by the test writer (quantiser Q 0..15, -1 flat\n"
        "                        pictures) in place of the synthetic payload; --pictures N distinct\n"
        "                        pictures sent in turn (default 4)\n"
        "  --zolt5 A             real ZOLT5 I frames made by the test writer (step scale A 0..255, 0 every\n"
        "                        step 1) with codec version 5105; --bits 10|12 their depth (default 12),\n"
        "                        --pictures as above\n"
        "  --zolt5-gop N         with --zolt5: one I frame then N-1 P frames of a moving picture (whole and\n"
        "                        half-sample motion, residual, bi and field regions), the group repeated\n"
        "                        (default 1: I frames only)\n"
        "  --interlaced          an interlaced stream format (1080i)\n"
        "  --pcm                 48 kHz stereo PCM audio, a 1 kHz tone in 10 ms packets\n");
}

// Takes a point in time on the clock of UTicks, not a duration. A time already past returns at
// once, so a late sender catches up instead of moving the whole schedule.
void SleepUntilUs(uint64_t dueUs)
{
    const uint64_t now = UTicks();
    if (dueUs > now)
        usleep(useconds_t(dueUs - now));
}

// Splits at the last colon. False when there is no colon or the port comes out as 0, which is also
// what text without a number gives; the address may have been overwritten by then.
bool SplitHostPort(const char* text, SenderOptions& o)
{
    const char* colon = strrchr(text, ':');
    if (!colon)
        return false;
    o.address.assign(text, size_t(colon - text));
    // Base 0 lets the port be written in hexadecimal too: 0x6EA is 1770.
    o.port = uint16_t(strtoul(colon + 1, nullptr, 0));
    return o.port != 0;
}

}  // namespace

// Reads the options, makes the writer's frames if asked, then replays a file or sends frame by
// frame. The exit status is 2 for bad options or frames that cannot be made, 1 when opening,
// replaying or sending fails, and 0 otherwise.
int main(int argc, char** argv)
{
    SenderOptions o;
    o.buffer.bitrate = 8000;
    long frames = 250;
    double seconds = 0;
    // Negative means that no rate was given. It has to differ from 0, which asks for sending as
    // fast as possible.
    long rate = -1;
    std::string replay;
    // Kept apart from the values, since -1 is a valid quantiser and 0 a valid step scale, so
    // neither number could mean that the option is absent.
    bool zolt3Frames = false, zolt5Frames = false;
    int zolt3 = -1;
    Zolt5FrameOptions z5;
    int pictures = 4;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Looks ahead without moving i; null when the arguments run out.
        auto next = [&](int k = 1) -> const char* { return i + k < argc ? argv[i + k] : nullptr; };
        // Must come before the values of an option are taken: it ends the program with status 2 if
        // one is missing, so the argv[++i] reads that follow stay within argc.
        auto need = [&](int k) {
            for (int j = 1; j <= k; j++)
                if (!next(j)) {
                    fprintf(stderr, "option %s needs %d value(s)\n", a.c_str(), k);
                    exit(2);
                }
        };
        if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else if (a == "--to") {
            need(1);
            if (!SplitHostPort(argv[++i], o)) {
                fprintf(stderr, "bad destination %s\n", argv[i]);
                return 2;
            }
        } else if (a == "--tcp") {
            o.transport = Transport::Tcp;
        } else if (a == "--multicast") {
            o.transport = Transport::Multicast;
        } else if (a == "--mcast-if") {
            need(1);
            o.multicastIf = argv[++i];
        } else if (a == "--ttl") {
            need(1);
            o.multicastTtl = atoi(argv[++i]);
        } else if (a == "--allow-remote") {
            o.allowRemote = true;
        } else if (a == "--source-port") {
            need(1);
            o.sourcePort = uint16_t(atoi(argv[++i]));
        } else if (a == "--source-addr") {
            need(1);
            o.sourceAddress = argv[++i];
        } else if (a == "--frames") {
            need(1);
            frames = atol(argv[++i]);
        } else if (a == "--seconds") {
            need(1);
            seconds = atof(argv[++i]);
        } else if (a == "--fps") {
            need(1);
            // The rate is held in thousandths of a frame per second. Adding 0.5 rounds to the
            // nearest, so 29.97 gives 29970 even if the product falls a little short.
            o.format.rate = int32_t(atof(argv[++i]) * 1000 + 0.5);
        } else if (a == "--size") {
            need(1);
            if (sscanf(argv[++i], "%dx%d", &o.format.width, &o.format.height) != 2) {
                fprintf(stderr, "bad size %s\n", argv[i]);
                return 2;
            }
        } else if (a == "--slices") {
            need(1);
            o.slices = atoi(argv[++i]);
        } else if (a == "--sampling") {
            need(1);
            std::string s = argv[++i];
            // Text other than 420 and 444 selects 4:2:2.
            o.format.sampling = s == "420" ? SAMPLING_420 : s == "444" ? SAMPLING_444 : SAMPLING_422;
        } else if (a == "--packet-size") {
            need(1);
            o.packetSize = size_t(atol(argv[++i]));
        } else if (a == "--frame-bytes") {
            need(1);
            o.frameBytes = size_t(atol(argv[++i]));
        } else if (a == "--bitrate") {
            need(1);
            o.buffer.bitrate = uint16_t(atoi(argv[++i]));
        } else if (a == "--rate") {
            need(1);
            rate = atol(argv[++i]);
        } else if (a == "--audio") {
            need(1);
            char* end = nullptr;
            // Base 0 reads 0xB1 as hexadecimal and leaves end at the first character after the
            // number. For 0xB1:384 that is the colon, and the size follows it; without a colon the
            // size is 384.
            o.audioType = uint8_t(strtoul(argv[++i], &end, 0));
            o.audioBytes = end && *end == ':' ? size_t(atol(end + 1)) : 384;
        } else if (a == "--fec") {
            // The values are taken in the order kind, data packets, FEC packets, interleave, so
            // the statements below must keep that order.
            need(4);
            std::string kind = argv[++i];
            o.fecType = kind == "xor" ? 1 : 2;
            o.fecDistance = atoi(argv[++i]);
            o.fecPackets = atoi(argv[++i]);
            o.fecShuffle = atoi(argv[++i]);
        } else if (a == "--encrypt") {
            need(2);
            o.cryptMode = atoi(argv[++i]);
            o.passPhrase = argv[++i];
        } else if (a == "--stream-id") {
            need(1);
            o.streamId = uint8_t(atoi(argv[++i]));
        } else if (a == "--settings-every") {
            need(1);
            o.settingsEvery = atoi(argv[++i]);
        } else if (a == "--video-file") {
            need(1);
            std::ifstream in(argv[++i], std::ios::binary);
            o.videoSource.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // A file that cannot be opened and an empty one both leave no bytes, and both are
            // refused here.
            if (o.videoSource.empty()) {
                fprintf(stderr, "cannot read %s\n", argv[i]);
                return 2;
            }
        } else if (a == "--zolt3") {
            need(1);
            zolt3 = atoi(argv[++i]);
            zolt3Frames = true;
        } else if (a == "--zolt5") {
            need(1);
            z5.scale = atoi(argv[++i]);
            zolt5Frames = true;
        } else if (a == "--zolt5-gop") {
            need(1);
            z5.gop = atoi(argv[++i]);
        } else if (a == "--bits") {
            need(1);
            z5.bits = atoi(argv[++i]);
        } else if (a == "--pictures") {
            need(1);
            pictures = atoi(argv[++i]);
        } else if (a == "--interlaced") {
            o.format.interlaced = true;
        } else if (a == "--pcm") {
            o.pcmTone = true;
        } else if (a == "--write") {
            need(1);
            // Writing to a file is a transport of its own. It also turns pacing off below, unless
            // --rate is given.
            o.transport = Transport::File;
            o.file = argv[++i];
        } else if (a == "--replay") {
            need(1);
            replay = argv[++i];
        } else {
            fprintf(stderr, "unknown option %s\n", a.c_str());
            Usage();
            return 2;
        }
    }
    // real time by default: the stream's own bit rate, with room for FEC and headers
    o.rateKbps = rate >= 0 ? uint32_t(rate) : o.transport == Transport::File ? 0 : uint32_t(o.buffer.bitrate) * 5 / 4;
    // Worked out after all options are read, so --fps may come after --seconds. It replaces
    // --frames: 10 seconds at 29970 give 299.7, rounded to 300 frames.
    if (seconds > 0)
        frames = long(seconds * o.format.rate / 1000.0 + 0.5);

    CWriterFrames writer;
    CZolt5Frames writer5;
    const bool writerFrames = zolt3Frames || zolt5Frames;
    // Hands out a reference into the writer that was filled, so both writers must outlive the send
    // loop. ZOLT5 wins when both kinds were asked for.
    auto frameOf = [&](uint64_t n) -> const std::vector<std::vector<Bytes>>& {
        return zolt5Frames ? writer5.Frame(n) : writer.Frame(n);
    };
    if (writerFrames) {
        std::string why;
        const int slices = o.slices > 0 ? o.slices : 1;
        if (zolt5Frames) {
            // Copied here and not while parsing, so that --size, --slices, --sampling and
            // --packet-size work on either side of --zolt5.
            z5.width = o.format.width;
            z5.height = o.format.height;
            z5.slices = slices;
            // The writers take 0, 1 and 2 for 4:2:0, 4:2:2 and 4:4:4, so the format's sampling
            // values have to keep to those numbers.
            z5.sampling = int(o.format.sampling);
            z5.pictures = pictures;
            z5.packetBytes = o.packetSize;
            o.codecVersion = 5105;
            o.format.bits = z5.bits;
        }
        if (zolt5Frames ? !writer5.Init(z5, &why)
                        : !writer.Init(o.format.width, o.format.height, slices, int(o.format.sampling), zolt3, pictures,
                                       o.packetSize, &why)) {
            fprintf(stderr, "cannot make %s frames: %s\n", zolt5Frames ? "ZOLT5" : "ZOLT3", why.c_str());
            return 2;
        }
        const size_t bytes = VideoFrameBytes(frameOf(0));
        // pace at the bit rate the frames need, with room for headers
        const uint64_t bits = uint64_t(bytes) * 8 * uint64_t(o.format.rate) / 1000 + (o.pcmTone ? 48000 * 2 * 16 : 0);
        if (rate < 0)
            o.rateKbps = 0;  // paced frame by frame
        // Replaces the value of --bitrate. Frames of 100000 bytes at 50 a second need 40000000
        // bits, which gives 40001. The limit comes before the cast because the field has 16 bits:
        // 200000 bytes would give 80001 and wrap to 14465.
        o.buffer.bitrate = uint16_t(std::min<uint64_t>(bits / 1000 + 1, 65535));
        if (zolt5Frames)
            printf("ZOLT5 frames of %zu bytes (%d bits, step scale %d, %s%s)\n", bytes, z5.bits, z5.scale,
                   z5.gop > 1 ? ("one I then " + std::to_string(z5.gop - 1) + " P").c_str() : "I only",
                   writer5.Grouped() ? ", grouped packet numbers" : "");
        else
            printf("ZOLT3 frames of %zu bytes (quantiser %d)\n", bytes, zolt3);
    }
    // Built after the block above, which may still change the codec version, bit depth, pacing and
    // bit rate in the options.
    CStreamSender sender(o);
    std::string error;
    if (!sender.Open(&error)) {
        fprintf(stderr, "cannot open: %s\n", error.c_str());
        return 1;
    }
    // Taken after opening, so the time to connect counts neither in the schedule nor in the time
    // printed at the end.
    uint64_t start = GetTicks();
    // A replay takes its packets from the file; the frame count and the writer's frames play no
    // part in it.
    if (!replay.empty()) {
        long n = sender.ReplayFile(replay);
        if (n < 0) {
            fprintf(stderr, "cannot replay %s\n", replay.c_str());
            return 1;
        }
    } else {
        for (long f = 0; f < frames; f++) {
            // Each due time is reckoned from the start and not from the frame before, so rounding
            // does not add up: at 29970, frame 30 is due 1001001 microseconds after the start.
            // With --rate the pacing is left to the sender, and a file needs none.
            if (writerFrames && rate < 0 && o.transport != Transport::File)  // real time, frame by frame
                SleepUntilUs(start * 1000 + uint64_t(f) * 1000000000 / uint64_t(o.format.rate));
            // The count may run past the frames made, since Frame takes it modulo their number.
            // Null means there is no writer frame to send.
            sender.SendFrame(writerFrames ? &frameOf(uint64_t(f)) : nullptr);
        }
    }
    sender.Close();
    // Read after Close, so that packets sent while closing would be counted too.
    const SenderStats& s = sender.stats();
    printf("sent %llu packets (%llu FEC), %llu bytes, %llu frames in %llu ms, %llu errors\n",
           static_cast<unsigned long long>(s.packets), static_cast<unsigned long long>(s.fecPackets),
           static_cast<unsigned long long>(s.bytes), static_cast<unsigned long long>(s.frames),
           static_cast<unsigned long long>(GetTicks() - start), static_cast<unsigned long long>(s.sendErrors));
    // A single send error is enough for a failing status, so a script can tell without reading the
    // text.
    return s.sendErrors ? 1 : 0;
}
