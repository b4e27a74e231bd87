// Keys with logic of their own that set things: network input, live servers and sessions,
// encryption, LUT files, output driver, logging, front-panel actions and the test tone.
#include "Modules/PhpKeyHandlers.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Crypto/StreamCrypto.h"
#include "Modules/FrontPanel/Lcd.h"
#include "Modules/PhpPaths.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/DolbyState.h"
#include "TransDecoder/Base/IpModuleParams.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Output/AVOutput.h"
#include "TransDecoder/Output/OutputLut.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/RecvStack.h"

#define PHPLOG(level, ...) LogPrint((level), LogTimer(), "PHPP", __VA_ARGS__)

namespace {

// A handler returns true once it has put an answer into r, even an error such as ERR; false means
// it gave no answer.
bool Done(PhpRequest& r)
{
    r.Text("DONE");
    return true;
}

bool Is(const char* key, const char* name) { return strcasecmp(key, name) == 0; }

// A set of connection settings: refused ("ERR", nothing stored) when the text did not parse, else
// stored in the profile.
template <class Settings>
bool SaveParsed(int parsed, Settings& settings, PhpRequest& r)
{
    if (parsed < 0) {
        r.Text("ERR");
        return true;
    }
    settings.SaveSettings(DefSection);
    return Done(r);
}

// The masked form of a live connection text: its fourth field (the password) as "****".
void MaskLiveConn(const char* value, char* out, size_t size)
{
    // Steps behind three separators: in a::b::c::secret::d, at ends on secret and rest on ::d,
    // which gives a::b::c::****::d. With fewer than four fields there is no password field and the
    // text is copied as it is.
    const char* at = value;
    for (int field = 0; field < 3 && at; ++field) {
        at = strstr(at, "::");
        at = at ? at + 2 : nullptr;
    }
    if (!at) {
        sstrcpy(out, value, size);
        return;
    }
    const char* rest = strstr(at, "::");
    slprintf(out, size, "%.*s****%s", int(at - value), value, rest ? rest : "");
}

}  // namespace

// The values of these keys are masked by PhpMaskRequest; the comparison ignores case, so ipsession
// is covered as well.
bool PhpSecretKey(const char* key)
{
    return Is(key, "EncryptionKey") || Is(key, "IpLiveConn") || Is(key, "IpSession") || Is(key, "session");
}

// TestSound belongs here because its handler plays the tone on a get as well as on a set.
bool PhpRefusedReadOnly(const char* key) { return PhpSecretKey(key) || Is(key, "TestSound"); }

// Turns set::EncryptionKey::abc into set::EncryptionKey::****, while requests for other keys are
// copied unchanged. Both prefixes are five characters long, so the key starts at the same place.
void PhpMaskRequest(const char* text, char* out, size_t size)
{
    const bool set = strncmp(text, "set::", 5) == 0, get = strncmp(text, "get::", 5) == 0;
    const char* key = text + 5;
    const char* sep = set || get ? strstr(key, "::") : nullptr;
    char name[128] = "";
    if (sep && size_t(sep - key) < sizeof name)
        slprintf(name, "%.*s", int(sep - key), key);
    if (!sep || !PhpSecretKey(name)) {
        sstrcpy(out, text, size);
        return;
    }
    if (Is(name, "IpLiveConn")) {
        char value[2048];
        MaskLiveConn(sep + 2, value, sizeof value);
        slprintf(out, size, "%.*s%s", int(sep + 2 - text), text, value);
        return;
    }
    slprintf(out, size, "%.*s****", int(sep + 2 - text), text);
}

bool KeyAction(const KeyRow&, PhpRequest& r)
{
    const int id = atoi(r.value);
    // atoi gives 0 for text that is no number, and 0 stands for no action in the menu entries.
    if (id <= 0)
        return false;
    // A set performs the action first, so the text answered below is the one after it.
    if (r.kind == kPhpSet)
        LCD_PerfomAction(id);
    char text[1024];
    const char* value = LCD_GetAction_String(id, text, sizeof text);
    r.Text(value && *value ? value : "NONE");
    return true;
}

