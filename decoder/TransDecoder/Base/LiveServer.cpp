/*
 * Loads, saves and compares live-server and session records, and converts the server records to
 * and from text with "::" between the fields. One table of offsets and profile keys drives
 * loading, saving and comparing, so the three cover the same text fields. Connection text is split
 * and unescaped into buffers, then checked, and reaches the record only when the checks pass; the
 * server is resolved last. Session codes are normalized before they are resolved.
 */
#include "TransDecoder/Base/LiveServer.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Crypto/Md5.h"

namespace {

const char kDefaultSessionLogin[] = "tidewatchlemon";

// The text fields of a record with their profile keys, in the order the records compare.
struct TextField {
    size_t offset;
    size_t size;
    const char* key;
};

#define LIVE_FIELD(name, key) {offsetof(IpLiveSrv, name), sizeof IpLiveSrv::name, key}
// A text field left out of this table is neither loaded, saved nor compared. The port is an int,
// so those three methods handle it separately.
const TextField kTextFields[] = {
    LIVE_FIELD(server, "LiveIp"),        LIVE_FIELD(login, "LiveLogin"),     LIVE_FIELD(password, "LivePass"),
    LIVE_FIELD(rep, "LiveRep"),          LIVE_FIELD(net1, "LiveNet1"),       LIVE_FIELD(net2, "LiveNet2"),
    LIVE_FIELD(net3, "LiveNet3"),        LIVE_FIELD(file, "LiveFile"),       LIVE_FIELD(proto, "LiveProto"),
    LIVE_FIELD(ack_to, "LiveAckTO"),     LIVE_FIELD(snd_to, "LiveSndTO"),    LIVE_FIELD(cwnd, "LiveCwnd"),
    LIVE_FIELD(cwnd_min, "LiveCwndMin"), LIVE_FIELD(cwnd_max, "LiveCwndMax"), LIVE_FIELD(psize, "LivePackSz"),
};
#undef LIVE_FIELD

char* Field(IpLiveSrv& r, const TextField& f) { return reinterpret_cast<char*>(&r) + f.offset; }
const char* Field(const IpLiveSrv& r, const TextField& f) { return reinterpret_cast<const char*>(&r) + f.offset; }

CProfSect* Section(CProfSect* sect) { return sect ? sect : DefSection; }

// A port text in C number syntax (decimal, or hex with "0x"), wholly a number up to 65535.
bool ParsePort(const char* text, int* port)
{
    // strtol reports overflow only through errno, which must therefore be cleared first. Base 0
    // reads "0x6EA" as 1770; the test of end rejects an empty text and trailing characters, as in
    // "1770x".
    char* end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 0);
    if (errno || end == text || *end || v < 0 || v > 65535)
        return false;
    *port = int(v);
    return true;
}

template <size_t N>
void CopyField(char (&dst)[N], const char* src)
{
    sstrcpy(dst, src ? src : "");
}

}  // namespace

std::string SessionLogin()
{
    char login[256];
    DefSection->GetStr("SessionLogin", login, kDefaultSessionLogin);
    return login;
}

const char* LoginForLog(const char* login)
{
    // An empty login is never shown as the session login, even if the setting is empty too.
    if (login && login[0] && SessionLogin() == login)
        return "(session)";
    return login ? login : "";
}

size_t insesc(char* out, size_t size, size_t pos, const char* field)
{
    if (!out || pos >= size)
        return pos;
    // Four bytes are the longest escape (three) plus the terminator, so an escape is never cut in
    // half. With size 8 and pos 5 the loop stops, although a plain character would still fit.
    for (const char* p = field ? field : ""; *p && size - pos >= 4; ++p) {
        if (*p == '%' || *p == ':') {
            out[pos++] = '%';
            out[pos++] = *p == '%' ? '2' : '3';
            out[pos++] = *p == '%' ? '5' : 'A';
        } else {
            out[pos++] = *p;
        }
    }
    out[pos] = 0;
    return pos;
}

