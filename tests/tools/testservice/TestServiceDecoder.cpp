// The decoder profile: the control port of orvel-decoder as the console's decoder pages use it,
// for tests that run before the real port serves them.
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Crypto/Md5.h"
#include "TestService.h"
#include "framework/EncOptEscape.h"

namespace testsvc {

namespace {

constexpr size_t kKeyMax = 127;
// Counts the "result=" prefix too, which leaves 4088 bytes for the reply itself.
constexpr size_t kAnswerMax = 4095;

// The front-panel menu as far as the console walks it; a leaf's text is the store's value of its
// path. The order counts: a segment takes the first name it begins.
struct Menu {
    // An entry without a name ends its list, so each table must close with {}. An entry without a
    // sub list is a leaf.
    const char* name;
    const Menu* sub;
};
const Menu kMetadata[] = {{"SLUG", nullptr}, {"LOCATION", nullptr}, {"REPORTER", nullptr}, {"PRODUCER", nullptr}, {}};
// "JIT" finds JITTER, while "JITTER2" passes it by, being longer than that name, and finds
// JITTER2. "B" finds BD, so putting a new name in front of others can change what a short segment
// means.
const Menu kInfo[] = {{"VERSION", nullptr}, {"BD", nullptr},       {"VIDEO", nullptr},   {"STANDARD", nullptr},
                      {"IP", nullptr},      {"BITRATE", nullptr},  {"PROFILE", nullptr}, {"LOST", nullptr},
                      {"RECOV", nullptr},   {"FEC", nullptr},      {"SHUFFLE", nullptr}, {"LATENCY", nullptr},
                      {"BUFFER", nullptr},  {"AUDIO", nullptr},    {"JITTER", nullptr},  {"JITTER2", nullptr},
                      {"METADATA", kMetadata}, {}};
const Menu kOutput[] = {{"FIELDS", nullptr}, {}};
const Menu kNetwork[] = {{"AUTOJITTER", nullptr}, {}};
const Menu kTop[] = {{"INFO", kInfo}, {"OUTPUT", kOutput}, {"NETWORK", kNetwork}, {}};

// Keys that store their value and answer "DONE".
const char* const kPlainKeys[] = {
    "IpMode", "port", "jitter", "jitter2", "autojittertimeout", "MulticastIP", "standby_video", "show_audio",
    "show_timer", "latency", "SDILink", "videooutbits", "HDR_HDMI", "DolbyUHDonly", "forcergb", "ForceColorSpace",
    "ForceRangeInput", "ForceTransFunc", "ForceMasterMin", "ForceMasterMax", "ForceNoMeta", "ForceResolution",
    "ForceFPS", "ForceLaced", "OutputScaling", "DisableDownmix", "DownmixForce", "DownmixType", "DolbyTunneling",
    "EncryptionState"};
// Kept apart from the plain keys because setting one of these checks that the file can be read.
const char* const kLutKeys[] = {"LUT_3d1_file", "LUT_3d2_file", "LUT_1d1_file", "LUT_fc_file"};
// The order is the field order of "IpLiveConn", and index 3 is the password. Decoder uses that
// index and the count 8 as plain numbers, so a change here has to be made there as well.
const char* const kLiveKeys[] = {"LiveIp",   "LivePort", "LiveLogin", "LivePass",
                                 "LiveRep",  "LiveNet1", "LiveNet2",  "LiveNet3"};

// Compares whole names without regard to case, unlike the menu walk, which accepts beginnings.
bool Is(const std::string& key, const char* name)
{
    return strcasecmp(key.c_str(), name) == 0;
}

// The array's length is deduced, so a name added to a list needs no count to be changed.
template <size_t N>
bool IsOneOf(const std::string& key, const char* const (&names)[N])
{
    for (const char* name : names)
        if (Is(key, name))
            return true;
    return false;
}

// Keeps empty fields, also the one after a closing separator: "a::b::" gives "a", "b" and "". The
// result has at least one part, even for an empty text.
std::vector<std::string> SplitFields(const std::string& value)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t sep; (sep = value.find("::", start)) != std::string::npos; start = sep + 2)
        parts.push_back(value.substr(start, sep - start));
    parts.push_back(value.substr(start));
    return parts;
}

}  // namespace