bool KeyDolbyTunneling(const KeyRow&, PhpRequest& r)
{
    const int stored = DefSection->GetInt("DolbyTunneling", 0);
    if (r.kind == kPhpGet) {
        r.Number(stored);
        return true;
    }
    const int value = atoi(r.value);
    if (value != stored) {
        DefSection->SetInt("DolbyTunneling", value);
        // Only a change between two non-zero modes, such as 1 to 2, takes effect at once through
        // DolbyOutput; switching to or from 0 needs a restart.
        if (!value || !stored) {
            AppNeedRestart("PHP: DolbyTunneling changed");
        } else {
            PHPLOG(3, "DolbyTunneling mode changed %i -> %i", DolbyOutput.load(), value);
            DolbyOutput.store(value);
        }
    }
    return Done(r);
}

bool KeyEncryptionKey(const KeyRow&, PhpRequest& r)
{
    if (r.kind == kPhpGet) {
        // A get tells only whether the default key is flagged, not the key itself.
        r.Text(CRYPTO_GetErrFlags() & CRYPTO_ERR_DEFAULT_KEY ? "0" : "1");
        return true;
    }
    CRYPTO_UpdateKeys(r.value, nullptr);
    AppNeedRestart("PHP: Encryption Key changed");
    return Done(r);
}

bool KeyEnableMulticast(const KeyRow&, PhpRequest& r)
{
    const bool multicast = IpModuleParams::GetStoredMode() == IpModeMulticast;
    if (r.kind == kPhpGet) {
        r.Number(multicast);
        return true;
    }
    const bool on = atoi(r.value) != 0;
    DefSection->SetInt("EnableMulticastIP", on);
    // A get reports the stored mode, not EnableMulticastIP. The mode changes only on a difference:
    // a 0 while session mode is stored leaves that mode in place rather than forcing unicast.
    if (on != multicast) {
        IpModuleParams::StoreMode(on ? IpModeMulticast : IpModeUnicast);
        AppNeedRestart("PHP: EnableMulticastIP changed");
    }
    return Done(r);
}

bool KeyIpMode(const KeyRow&, PhpRequest& r)
{
    if (r.kind == kPhpGet) {
        r.Number(IpModuleParams::GetStoredMode());
        return true;
    }
    const int mode = atoi(r.value);
    PHPLOG(3, "Change IpMode to %i", mode);
    IpModuleParams::StoreMode(mode);
    AppNeedRestart("PHP: IpMode update");
    return Done(r);
}

// The value of a set is ignored, and each set calls IP_Stop. A get answers 1 while the module mode
// is 0.
bool KeyIpStop(const KeyRow&, PhpRequest& r)
{
    if (r.kind == kPhpGet) {
        r.Number(IP_ModuleMode() == 0);
        return true;
    }
    IP_Stop();
    return Done(r);
}

bool KeyIpLiveConn(const KeyRow&, PhpRequest& r)
{
    IpLiveSrv live;
    // A set does not load the stored settings, so the connection comes from the text alone;
    // KeyIpLiveProto loads them first because it replaces only the protocol.
    live.CleanUp();
    if (r.kind == kPhpGet) {
        char text[2048];
        live.LoadSettings(DefSection);
        live.GetConnection(text, sizeof text);
        r.Text(text);
        return true;
    }
    char masked[2048];
    MaskLiveConn(r.value, masked, sizeof masked);
    PHPLOG(3, "IpLive SET : %s", masked);
    return SaveParsed(live.SetConnection(r.value), live, r);
}

bool KeyIpLiveProto(const KeyRow&, PhpRequest& r)
{
    IpLiveSrv live;
    live.CleanUp();
    live.LoadSettings(DefSection);
    if (r.kind == kPhpGet) {
        char text[1024];
        live.GetProtocol(text, sizeof text);
        r.Text(text);
        return true;
    }
    return SaveParsed(live.SetProtocol(r.value), live, r);
}

bool KeyIpSession(const KeyRow&, PhpRequest& r)
{
    IpSession session;
    session.CleanUp();
    if (r.kind == kPhpGet) {
        session.LoadSettings(DefSection);
        r.Text(session.code);
        return true;
    }
    // The code itself is kept out of the log.
    PHPLOG(3, "IpSession SET : %s", "****");
    return SaveParsed(session.SetSession(r.value), session, r);
}

// Unlike KeyIpSession, which only stores the session, this also switches the stored mode to
// session and asks for a restart. A text that does not parse gives false instead of ERR, before
// anything is stored.
bool KeySession(const KeyRow&, PhpRequest& r)
{
    IpSession session;
    session.CleanUp();
    if (session.SetSession(r.value) < 0)
        return false;
    session.SaveSettings(DefSection);
    IpModuleParams::StoreMode(IpModeSession);
    AppNeedRestart("PHP: Start of Session");
    return Done(r);
}

