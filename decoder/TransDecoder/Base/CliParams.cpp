// Options read once at start: receive-only mode, file playback, network mode, output switches,
// and the help text.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Crypto/CryptoKeys.h"
#include "TransDecoder/Base/Params.h"

namespace {

const char kXnixHint[] = "With xNIX systems don't use $ symbol or enclose the code in single quotes like '$GHJGF'";

int Fail(const char* fmt, ...) ORVEL_PRINTF(1, 2);
// Logs the message and returns -1, so that a caller can report and give up in one statement, as in
// return Fail(...).
int Fail(const char* fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsplprintf(text, sizeof text, 0, fmt, ap);
    va_end(ap);
    // The finished text goes through "%s" because it may contain user input, whose percent signs
    // must not be read as a format again.
    LogPrint(5, LogTimer(), "PRMS", "%s", text);
    return -1;
}

// Seconds from the command line to milliseconds, without overflow.
int SecondsToMs(int seconds)
{
    // The product is formed in 64 bits and then limited: 3000000 s would be 3000000000 ms, which
    // is above INT_MAX, so the result is INT_MAX.
    int64_t ms = int64_t(seconds) * 1000;
    return int(ms > INT_MAX ? INT_MAX : ms < INT_MIN ? INT_MIN : ms);
}

// Pins the transport to IP in the given mode. Each call overwrites the mode of the one before, so
// when several network options are combined the one handled last decides.
void FixMode(int mode)
{
    FixIP = true;
    NetworkTransport = 0;
    IpParams.mode = mode;
}

// The options that fill the live-server record, copied bounded into its fields.
template <size_t N>
void CopyOption(CCmdLine& cmd, const char* name, char (&field)[N])
{
    // An option that is absent or has no argument leaves the field as it was.
    if (cmd.ParNum(name) >= 1)
        cmd.GetStr(name, "", field);
}

// Fills the live-server record. The stream is chosen either by a session code or by login and
// search fields; the transfer settings at the end apply to both. Returns 0, or -1 when an argument
// is missing or the code is not accepted.
int ServerOptions(CCmdLine& cmd)
{
    if (cmd.ParNum("server") < 2) {
        printf("Invalid command line, 2 arguments are required for /server: IP_ADDRESS IP_PORT \n");
        return -1;
    }
    IpLiveSrv& live = IpParams.live;
    FixMode(IpModeLiveSrv);
    cmd.GetStr("server", "", live.server, 1);
    live.port = cmd.GetInt("server", 1770, 2);
    LogPrint(3, LogTimer(), "PRMS", "Server %s:%i", live.server, live.port);
    // With a session code the login, password and search options are not looked at, even if they
    // are given.
    if (cmd.HasArg("session")) {
        LogPrint(3, LogTimer(), "PRMS", "LiveSession mode");
        const char* code = cmd.GetStr("session");
        if (!code || !live.SetSession(code)) {
            LogPrint(5, LogTimer(), "PRMS", "Incorrect or empty Session code specified for 'session'");
            return Fail("%s", kXnixHint);
        }
    } else {
        CopyOption(cmd, "s_login", live.login);
        if (cmd.ParNum("s_pass") >= 1)
            live.SetPass(cmd.GetStr("s_pass"));
        CopyOption(cmd, "rep", live.rep);
        CopyOption(cmd, "net1", live.net1);
        CopyOption(cmd, "net2", live.net2);
        CopyOption(cmd, "net3", live.net3);
    }
    // These values are kept as text, just as they were typed; no number is parsed or range-checked
    // here.
    CopyOption(cmd, "s_proto", live.proto);
    CopyOption(cmd, "s_ack_to", live.ack_to);
    CopyOption(cmd, "s_snd_to", live.snd_to);
    CopyOption(cmd, "s_cwnd", live.cwnd);
    CopyOption(cmd, "s_cwnd_min", live.cwnd_min);
    CopyOption(cmd, "s_cwnd_max", live.cwnd_max);
    CopyOption(cmd, "s_cwnd_psize", live.psize);
    return 0;
}

// Joins a session without an explicit server. SetSession gives -2 for a code it cannot accept,
// which ends the start with -1; another negative result or an index outside the relay table is
// only logged.
int SessionOption(CCmdLine& cmd)
{
    const char* code = cmd.GetStr("session");
    if (!code) {
        LogPrint(5, LogTimer(), "PRMS", "No Session code specified for /session");
        return Fail("%s", kXnixHint);
    }
    IpSession& session = IpParams.session;
    int result = session.SetSession(code);
    if (result == -2) {
        LogPrint(5, LogTimer(), "PRMS", "Incorrect code of session %s", code);
        return Fail("%s", kXnixHint);
    }
    // Reached only with an accepted code, so a refused one leaves the transport settings
    // untouched.
    FixMode(IpModeSession);
    CRelayTable table;
    // The bounds check must precede Entry, because result is used directly as the table index. An
    // unresolved session is no failure: the mode is already set and the function returns 0.
    if (result < 0 || result >= table.Count()) {
        LogPrint(4, LogTimer(), "PRMS", "Specified session %s not resolved", session.code);
    } else {
        const LiveSrvEntry& e = table.Entry(result);
        LogPrint(3, LogTimer(), "PRMS", "Session %s from %s (%s) [%s:%i]", session.code, e.name.c_str(),
                 e.description.c_str(), session.address, session.port);
    }
    return 0;
}

// Handles the network options in a fixed order, whatever their order on the command line. Later
// blocks override the mode set by earlier ones but keep their other values: /p 2000 with /mip ends
// in multicast mode with port 2000. Returns 0, or -1 at the first option refused.
int NetworkOptions(CCmdLine& cmd)
{
    if (cmd.HasArg("p")) {
        // A missing argument becomes -1, so the range check below refuses it together with ports
        // that are out of range.
        int port = cmd.ParNum("p") >= 1 ? cmd.GetInt("p", 1770) : -1;
        if (port < 0 || port > 65535)
            return Fail("Invalid command line, argument 0..65535 is required for /p");
        FixMode(IpModeUnicast);
        IpParams.port = port;
        LogPrint(3, LogTimer(), "PRMS", "IP Port number is set to %d", port);
    } else {
        // A profile value is limited instead of refused: TargetPort 70000 becomes 65535, whereas
        // /p 70000 is an error.
        IpParams.port = std::clamp(DefSection->GetInt("TargetPort", 1770), 0, 65535);
    }
    if (cmd.HasArg("tcp")) {
        FixMode(IpModeUnicast);
        // TCP shares the unicast mode; this flag alone tells the two apart.
        IpParams.tcp = true;
    }
    if (cmd.HasArg("ip")) {
        FixMode(IpModeUnicast);
        LogPrint(3, LogTimer(), "PRMS", "IP Transport enabled");
    }
    if (cmd.HasArg("ip2")) {
        FixMode(IpModeUnicast);
        LogPrint(3, LogTimer(), "PRMS", "IP Transport on second IP is enabled");
    }
    if (cmd.HasArg("nip2")) {
        DefSection->SetStr("SecondIP", "");
        LogPrint(3, LogTimer(), "PRMS", "IP Transport on second IP is disabled");
    }
    if (cmd.HasArg("mip")) {
        if (cmd.ParNum("mip") < 1)
            return Fail("Invalid command line, IP argument is required for /mip");
        FixMode(IpModeMulticast);
        cmd.GetStr("mip", "", IpParams.multicastIP, 1);
        LogPrint(3, LogTimer(), "PRMS", "IP Transport Multicast enabled GroupIP#1 %s", IpParams.multicastIP);
        // The second group is optional; without it secondIP keeps its earlier value.
        if (cmd.ParNum("mip") >= 2) {
            cmd.GetStr("mip", "", IpParams.secondIP, 2);
            LogPrint(3, LogTimer(), "PRMS", "IP Transport Multicast enabled GroupIP#2 %s", IpParams.secondIP);
        }
    }
    // Handled after /mip, so its address replaces a second group given there, and the first group
    // is already known when the fallback below is considered.
    if (cmd.HasArg("mip2")) {
        if (cmd.ParNum("mip2") < 1)
            return Fail("Invalid command line, IP argument is required for /mip2");
        FixMode(IpModeMulticast);
        cmd.GetStr("mip2", "", IpParams.secondIP, 1);
        // The profile supplies the first group only if none is set yet, so an address from /mip is
        // not overwritten.
        if (!IpParams.multicastIP[0])
            DefSection->GetStr("MulticastIP", IpParams.multicastIP, "");
        LogPrint(3, LogTimer(), "PRMS", "IP Transport Multicast enabled GroupIP#1 %s", IpParams.multicastIP);
        LogPrint(3, LogTimer(), "PRMS", "IP Transport Multicast enabled GroupIP#2 %s", IpParams.secondIP);
    }
    // The server check comes first because /session has two meanings: next to /server it selects a
    // stream on that server, and alone it starts the session mode.
    if (cmd.HasArg("server"))
        return ServerOptions(cmd);
    if (cmd.HasArg("session"))
        return SessionOption(cmd);
    return 0;
}

// Selects a file or HTTP address for playback. Returns -1, with TransportFile unchanged, when the
// name is missing, too long or not readable.
int FileOption(CCmdLine& cmd)
{
    const char* name = cmd.GetStr("file");
    if (!name || !*name)
        return Fail("Invalid command line, argument is required for /file");
    // The comparison covers the first four characters without regard to case, so https names match
    // too. Such names skip the access test, which only makes sense for local paths.
    bool http = strncasecmp(name, "http", 4) == 0;
    // A name that does not fit would name another file.
    if (strlen(name) >= sizeof TransportFile || (!http && access(name, R_OK) != 0))
        return Fail("No access to file \"%s\" for play", name);
    sstrcpy(TransportFile, name);
    // Playback ends the application by default; /stayonline turns that off.
    FilePlayAndExit = !cmd.HasArg("stayonline");
    if (http)
        LogPrint(3, LogTimer(), "PRMS", "HTTP file \"%s\" playback", name);
    else
        LogPrint(3, LogTimer(), "PRMS", "Local file \"%s\" playback enabled", name);
    return 0;
}

// Shared by the two sync options, which differ in profile key, target variable and unit. An absent
// option returns 0 and changes nothing; one without an argument returns -1.
int SyncOption(CCmdLine& cmd, const char* name, const char* key, int& target, const char* unit)
{
    if (!cmd.HasArg(name))
        return 0;
    if (cmd.ParNum(name) < 1)
        return Fail("Invalid command line, argument is required for /%s\n", name);
    target = cmd.GetInt(name, 0);
    // The value goes into the profile section as well as the variable, so that code reading the
    // key gets the same adjustment.
    DefSection->SetInt(key, target);
    LogPrint(3, LogTimer(), "PRMS", "AV sync adjustment is set to %+d %s", target, unit);
    return 0;
}

}  // namespace

