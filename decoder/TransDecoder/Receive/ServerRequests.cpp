/*
 * Builds the START and STOP requests for relay servers and keeps ModErrorState current for a
 * session. Both builders take the same path: they pick a login, write it at the head of an XML
 * body, add their own elements and have the body encrypted behind the fixed request head. The
 * polling side is separate: it gathers host and session code under IpMutex, asks the portal with
 * the lock released, and turns the XML answer into an error state. SessionRequestLast spaces those
 * polls out.
 */
#include "TransDecoder/Receive/ServerRequests.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "Common/StrUtils.h"
#include "Common/SysClock.h"
#include "Common/Xml.h"
#include "Common/XmlString.h"
#include "Crypto/Md5.h"
#include "Crypto/RequestEnvelope.h"
#include "TransDecoder/Base/UrlText.h"
#include "TransDecoder/Receive/NetInputState.h"

namespace {

const char kRequestHead[] = "QUILLMARK_TRANSPORT_CLIENT_REQUEST";
constexpr uint64_t kPollMs = 5000;

struct Login {
    std::string login;
    std::string password;  // MD5 hex text: the key of the envelope
};

// A session has no password of its own, so the MD5 text of its login name serves as one. The other
// mode uses the record's login and password as they stand.
Login LoginOf(int mode, const IpLiveSrv& live)
{
    if (mode == IpModeSession) {
        Login l{SessionLogin(), ""};
        // 32 hex digits and the terminator.
        char digest[33];
        md5(l.login.c_str(), digest);
        l.password = digest;
        return l;
    }
    return {live.login, live.password};
}

void AddLogin(CXMLString& xml, const Login& l)
{
    xml.EmptyWithAttribute("login", "data", getNoDecodedValue(l.login.c_str()).c_str());
    xml.EmptyWithAttribute("pass", "data", getNoDecodedValue(l.password.c_str()).c_str());
}

size_t Seal(const char* what, const CXMLString& body, const Login& l, char* out, size_t size)
{
    std::string request = kRequestHead + GetEncryptedXML(body.c_str(), l.password.c_str(), l.login.c_str(), nullptr);
    // The terminator needs a byte too: a 512-byte buffer takes at most 511 characters. On a misfit
    // the buffer is left untouched.
    if (request.size() >= size) {
        LogPrint(5, LogTimer(), "IPIN", "%s request of %zu bytes does not fit its %zu-byte buffer", what,
                 request.size(), size);
        return 0;
    }
    memcpy(out, request.c_str(), request.size() + 1);
    return request.size();
}

}  // namespace

size_t BuildServerStart(int mode, const IpLiveSrv& live, const IpSession& session, char* out, size_t size)
{
    Login l = LoginOf(mode, live);
    CXMLString xml;
    AddLogin(xml, l);
    xml.OpenEmpty("metadata");
    if (mode == IpModeSession) {
        xml.AddAttribute("net1", getNoDecodedValue(session.code).c_str());
    } else {
        // Names and values are paired by position, so an entry added to one list needs its partner
        // at the same place in the other.
        const char* const names[] = {"rep",  "net1",   "net2",   "net3", "fid",      "proto",
                                     "ack_to", "snd_to", "cwnd", "cwnd_min", "cwnd_max", "psize"};
        const char* const values[] = {live.rep,    live.net1,   live.net2, live.net3,     live.file,     live.proto,
                                      live.ack_to, live.snd_to, live.cwnd, live.cwnd_min, live.cwnd_max, live.psize};
        for (size_t i = 0; i < sizeof names / sizeof names[0]; i++)
            xml.AddAttribute(names[i], getNoDecodedValue(values[i]).c_str());
    }
    xml.CloseEmpty().Finalize();
    return Seal("START", xml, l, out, size);
}

size_t BuildServerStop(int mode, const IpLiveSrv& live, char* out, size_t size)
{
    Login l = LoginOf(mode, live);
    CXMLString xml;
    AddLogin(xml, l);
    xml.EmptyWithAttribute("command", "data", "close").Finalize();
    return Seal("STOP", xml, l, out, size);
}

unsigned SessionErrorState(int result)
{
    // Results of 0 and above share state 0 with -1, while -5 and everything below give 1.
    switch (result) {
    case -1: return 0;
    case -2: return 3;
    case -3: return 6;
    case -4: return 5;
    default: return result < -4 ? 1 : 0;
    }
}

void IP_PrintSessionID(char* out, size_t size)
{
    PosixLock lock(IpMutex);
    // Modes without a session give an empty text.
    const char* text = "";
    if (ModParams.mode == IpModeLiveSrv && ModParams.live.IsSession())
        text = ModParams.live.net1;
    else if (ModParams.mode == IpModeSession)
        text = ModParams.session.code;
    sstrcpy(out, text, size);
}

void IP_UpdateConnectionState()
{
    uint64_t now = GetTicks();
    // 0 means that no poll has been answered yet, so the first call goes straight on. After an
    // answer, a call 5000 ms later still returns and one at 5001 ms asks again.
    uint64_t last = SessionRequestLast.load();
    if (last && now - last <= kPollMs)
        return;
    std::string url;
    {
        PosixLock lock(IpMutex);
        const IpLiveSrv& live = ModParams.live;
        const IpSession& s = ModParams.session;
        std::string host, code;
        if (ModParams.mode == IpModeSession) {
            // A failed resolve leaves no server to ask, so its result alone decides the state.
            if (s.result < 0) {
                ModErrorState.store(SessionErrorState(s.result));
                return;
            }
            if (!s.address[0] || !s.port) {
                ModErrorState.store(0);
                return;
            }
            host = s.address;
            code = s.code;
        } else if (ModParams.mode == IpModeLiveSrv && live.IsSession()) {
            if (!live.resolved[0] || !live.port || !live.login[0] || !live.password[0]) {
                ModErrorState.store(7);
                return;
            }
            // A resolve result inside the relay table selects that entry's host name; any other
            // value falls back to the resolved text.
            CRelayTable table;
            host = live.resolveResult >= 0 && live.resolveResult < table.Count()
                       ? table.HostName(table.Entry(live.resolveResult).name.c_str())
                       : std::string(live.resolved);
            code = live.net1;
        } else {
            return;
        }
        url = "https://" + host + "/ls/GetSessionXML.php?SESSION_ID=" + UrlQueryValue(code.c_str());
    }
    // the request runs without the lock: the status readers never wait for the portal
    std::string reply = GetUrlText(url.c_str());
    // An empty or unreadable reply changes neither the state nor the poll time, so the next call
    // may ask again without waiting.
    if (reply.empty())
        return;
    XML doc(reply.c_str(), XML_LOAD_MEMORY);
    if (doc.ParseStatus() != 0 || !doc.IntegrityTest())
        return;
    SessionRequestLast.store(GetTicks());
    // Fields absent from the reply leave the previous state standing. The checks run in rising
    // priority: islive 0 gives 2, is_expired 1 turns that into 4, and session_doesnt_exist 1
    // overrides both with 3.
    unsigned state = ModErrorState.load();
    char value[32];
    if (doc.XMLGetValue("", "islive", value, sizeof value) >= 0)
        state = strtol(value, nullptr, 0) == 0 ? 2 : 0;
    if (doc.XMLGetValue("", "is_expired", value, sizeof value) >= 0 && strtol(value, nullptr, 0) != 0)
        state = 4;
    if (doc.XMLGetValue("", "session_doesnt_exist", value, sizeof value) >= 0 && strtol(value, nullptr, 0) != 0)
        state = 3;
    ModErrorState.store(state);
}