bool KeyJitter(const KeyRow& row, PhpRequest& r)
{
    const bool second = Is(row.name, "jitter2");
    if (r.kind == kPhpGet) {
        r.Number(second ? NetworkGetJitter2() : NetworkGetJitter1());
        return true;
    }
    (second ? NetworkSetJitter2 : NetworkSetJitter1)(atoi(r.value));
    return Done(r);
}

// The path arrives escaped by the console ('%' and ':'). A path that names something other than
// a regular file of bounded size is refused and not stored; any other path is stored and
// installed at once (a file that does not load keeps the LUT in place and answers -1).
bool KeyLutFile(const KeyRow& row, PhpRequest& r)
{
    if (r.kind == kPhpGet)
        return GetStored(row, r);
    char path[2048];
    // Unescaped first, so the path that is checked is the same one that is stored and installed.
    sepesc(r.value, path, sizeof path);
    if (PhpCheckFilePath(path) == kPathRefused) {
        LOG_LIMITED(4, "PHPP", "%s refused: not a regular file of bounded size", row.name);
        r.Number(-1);
        return true;
    }
    // Stored before the install, so a path whose file fails to load stays in the profile although
    // the answer is the error number.
    DefSection->SetStr(row.prof, path);
    static const struct {
        const char* key;
        int (*install)(const char* path);
    } kLuts[] = {{"LUT_3d1_file", OutputLut3D1File},
                 {"LUT_3d2_file", OutputLut3D2File},
                 {"LUT_1d1_file", OutputLut1D1File},
                 {"LUT_fc_file", OutputFCFile}};
    for (const auto& lut : kLuts) {
        if (strcasecmp(row.name, lut.key) != 0)
            continue;
        const int result = lut.install(path);
        if (result)
            r.Number(result);
        else
            r.Text("DONE");
        return true;
    }
    return false;
}

bool KeyLogging(const KeyRow& row, PhpRequest& r)
{
    if (r.kind == kPhpGet)
        return GetStored(row, r);
    DefSection->SetStr(row.prof, r.value);
    LogLevel = atoi(r.value);
    AppNeedExit("PHP: logging");
    return Done(r);
}

bool KeyLatency(const KeyRow& row, PhpRequest& r)
{
    if (r.kind == kPhpGet)
        return GetStored(row, r);
    const bool before = DefSection->GetInt(row.prof, 1) != 0;
    DefSection->SetStr(row.prof, r.value);
    // Only on and off count: 1 to 2 is stored without a restart, and a missing key counts as on.
    if ((atoi(r.value) != 0) != before)
        AppNeedRestart("PHP: EnableLatencyControl");
    return Done(r);
}

bool KeyOutputDriver(const KeyRow& row, PhpRequest& r)
{
    if (r.kind == kPhpGet)
        return GetStored(row, r);
    char stored[256];
    DefSection->GetStr(row.prof, stored, row.def);
    // A driver that is not stored compares as row.def, so choosing the default again asks for no
    // restart; case differences do not count either.
    if (strcasecmp(stored, r.value) != 0) {
        DefSection->SetStr(row.prof, r.value);
        AppNeedRestart("OutputDriver changed");
    }
    return Done(r);
}

bool KeyShowTimer(const KeyRow&, PhpRequest& r)
{
    if (r.kind == kPhpGet) {
        r.Number(ShowTimer);
        return true;
    }
    // Takes effect at once but is not written to the profile.
    ShowTimer = atoi(r.value);
    return Done(r);
}

// duration::channel::frequency::level; later fields missing take a 1 kHz tone at -20 dB on
// channel 0.
bool KeyTestSound(const KeyRow&, PhpRequest& r)
{
    unsigned duration = 0, frequency = 1000;
    int channel = 0, level = -20;
    // sscanf stops at the first field it cannot read and leaves the others at their defaults:
    // 500::2 plays with duration 500 on channel 2 at 1000 Hz and -20 dB. Without a readable
    // duration nothing is played.
    if (sscanf(r.value, "%u::%i::%u::%i", &duration, &channel, &frequency, &level) < 1)
        return false;
    TestAudioChannel(duration, channel, frequency, level);
    return Done(r);
}