// Handles the options that decide how the program runs at all. Returns 1 when the help text was
// printed, before any setting is touched, and 0 otherwise.
int InitCliMode(CCmdLine& cmd)
{
    if (cmd.HasArg("h") || cmd.HasArg("help")) {
        PrintHelpText();
        return 1;
    }
    // The syntax lets anything pass as an unused option; a typo is at least seen.
    for (const char* arg : cmd.Unknown())
        LogPrint(4, LogTimer(), "PRMS", "Unknown option \"%s\" ignored, see -h for the options", arg);
    // main has opened the log file of option "logfile" already; a second open would only write
    // "Log file closed" into it.
    const char* recv = cmd.HasArg("test") ? "test" : cmd.HasArg("recv") ? "recv" : nullptr;
    // /test and /recv are two names for one mode; if both are given, the arguments of /test count.
    if (recv) {
        RecvOnlyMode = 1;
        // Without an argument both times keep their present values. With only the first one the
        // time-out becomes 15 s.
        if (cmd.ParNum(recv) >= 1) {
            RecvOnlyTime = SecondsToMs(cmd.GetInt(recv, 0, 1));
            STREAM_TIMEOUT = SecondsToMs(cmd.GetInt(recv, 15, 2));
        }
    }
    // Without /pulltest this stores 0, which the block below may replace.
    WorkTimeLimit = SecondsToMs(cmd.GetInt("pulltest", 0));
    // A timed receive check must end even when no stream ever comes: without its own limit it gets
    // one receive time plus one stream time-out (a stream that is selected keeps the loop going).
    if (RecvOnlyMode && RecvOnlyTime > 0 && !cmd.HasArg("pulltest")) {
        // For /test 10 this is 10000 + 15000 = 25000 ms. The sum is taken in 64 bits because both
        // terms may already be at INT_MAX.
        int64_t limit = int64_t(RecvOnlyTime) + STREAM_TIMEOUT;
        WorkTimeLimit = int(std::min<int64_t>(limit, INT32_MAX));
    }
    return 0;
}