const char* DecoderDefaults()
{
    // Menu leaves are stored under their full path, and the answers to actions under "action::"
    // and the number. A leaf that is empty here is answered "NONE", a plain key that is empty as
    // an empty text.
    return "IpMode=1\nport=1770\njitter=40\njitter2=0\nautojittertimeout=10\nMulticastIP=224.1.1.1\n"
           "standby_video=1\nshow_audio=0\nshow_timer=0\nlatency=1\nSDILink=0\nvideooutbits=10\nHDR_HDMI=0\n"
           "DolbyUHDonly=1\nforcergb=0\nForceColorSpace=0\nForceRangeInput=-1\nForceTransFunc=-1\n"
           "ForceMasterMin=0.005\nForceMasterMax=4000\nForceNoMeta=0\nForceResolution=0\nForceFPS=0\n"
           "ForceLaced=-1\nOutputScaling=2\nDisableDownmix=0\nDownmixForce=0\nDownmixType=0\nDolbyTunneling=0\n"
           "EncryptionState=0\nIpSession=\nLUT_3d1_file=\nLUT_3d2_file=\nLUT_1d1_file=\nLUT_fc_file=\n"
           "LiveIp=\nLivePort=\nLiveLogin=\nLivePass=\nLiveRep=\nLiveNet1=\nLiveNet2=\nLiveNet3=\n"
           "INFO::VERSION=3.0.0\nINFO::BD=TEST\nINFO::VIDEO=NO SIGNAL\nINFO::STANDARD=\nINFO::IP=127.0.0.1\n"
           "INFO::BITRATE=0\nINFO::PROFILE=\nINFO::LOST=0\nINFO::RECOV=0\nINFO::FEC=OFF\nINFO::SHUFFLE=0\n"
           "INFO::LATENCY=0\nINFO::BUFFER=0\nINFO::AUDIO=\nINFO::JITTER=40\nINFO::JITTER2=0\n"
           "INFO::METADATA::SLUG=\nINFO::METADATA::LOCATION=\nINFO::METADATA::REPORTER=\nINFO::METADATA::PRODUCER=\n"
           "OUTPUT::FIELDS=PROGRESSIVE\nNETWORK::AUTOJITTER=ON\naction::4010=INTERNAL\naction::4036=5 SEC\n";
}

