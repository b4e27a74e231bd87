/*
 * Sends a fixed table of requests to a decoder's control port and turns each answer that breaks
 * its rule into a line of text. Each request comes with a function that takes the answer and
 * returns an empty string or the reason it is wrong, so exact texts, patterns, level lists and
 * images all pass through one loop. The order of the table matters: later reads expect what
 * earlier writes stored, and "quit" has to stay last because it ends the service. A failed case
 * does not stop the run.
 */
#include "ServiceContract.h"

#include <functional>
#include <regex>

#include "framework/EncCmd.h"
#include "support/TestUtil.h"

namespace {

using Check = std::function<std::string(const std::string& answer)>;

// The lambda keeps its own copy of the text, because the argument is gone by the time the case
// runs.
Check Is(const std::string& want)
{
    return [want](const std::string& got) { return got == want ? "" : "want \"" + want + "\""; };
}

// The whole answer has to match, not a part of it: "\\d+" refuses an empty answer and also "12
// ms".
Check Matches(const std::string& pattern)
{
    return [pattern](const std::string& got) {
        return std::regex_match(got, std::regex(pattern)) ? "" : "want /" + pattern + "/";
    };
}

// For texts that depend on what the decoder is doing: the words are left open, and only an empty
// answer or one of the two refusals fails.
Check Known()
{
    return [](const std::string& got) {
        return got.empty() || got == "unknown" || got == "unsupported" ? "want a menu text" : "";
    };
}

// "N:l1:...:lN" with N at most 16 and levels 0 to 255.
std::string AudioLevels(const std::string& got)
{
    // The shape is checked first, so that atoi below meets nothing but digits and no level can be
    // negative.
    if (!std::regex_match(got, std::regex("\\d+(:\\d+)*")))
        return "not a level list";
    const int n = atoi(got.c_str());
    int fields = 0, bad = 0;
    // Each colon starts one level. "2:10:300" gives n = 2, fields = 2 and bad = 1, and is refused;
    // "0" has no levels and passes.
    for (size_t at = got.find(':'); at != std::string::npos; at = got.find(':', at + 1), ++fields)
        bad += atoi(got.c_str() + at + 1) > 255;
    return n <= 16 && fields == n && !bad ? "" : "count or levels out of range";
}

// An image as the preview answers it: a BMP or a JPEG of at most 512 x 288, or nothing yet.
Check Image(bool bmp)
{
    return [bmp](const std::string& got) -> std::string {
        if (got.empty())
            return "";
        if (bmp) {
            // The length is checked before the header is read, so the offsets up to 23 used below
            // lie inside the answer.
            if (got.size() < 54 || got.compare(0, 2, "BM") != 0)
                return "not a BMP";
            // Plain char may be signed, and a byte above 127 would then spoil the sums below.
            const auto* p = reinterpret_cast<const unsigned char*>(got.data());
            // A BMP header keeps the width at offset 18 and the height at 22, low byte first. The
            // bytes 0x20 0x01 give 32 + 256 = 288.
            const int w = p[18] | p[19] << 8, h = p[22] | p[23] << 8;
            return w > 0 && w <= 512 && h > 0 && h <= 288 ? "" : "BMP larger than 512x288";
        }
        return got.size() > 4 && got.compare(0, 2, "\xff\xd8") == 0 ? "" : "not a JPEG";
    };
}

// The text goes into a shell command between single quotes, so it must not contain one. printf
// adds no line end, which would change the digest; cut drops the file name after the 32 digits,
// and tr drops the last line end.
std::string Md5(const std::string& text)
{
    return testutil::RunTool("printf '%s' '" + text + "' | md5sum | cut -c1-32 | tr -d '\\n'");
}

struct Case {
    std::string request;
    Check check;
    // Set for the images, whose bytes are wanted as they come; the other answers go through
    // ENCCMD_STRIP_RESULT.
    bool raw = false;
};

}  // namespace