// Applies the remaining options to the shared settings. Returns 0, or -1 at the first option
// refused; what earlier options have stored by then stays in place.
int InitCliParams(CCmdLine& cmd)
{
    // Held until the function returns, so the helpers called from here write the shared settings
    // under it and take no lock themselves.
    PosixLock lock(ParamsMux);
    if (cmd.HasArg("file") && FileOption(cmd) < 0)
        return -1;
    // Called even when no network option is given, because it also loads the port from the
    // profile.
    if (NetworkOptions(cmd) < 0)
        return -1;
    if (cmd.HasArg("info")) {
        if (cmd.ParNum("info") < 1)
            return Fail("Invalid command line, argument is required for /info");
        cmd.GetStr("info", "", StreamInfoStr);
        LogPrint(3, LogTimer(), "PRMS", "Stream info is set to %s", StreamInfoStr);
    }
    // Giving one of these options stops the start with an error instead of a warning, so nobody
    // takes the option as having worked.
    for (const char* refused : {"qt", "wi", "mf", "sf", "ef"})
        if (cmd.HasArg(refused))
            return Fail("QT transcoder is not supported by this version");
    // The loop index is both the key type passed on and the digit in the option name. The key is
    // stored before its value is hidden, while it can still be read.
    for (unsigned short type = 0; type < 2; ++type) {
        const char* name = type ? "skey1" : "skey0";
        if (cmd.ParNum(name) >= 1) {
            CRYPTO_StoreKey(type, cmd.GetStr(name), nullptr);
            cmd.HideValue(name);  // the key must not stay readable in the process list
        }
    }
    if (cmd.HasArg("ford10")) {
        FirstField = 1;
        LogPrint(3, LogTimer(), "PRMS", "Input=PAL Output=NTSC");
    }
    if (cmd.HasArg("fullduplex")) {
        FullDuplex = 1;
        LogPrint(3, LogTimer(), "PRMS", "FullDuplex enabled");
    }
    // The frame and millisecond adjustments have separate variables and may both be given; a
    // failure of the first skips the second.
    if (SyncOption(cmd, "async", "AV_SyncAdjust", AV_SyncAdjust, "frames") < 0 ||
        SyncOption(cmd, "asyncms", "AV_SyncAdjustMs", AV_SyncAdjustMs, "msec") < 0)
        return -1;
    if (cmd.HasArg("vanc")) {
        EnableVANC = cmd.GetInt("vanc", 1);
        LogPrint(3, LogTimer(), "PRMS", "VANC data are enabled");
    }
    if (cmd.HasArg("atc")) {
        EnableATC = cmd.GetInt("atc", 1);
        LogPrint(3, LogTimer(), "PRMS", "TimeCodes are enabled");
    }
    if (cmd.HasArg("10d")) {
        Enable10bitDither = 1;
        LogPrint(3, LogTimer(), "PRMS", "Enable10bitDither is enabled");
    }
    if (cmd.HasArg("avcheck"))
        SyncCheckMode = cmd.GetInt("avcheck", -1);
    return 0;
}