TestService::Answer TestService::Decoder(const std::string& request)
{
    Answer answer;
    // Needs at least one character after the prefix: a bare "get::" counts as neither get nor set
    // and ends as "unsupported". The prefix is case sensitive, the keys after it are not.
    const bool get = request.size() >= 6 && request.compare(0, 5, "get::") == 0;
    const bool set = request.size() >= 6 && request.compare(0, 5, "set::") == 0;
    const std::string text = get || set ? request.substr(5) : request;
    std::string reply = "unsupported";

    // The key ends at the first colon, which must be a double one: "IpMode::1" splits into
    // "IpMode" and "1", while "IpMode:1" is malformed.
    const size_t colon = text.find(':');
    const std::string key = text.substr(0, colon);
    const bool malformed = key.empty() || key.size() > kKeyMax ||
                           (colon != std::string::npos && text.compare(colon, 2, "::") != 0);
    const std::string value = colon == std::string::npos || malformed ? std::string() : text.substr(colon + 2);

    if (!get && !set) {
        // Only the first six characters count, so text may follow the command. The picture returns
        // from here because it carries no "result=" and must not be cut to kAnswerMax.
        if (strncasecmp(text.c_str(), "getbmp", 6) == 0 || strncasecmp(text.c_str(), "getjpg", 6) == 0) {
            answer.text = Picture(strncasecmp(text.c_str(), "getbmp", 6) == 0);
            return answer;
        }
        // "restart" is acknowledged and nothing else happens; "quit" raises the flag that WaitQuit
        // looks at.
        if (Is(text, "quit") || Is(text, "restart")) {
            reply = "1";
            if (Is(text, "quit") && !options_.ignoreQuit)
                quit_ = true;
        }
    } else if (malformed) {
        reply = "unsupported";
    } else if (Is(key, "audiolevels") && get) {
        reply = AudioLevels(16);
    } else if (Is(key, "codec_version") && get) {
        reply = "ZOLT3";
    } else if (Is(key, "EncryptionKey")) {
        // The key itself is never answered.
        reply = set ? "DONE" : "1";
    } else if (Is(key, "IpLiveConn")) {
        // The get answers eight fields in the order of kLiveKeys, with "::" after each one, the
        // last included.
        if (get) {
            // The password's digest is never answered: its field stays empty.
            reply.clear();
            for (const char* k : kLiveKeys)
                reply += (strcmp(k, kLiveKeys[3]) == 0 ? std::string() : _escapeEncOpt(Value(k))) + "::";
        } else {
            // Split before unescaping, so that a "::" which unescaping brings into a field is not
            // taken for a separator.
            std::vector<std::string> parts = SplitFields(value);
            for (std::string& p : parts)
                p = _unescapeEncOpt(p);
            // Missing fields become empty, which makes the fixed indexes below valid; fields
            // beyond the eighth are ignored.
            parts.resize(std::max<size_t>(parts.size(), 8));
            char* end = nullptr;
            const long port = strtol(parts[1].c_str(), &end, 10);
            // The first four fields are required, and the port has to be a whole number from 0 to
            // 65535. Nothing is stored unless all of this holds.
            if (parts[0].empty() || parts[1].empty() || parts[2].empty() || parts[3].empty() || *end || port < 0 ||
                port > 65535) {
                reply = "ERR";
            } else {
                // The store holds the digest and not the password. A value that already is an MD5
                // digest is kept, so sending it again does not hash it twice.
                if (!ismd5(parts[3].c_str())) {
                    char digest[33];
                    md5(parts[3].c_str(), digest);
                    parts[3] = digest;
                }
                for (size_t i = 0; i < 8; ++i)
                    Store(kLiveKeys[i], parts[i]);
                reply = "DONE";
            }
        }
    } else if (Is(key, "IpSession")) {
        // An empty session is refused with "ERR" and leaves the stored one as it was.
        reply = get ? Value(key) : value.empty() ? "ERR" : "DONE";
        if (set && !value.empty())
            Store(key, value);
    } else if (Is(key, "action") && atol(value.c_str()) > 0) {
        // The number is parsed and written out again, so "4010" and "04010" both find
        // "action::4010", which by default is "INTERNAL". Get and set are treated alike, and an
        // action without a positive number falls through to the menu walk and ends as "unknown".
        reply = Value("action::" + std::to_string(atol(value.c_str())));
        if (reply.empty())
            reply = "NONE";
    } else if (IsOneOf(key, kLutKeys)) {
        // The path is taken as it arrives; the file must load (be readable) for "DONE".
        reply = get ? Value(key) : value.empty() || access(value.c_str(), R_OK) == 0 ? "DONE" : "-1";
        // Stored even when the answer is "-1", so a later get returns the path that could not be
        // read.
        if (set)
            Store(key, value);
    } else if (IsOneOf(key, kPlainKeys)) {
        // Values are taken unchecked and as they arrive, without unescaping; an empty one is
        // stored too.
        reply = get ? Value(key) : "DONE";
        if (set)
            Store(key, value);
    } else {
        // The menu walk: each segment takes the first item whose name it begins.
        const Menu* level = kTop;
        // Collects the full names, as the store knows them: "INFO::META::SL" becomes
        // "INFO::METADATA::SLUG". The walk goes over text and not key, because a path can have
        // more than two segments.
        std::string path;
        bool leaf = false;
        size_t at = 0;
        while (level && at < text.size()) {
            const size_t end = std::min(text.find(':', at), text.size());
            const std::string segment = text.substr(at, end - at);
            const Menu* hit = nullptr;
            // An empty segment must not match: a comparison over zero characters would succeed
            // with the first item.
            for (const Menu* m = level; !segment.empty() && m->name && !hit; ++m)
                if (strncasecmp(m->name, segment.c_str(), segment.size()) == 0)
                    hit = m;
            if (!hit)
                break;
            path += (path.empty() ? "" : "::") + std::string(hit->name);
            leaf = hit->sub == nullptr;
            // A leaf has no sub list, which ends the loop, so segments after a leaf are ignored.
            level = hit->sub;
            // The end of the text or a single colon stops the walk at the item found so far.
            if (text.compare(end, 2, "::") != 0)
                break;
            at = end + 2;
        }
        if (leaf) {
            // A set flips the switch whatever value was sent, and the reply below is the new
            // state. For other leaves a set changes nothing and answers like a get.
            if (set && path == "NETWORK::AUTOJITTER")
                Store(path, Value(path) == "ON" ? "OFF" : "ON");
            reply = Value(path);
            if (reply.empty())
                reply = "NONE";
        } else {
            // Reached for an unknown name and also for a path that stops at a submenu, such as
            // "INFO" alone.
            reply = "unknown";
        }
    }
    answer.text = Result(reply).substr(0, kAnswerMax);
    return answer;
}

}  // namespace testsvc