const char* sepesc(const char* text, char* field, size_t size)
{
    if (!text)
        text = "";
    // The separator is searched in the still escaped text, so "%3A%3A" inside a field becomes "::"
    // without splitting it.
    const char* sep = strstr(text, IpLiveSrv::Separator);
    const char* end = sep ? sep : text + strlen(text);
    size_t n = 0;
    for (const char* p = text; p < end; ++p) {
        char c = *p;
        // Both digits must lie before the separator. "%3A" gives 3 << 4 | 10 = 0x3A, a colon; an
        // incomplete escape such as "%4" is copied as it stands.
        if (c == IpLiveSrv::Escape && end - p >= 3 && HexDigit(p[1]) >= 0 && HexDigit(p[2]) >= 0) {
            c = char(HexDigit(p[1]) << 4 | HexDigit(p[2]));
            p += 2;
        }
        // Characters that do not fit are dropped but the scan goes on, so a long field is cut
        // without upsetting the position of the next one.
        if (field && n + 1 < size)
            field[n++] = c;
    }
    if (field && size)
        field[n] = 0;
    // At the end of the text this returns the terminator, so further calls yield empty fields.
    return sep ? sep + 2 : end;
}

void IpLiveSrv::CleanUp()
{
    memset(static_cast<void*>(this), 0, sizeof *this);
    port = 1770;
    resolveResult = -1;
}

void IpLiveSrv::LoadSettings(CProfSect* sect)
{
    sect = Section(sect);
    CleanUp();
    for (const TextField& f : kTextFields)
        sect->GetStr(f.key, Field(*this, f), "", f.size);
    port = sect->GetInt("LivePort", 1770);
    // The argument is the record's own field, a case SetPass allows for. A digest stays as it is
    // and a plain password from the profile is hashed in place.
    SetPass(password);
}

void IpLiveSrv::SaveSettings(CProfSect* sect)
{
    sect = Section(sect);
    // Hashes a plain text that was put directly into the field, so that it does not reach the
    // profile.
    SetPass(password);
    for (const TextField& f : kTextFields)
        sect->SetStr(f.key, Field(*this, f));
    sect->SetInt("LivePort", port);
}

void IpLiveSrv::SetPass(const char* text)
{
    if (ismd5(text)) {
        if (text != password)
            sstrcpy(password, text);
        return;
    }
    // The digest is built in a local buffer because text may be the password field itself.
    char digest[33];
    md5(text ? text : "", digest);
    sstrcpy(password, digest);
}

bool IpLiveSrv::SetSession(const char* code)
{
    char normal[sizeof net1];
    // Normalizing into a local buffer leaves the record unchanged when the code is invalid, and
    // allows code to point at net1.
    if (!NormalizeSessionID(code, normal, sizeof normal))
        return false;
    std::string user = SessionLogin();
    sstrcpy(net1, normal);
    sstrcpy(login, user.c_str());
    SetPass(user.c_str());
    sstrcpy(proto, "0");
    return true;
}

bool IpLiveSrv::IsSession() const
{
    std::string user = SessionLogin();
    char digest[33];
    md5(user.c_str(), digest);
    // The login setting is read afresh, so after "SessionLogin" changes, a record filled with the
    // old login no longer counts as a session. The "$" is the first character of a normalized
    // code.
    return user == login && strcmp(password, digest) == 0 && net1[0] == '$';
}

int IpLiveSrv::SetConnStr(const char* server_, const char* port_, const char* login_, const char* password_,
                          const char* rep_, const char* net1_, const char* net2_, const char* net3_)
{
    // The three checks come before the first write, so a negative return leaves the record as it
    // was.
    if (!server_ || !port_ || !login_ || !password_)
        return -1;
    if (!*server_ || !*port_ || !*login_ || !*password_)
        return -2;
    int value;
    if (!ParsePort(port_, &value))
        return -3;
    CopyField(server, server_);
    port = value;
    CopyField(login, login_);
    SetPass(password_);
    CopyField(rep, rep_);
    CopyField(net1, net1_);
    CopyField(net2, net2_);
    CopyField(net3, net3_);
    file[0] = 0;
    // A protocol chosen earlier is kept; "0" only fills an empty field.
    if (!proto[0])
        sstrcpy(proto, "0");
    resolved[0] = 0;
    // A server that cannot be resolved does not make the call fail: the return is still 0 and
    // resolveResult holds the -1.
    resolveResult = ResolveLiveSrv(server, resolved, sizeof resolved);
    return 0;
}