// Prints the table line by line to standard output, not to the log. An option added to the parsing
// code needs its own line here, since nothing links the two.
void PrintHelpText()
{
    static const char* const kLines[] = {
        "Options (the symbol '/' can be replaced by '-'): ",
        " Special modes",
        "   /h or /help     prints this help",
        "   /v              prints the version of application",
        "   /test [WT [TO]] (or /recv) do not decode, just receive during WT seconds with TO timeout",
        "   /pulltest WT    app should exit after WT seconds",
        "   /avcheck        output AV-check pattern",
        "  App level options",
        "   /xml NAME       use profile from specified file",
        "   /nophp          disable PHP module",
        "   /log[0|1|2|3]   setup specified log level",
        "   /logfile [NAME] copy log output to file (default is logfile.txt)",
        " File playback",
        "   /file NAME      playback .zolt file NAME",
        "   /stayonline     do not terminate the application after file playback, switch to network",
        " Storing to file",
        "   /save [PATH]    save all received streams to local files",
        " Network options",
        "   /p XXXX         use IP local port number (default =1770)",
        "   /ip             IP mode (default)",
        "   /tcp            TCP mode (legacy)",
        "   /mip IP [IP2]   enable Multicast-IP mode and join specified multicast group(s) ",
        "   /mip2 X.X.X.X   enable Multicast-IP mode and join specified multicast group on second interface ",
        "   /session XXXX   join to specified Live Session, the symbol $ can be omitted",
        " Live Server connection",
        "   /server IP PORT connect to specified server address/port with parameters",
        "   seek specified session on server (the symbol $ can be omitted)",
        "     /session XXXX",
        "   or use authorized  user access with search parameters",
        "     /s_login LOGIN /s_pass PASSWORD",
        "     /rep NAME     seek stream from specified reporter",
        "     /net1 DRM     seek stream with specified DRM",
        "     /net2 DRM2    optional",
        "     /net3 DRM3    optional",
        "   and optional parameters for both modes",
        "     /s_proto N    streaming protocol 0=UDP, 1=RLMX",
        "     /s_ack_to N   acknowledge timeout",
        "     /s_snd_to N   sending interface timeout",
        "     /s_cwnd N     streaming CWND",
        "     /s_cwnd_min N",
        "     /s_cwnd_max N",
        "     /s_cwnd_psize N",
        "   /skey0 KEY128   apply security 128b key",
        "   /skey1 KEY256   apply security 256b key",
        " Video/Audio output",
        "   /tzw            allows processing of sync requests from TZW server",
        "   /async N        adjust AV-sync at specified +/-N frames (legacy)",
        "   /asyncms N      adjust AV-sync at specified +/-N milliseconds",
        "   /dlc            disables Latency Control module",
        "   /vanc [0|1|2]   enable output VANC data (default 0 - disabled)",
        "   /atc [0|1|2]    enable output timecodes (default 1 - enabled)",
        "   /auto           setup output video format same or close to the format of input stream",
        "   /uhd            fix output resolution to 3840x2160 (23.98 FPS by default)",
        "   /1080           fix output resolution to 1920x1080 (29.97 interlaced by default)",
        "   /720            fix output resolution to 1280x720  (59.94 FPS by default)",
        "   /outPAL or /PAL fix output FPS to 25 interlaced",
        "   /outNTSC or /NTSC              to 29.97 interlaced",
        "   /out2398 /out24 /out25 /out2997 /out30 /out50 /out5994 /out60",
        "   /2398 /24 /25 /2997 /30 /50 /5994 /60",
        "                   fix to specified progressive FPS",
    };
    for (const char* line : kLines)
        printf("%s\n", line);
    // Output to a pipe or file is normally buffered, so the text is pushed out here and does not
    // depend on how the program ends.
    fflush(stdout);
}