std::vector<std::string> RunDecoderContract(const char* host, int port)
{
    // This has to be the digest of the password that the table also sends in plain text, so that
    // both forms of the same write are tried.
    const std::string digest = Md5("s3cret");
    // The lambdas in the table hold a reference to this string and run in the loop further down,
    // so it has to be declared before the table and outlive it.
    std::string autojitter;  // the state read first, to put it back
    const std::vector<Case> cases = {
        // Grammar: prefixes are case-sensitive, keys are not; malformed requests are "unsupported".
        {"get::port", Matches("\\d+")},
        {"GET::port", Is("unsupported")},
        {"get::", Is("unsupported")},
        {"get::jitter:5", Is("unsupported")},
        {"get::" + std::string(128, 'k'), Is("unsupported")},
        {"get::" + std::string(2041, 'k'), Is("unsupported")},  // 2046 bytes: answered
        {"get::" + std::string(2042, 'k'), Is("")},             // 2047 bytes: closed unanswered
        // Plain words the decoder does not serve.
        {"isrestarting", Is("unsupported")},
        {"start", Is("unsupported")},
        {"stop", Is("unsupported")},
        {"get::audiolevels", AudioLevels},
        {"get::codec_version", Matches("ZOLT\\d+")},
        {"get::EncryptionState", Matches("[0-4]")},
        {"get::EncryptionKey", Matches("[01]")},
        {"get::IpMode", Matches("[0-4]")},
        // The live connection: refused without a password or with a bad port; the password is
        // stored as its MD5 digest (a digest written is kept as it is) and never answered.
        {"set::IpLiveConn::10.0.0.9::1234::op::", Is("ERR")},
        {"set::IpLiveConn::10.0.0.9::99999::op::pw::rep", Is("ERR")},
        {"set::IpLiveConn::10.0.0.9::1234::op::s3cret::rep::grp::prod", Is("DONE")},
        {"get::IpLiveConn", Is("10.0.0.9::1234::op::::rep::grp::prod::::")},
        {"set::IpLiveConn::10.0.0.9::1234::op::" + digest + "::rep::grp::prod", Is("DONE")},
        {"get::IpLiveConn", Is("10.0.0.9::1234::op::::rep::grp::prod::::")},
        {"set::IpLiveConn::h%3A1::80::a%25b::pw", Is("DONE")},
        {"get::IpLiveConn", Is("h%3A1::80::a%25b::::::::::::")},
        {"get::port", Matches("\\d+")},
        {"get::jitter", Matches("-?\\d+")},
        {"get::jitter2", Matches("-?\\d+")},
        {"get::autojittertimeout", Matches("\\d+")},
        {"set::MulticastIP::224.1.1.7", Is("DONE")},
        {"get::MulticastIP", Is("224.1.1.7")},
        {"get::dec_net", Is("unknown")},
        {"set::dec_net::1", Is("unknown")},
        {"get::network::autojitter", [&](const std::string& got) {
             // Kept for the two writes that follow, which are judged against this state and not
             // against a fixed one.
             autojitter = got;
             return got == "ON" || got == "OFF" ? "" : "want ON or OFF";
         }},
        {"set::network::autojitter::ON", [&](const std::string& got) {
             // The write switches the state over, whatever value it carries. If "ON" was read
             // first, the first write answers "OFF" and the second, with the same text, "ON"
             // again.
             return (autojitter == "ON" ? "OFF" : "ON") == got ? "" : "want the other state";
         }},
        {"set::network::autojitter::ON", [&](const std::string& got) { return got == autojitter ? "" : "not back"; }},
        {"get::INFO::VIDEO", Known()},
        {"get::info::vid", Known()},
        {"get::INFO::JITTER", Known()},
        {"get::INFO::METADATA::SLUG", Known()},
        {"get::OUTPUT::FIELDS", Known()},
        {"get::INFO", Is("unknown")},
        {"get::INFO::N0", Is("unknown")},
        {"get::action::4010", Known()},
        {"get::action::4036", Known()},
        {"set::show_audio::1", Is("DONE")},
        {"get::show_audio", Is("1")},
        {"set::show_audio::0", Is("DONE")},
        {"get::standby_video", Matches("[01]")},
        {"get::show_timer", Matches("\\d+")},
        {"get::latency", Matches("[01]")},
        {"get::SDILink", Matches("\\d+")},
        {"get::videooutbits", Matches("\\d+")},
        {"get::HDR_HDMI", Matches("\\d+")},
        {"get::DolbyUHDonly", Matches("[01]")},
        {"get::forcergb", Matches("[01]")},
        {"get::ForceColorSpace", Matches("-?\\d+")},
        {"get::ForceRangeInput", Matches("-?\\d+")},
        {"get::ForceTransFunc", Matches("-?\\d+")},
        {"get::ForceMasterMin", Matches("\\d+(\\.\\d+)?")},
        {"get::ForceMasterMax", Matches("\\d+(\\.\\d+)?")},
        {"get::ForceNoMeta", Matches("[01]")},
        {"get::ForceResolution", Matches("-?\\d+")},
        {"get::ForceFPS", Matches("-?\\d+")},
        {"get::ForceLaced", Matches("-?\\d+")},
        {"get::OutputScaling", Matches("\\d+")},
        {"get::DisableDownmix", Matches("[01]")},
        {"get::DownmixForce", Matches("\\d+")},
        {"get::DownmixType", Matches("\\d+")},
        {"get::DolbyTunneling", Matches("\\d+")},
        // A LUT file that does not load: the loader's error, the path stays stored.
        {"set::LUT_3d1_file::/nonexistent/a.cube", Is("-1")},
        {"get::LUT_3d1_file", Is("/nonexistent/a.cube")},
        {"set::LUT_3d1_file::", Is("DONE")},
        {"get::LUT_3d1_file", Is("")},
        {"get::LUT_1d_file", Is("unknown")},
        {"get::Meta_KitName", Is("unknown")},
        {"getbmp", Image(true), true},
        {"getjpg", Image(false), true},
        {"getbmp-more", Image(true), true},
        {"restart", Is("1")},
        {"quit", Is("1")},
    };
    std::vector<std::string> failures;
    // One buffer of 1048576 bytes serves all cases. A picture of 512 x 288 at four bytes a pixel
    // takes 589824, so it fits.
    std::string answer(1 << 20, '\0');
    for (const Case& c : cases) {
        const int n = _send_cmd_to_enc3(c.request.c_str(), host, port, answer.data(), int(answer.size()),
                                        c.raw ? ENCCMD_RAW : ENCCMD_STRIP_RESULT);
        // Only the first n bytes belong to this answer; what follows may be left from an earlier,
        // longer one.
        const std::string got = n > 0 ? answer.substr(0, size_t(n)) : std::string();
        // A negative n means the exchange failed, and the check is not run. Zero is an empty
        // answer, which the overlong request expects.
        std::string why = n < 0 ? "no connection" : c.check(got);
        // Request and answer are cut to 60 characters, so that a key of 2042 letters or an image
        // does not flood the report.
        if (!why.empty())
            failures.push_back(c.request.substr(0, 60) + " => \"" + got.substr(0, 60) + "\": " + why);
    }
    return failures;
}