int IpLiveSrv::SetProtoStr(const char* proto_, const char* ack_to_, const char* snd_to_, const char* cwnd_,
                           const char* cwnd_min_, const char* cwnd_max_, const char* psize_)
{
    // A null or empty protocol becomes "0", while the other fields become empty when null.
    CopyField(proto, proto_ && *proto_ ? proto_ : "0");
    CopyField(ack_to, ack_to_);
    CopyField(snd_to, snd_to_);
    CopyField(cwnd, cwnd_);
    CopyField(cwnd_min, cwnd_min_);
    CopyField(cwnd_max, cwnd_max_);
    CopyField(psize, psize_);
    return 0;
}

int IpLiveSrv::SetConnection(const char* text)
{
    if (!text)
        return -1;
    char f[8][256];
    // Missing trailing fields come out empty: "host::1770::user::pw" fills four fields and leaves
    // rep and the three nets empty. Each field holds at most 255 characters.
    for (char* field : f)
        text = sepesc(text, field, sizeof f[0]);
    return SetConnStr(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
}

int IpLiveSrv::GetConnection(char* out, size_t size) const
{
    if (!out || !size)
        return 0;
    out[0] = 0;
    size_t pos = insesc(out, size, 0, server);
    pos += size_t(splprintf(out, size, pos, "::%d", port));
    // The empty string holds the password's place, so the fields after it keep their positions.
    // Given back to SetConnection unchanged, this text yields -2 for the empty password.
    for (const char* field : {login, "", rep, net1, net2, net3}) {
        pos += size_t(splprintf(out, size, pos, "::"));
        pos = insesc(out, size, pos, field);
    }
    pos += size_t(splprintf(out, size, pos, "::"));
    return int(pos);
}

int IpLiveSrv::SetProtocol(const char* text)
{
    if (!text)
        return -1;
    char f[7][64];
    for (char* field : f)
        text = sepesc(text, field, sizeof f[0]);
    return SetProtoStr(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
}

int IpLiveSrv::GetProtocol(char* out, size_t size) const
{
    if (!out || !size)
        return 0;
    return slprintf(out, size, "%s::%s::%s::%s::%s::%s::%s::", proto, ack_to, snd_to, cwnd, cwnd_min, cwnd_max,
                    psize);
}

bool operator!=(const IpLiveSrv& a, const IpLiveSrv& b)
{
    if (a.port != b.port)
        return true;
    // strcmp stops at the terminator, so leftover bytes from a longer earlier text do not count as
    // a difference.
    for (const TextField& f : kTextFields)
        if (strcmp(Field(a, f), Field(b, f)) != 0)
            return true;
    return false;
}

void IpSession::CleanUp()
{
    memset(static_cast<void*>(this), 0, sizeof *this);
    port = 1770;
    result = -1;
}

void IpSession::LoadSettings(CProfSect* sect)
{
    CleanUp();
    char stored[sizeof code];
    Section(sect)->GetStr("SessionId", stored, "");
    if (!stored[0])
        return;
    // A valid code is stored normalized, but result stays -1: loading does not contact the
    // resolver, and ResolveServer has to be called for that.
    if (!NormalizeSessionID(stored, code, sizeof code)) {
        // The invalid text is kept so that SaveSettings writes back what was entered.
        sstrcpy(code, stored);
        result = -2;
    }
}

void IpSession::SaveSettings(CProfSect* sect) { Section(sect)->SetStr("SessionId", code); }

int IpSession::SetSession(const char* text)
{
    CleanUp();
    if (!NormalizeSessionID(text, code, sizeof code)) {
        sstrcpy(code, text ? text : "");
        result = -2;
        return result;
    }
    ResolveServer();
    return result;
}

bool IpSession::ResolveServer()
{
    char resolvedAddress[sizeof address] = "";
    int resolvedPort = 1770;
    // Resolving into locals keeps the previous address and port when it fails. After SetSession,
    // which clears the record first, those are an empty address and 1770.
    result = ResolveSessId(code, resolvedAddress, sizeof resolvedAddress, &resolvedPort);
    if (result >= 0) {
        sstrcpy(address, resolvedAddress);
        port = resolvedPort;
    }
    return result >= 0;
}
