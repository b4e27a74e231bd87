// The relay-server table, session codes and the resolution of relay-server names and session codes
// (a code names its server by a code character, by an address encoded in the code, or through the
// session broker).
#include <arpa/inet.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Common/SysNet.h"
#include "TransDecoder/Base/LiveServer.h"
#include "TransDecoder/Base/UrlText.h"

namespace {

// Installation data: an installation names its own servers and domain in the profile. These stand
// in for them with documentation addresses, as the console's built-in list does.
const char kDefaultDomain[] = "relay.quillmark.example";
// Used whole when the profile yields no usable entry. The codes are upper case because FindCode
// compares exactly, and entries coded '9' and 'R' must be in the table for ResolveSessId to reach
// its two special cases.
const struct {
    char code;
    const char* name;
    const char* address;
    const char* description;
} kBuiltIn[] = {
    {'P', "SJC", "203.0.113.10", "USA(San Jose)"},
    {'A', "PDX", "203.0.113.11", "USA(Oregon)"},
    {'B', "IAD", "203.0.113.12", "USA(N.Virginia)"},
    {'C', "SYD", "203.0.113.13", "Australia"},
    {'E', "FRA", "203.0.113.14", "Germany"},
    {'F', "DUB", "203.0.113.15", "Ireland"},
    {'J', "BOM", "203.0.113.16", "India"},
    {'G', "NRT", "203.0.113.17", "Japan"},
    {'H', "GRU", "203.0.113.18", "South America"},
    {'I', "SIN", "203.0.113.19", "Singapore"},
    {'D', "LHR", "203.0.113.20", "United Kingdom"},
    {'K', "YYZ", "203.0.113.21", "Canada"},
    {'M', "DXB", "203.0.113.22", "United Arab Emirates"},
    {'N', "ICN", "203.0.113.23", "South Korea"},
    {'S', "JNB", "203.0.113.24", "South Africa"},
    {'T', "MEX", "203.0.113.25", "Mexico"},
    {'L', "localhost", "127.0.0.1", "This computer"},
    {'9', "private", "0.0.0.0", "Server address in the session code"},
    {'R', "broker", "203.0.113.30", "Session broker"},
};

// Worked out: L=21, O=24, C=12, A=10, so 21*36^4 + 24*36^3 + 12*36^2 + 10*36 + 21 = 36407613. The
// four private ranges hold 22085632 numbers together, so this one takes no private address away.
constexpr uint32_t kLocalCode = 36407613;  // "LOCAL" in base 36

// inet_pton wants all four decimal parts, so a host name or a shortened form fails; the parsed
// value is thrown away.
bool IsDotted(const char* text)
{
    in_addr a;
    return inet_pton(AF_INET, text, &a) == 1;
}

// The name becomes a host label in HostName, so a dot, blank or underscore is refused, as is an
// empty name.
bool ValidName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '-')
            return false;
    return true;
}

std::string Trimmed(std::string s)
{
    size_t b = s.find_first_not_of(" \t");
    size_t e = s.find_last_not_of(" \t");
    // Testing b is enough: an all-blank string makes both positions npos.
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// "C,name,address,description" entries separated by ";".
void ParseTable(const char* text, std::vector<LiveSrvEntry>& out)
{
    std::string all(text);
    size_t start = 0;
    // The last entry sets start to size + 1, which ends the loop. A trailing ";" leaves start
    // equal to size and gives one more, empty entry, which is skipped.
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        std::string entry = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? all.size() + 1 : end + 1;
        if (Trimmed(entry).empty())
            continue;
        std::string f[4];
        size_t pos = 0;
        for (int i = 0; i < 4; i++) {
            // The fourth field takes the rest of the entry, so a description may contain commas.
            // When fields are missing, pos stays at entry.size(), where substr gives an empty
            // string instead of throwing.
            size_t comma = i < 3 ? entry.find(',', pos) : std::string::npos;
            f[i] = Trimmed(entry.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
            pos = comma == std::string::npos ? entry.size() : comma + 1;
        }
        // A code field that is not exactly one character becomes 0, which isalnum rejects below.
        char code = f[0].size() == 1 ? char(toupper(static_cast<unsigned char>(f[0][0]))) : 0;
        if (!isalnum(static_cast<unsigned char>(code)) || !ValidName(f[1]) || !IsDotted(f[2].c_str())) {
            LOG_LIMITED(4, "TSPT", "RelayServers: entry \"%s\" is not C,name,address,description; left out",
                        entry.c_str());
            continue;
        }
        // Duplicates are kept; the Find methods return the first match, so an earlier entry wins.
        out.push_back({code, f[1], f[2], f[3]});
    }
}

// Five base-36 digits after "$9"; false unless the code is exactly that.
bool PrivateCodeNumber(const char* code, uint32_t* n)
{
    if (strlen(code) != 7)
        return false;
    // Five digits give at most 36^5 - 1 = 60466175, so v cannot overflow 32 bits. The digits 00010
    // give 36.
    uint32_t v = 0;
    for (int i = 2; i < 7; i++) {
        int c = toupper(static_cast<unsigned char>(code[i]));
        int d = isdigit(c) ? c - '0' : isupper(c) ? c - 'A' + 10 : -1;
        if (d < 0)
            return false;
        v = v * 36 + uint32_t(d);
    }
    *n = v;
    return true;
}

// The number placed in the private ranges in turn; beyond them the remainder is the address.
uint32_t PrivateAddress(uint32_t n)
{
    if (n == kLocalCode)
        return 0x7F000001u;
    const struct {
        uint32_t base, size;
    } ranges[] = {{0xC0A80000u, 1u << 16}, {0xAC100000u, 1u << 20}, {0x0A000000u, 1u << 24}, {0x64400000u, 1u << 22}};
    // A range that does not hold n takes its size off n before the next is tried. 36 falls in the
    // first: 0xC0A80000 + 36 = 0xC0A80024. 65536 (digits 01EKG) is just past it, becomes 0 and
    // gives 0xAC100000.
    for (const auto& r : ranges) {
        if (n < r.size)
            return r.base + n;
        n -= r.size;
    }
    return n;
}

void DottedText(uint32_t host, char* out, size_t size)
{
    slprintf(out, size, "%u.%u.%u.%u", host >> 24, (host >> 16) & 255, (host >> 8) & 255, host & 255);
}

// The broker's answer for a code: "host[:port]"; -3 no answer, -4 the code is unknown.
int AskBroker(const CRelayTable& table, int entry, const char* code, char* address, size_t size, int* port)
{
    std::string url = "https://" + table.HostName(table.Entry(entry).name.c_str()) +
                      "/light/qbroker.php?req=startvid&sid=" + UrlQueryValue(code) + "&direct=0";
    std::string reply = GetUrlText(url.c_str());
    // GetUrlText returns an empty string for a failed request as well as for an empty body, so
    // both count as no answer. Address and port are cleared so that the caller is not left with
    // old values.
    if (reply.empty() || reply == "0") {
        address[0] = 0;
        if (port)
            *port = 0;
        if (reply.empty())
            LogPrint(4, LogTimer(), "TSPT", "Broker not answers!");
        else
            LogPrint(4, LogTimer(), "TSPT", "Broker don't know ID %s", code);
        return reply.empty() ? -3 : -4;
    }
    size_t colon = reply.find(':');
    std::string host = reply.substr(0, std::min<size_t>(colon, 259));
    // Kept when the reply names no port, or when the text after the colon is not wholly a number
    // from 0 to 65535; "host:80x" still gives 1770.
    int p = 1770;
    if (colon != std::string::npos) {
        const char* text = reply.c_str() + colon + 1;
        char* end = nullptr;
        errno = 0;
        long v = strtol(text, &end, 10);
        if (!errno && end != text && !*end && v >= 0 && v <= 65535)
            p = int(v);
    }
    // A host that does not resolve is passed on as text, so address may hold a name instead of
    // dotted digits.
    if (!GetHostIP4(host.c_str(), address, size))
        sstrcpy(address, host.c_str(), size);
    if (port)
        *port = p;
    return entry;
}

}  // namespace

// Reads the profile at every construction, so a table object is a snapshot and an entry index
// belongs to the table it came from.
CRelayTable::CRelayTable()
{
    char text[4096];
    DefSection->GetStr("RelayServers", text, "");
    if (text[0])
        ParseTable(text, entries_);
    // Profile entries replace the built-in list and are not merged with it; one valid entry is
    // enough to leave the built-in servers out.
    if (entries_.empty())
        for (const auto& b : kBuiltIn)
            entries_.push_back({b.code, b.name, b.address, b.description});
    char domain[256];
    DefSection->GetStr("RelayDomain", domain, kDefaultDomain);
    const char* d = domain;
    // HostName puts its own dot before the domain, so leading dots are dropped here.
    while (*d == '.')
        d++;
    domain_ = d;
}

// Compares exactly, so the caller must pass the code in upper case, as ResolveSessId does.
int CRelayTable::FindCode(char code) const
{
    for (int i = 0; i < Count(); i++)
        if (entries_[size_t(i)].code == code)
            return i;
    return -1;
}

// A plain text comparison: the address must be in the usual dotted form, which is why
// ResolveLiveSrv rewrites its input with inet_ntop first.
int CRelayTable::FindAddress(const char* address) const
{
    for (int i = 0; i < Count(); i++)
        if (entries_[size_t(i)].address == address)
            return i;
    return -1;
}

int CRelayTable::FindName(const char* name) const
{
    for (int i = 0; i < Count(); i++)
        if (strcasecmp(entries_[size_t(i)].name.c_str(), name) == 0)
            return i;
    return -1;
}

// The lower-cased name, a dot and the domain: "SJC" in domain "d" gives "sjc.d". With an empty
// domain the name stands alone.
std::string CRelayTable::HostName(const char* name) const
{
    std::string host(name ? name : "");
    for (char& c : host)
        c = char(tolower(static_cast<unsigned char>(c)));
    if (!domain_.empty())
        host += "." + domain_;
    return host;
}

// Takes what lies between the first "$" (or the start) and the next "/", keeps letters and digits
// in upper case and puts "$" in front: "x/$ab-c12/y" becomes "$ABC12". On false, out is untouched.
bool NormalizeSessionID(const char* text, char* out, size_t size)
{
    // The shortest result is "$", five characters and the terminator, so size must be at least 7.
    if (!text || !out || size <= 6 || strlen(text) < 5)
        return false;
    const char* dollar = strchr(text, '$');
    const char* start = dollar ? dollar + 1 : text;
    size_t len = strcspn(start, "/");
    if (len < 5)
        return false;
    std::string code;
    for (size_t i = 0; i < len; ++i)
        if (isalnum(static_cast<unsigned char>(start[i])))
            code += char(toupper(static_cast<unsigned char>(start[i])));
    // Tested again because dropped punctuation may leave fewer than five characters; the 2 is for
    // "$" and the terminator.
    if (code.size() < 5 || code.size() + 2 > size)
        return false;
    out[0] = '$';
    memcpy(out + 1, code.c_str(), code.size() + 1);
    return true;
}

// Returns the table index, or -1 for null arguments, -2 for a code that is too short, unknown or
// malformed, and the broker's -3 or -4. Only the broker case writes port, so the caller must set
// its own default.
int ResolveSessId(const char* code, char* address, size_t size, int* port)
{
    if (!code || !address)
        return -1;
    if (strlen(code) < 5)
        return -2;
    CRelayTable table;
    // The server's code character is the second one, after the "$" that NormalizeSessionID writes.
    int entry = table.FindCode(char(toupper(static_cast<unsigned char>(code[1]))));
    if (entry < 0)
        return -2;
    switch (table.Entry(entry).code) {
    case '9': {
        uint32_t n;
        if (!PrivateCodeNumber(code, &n))
            return -2;
        DottedText(PrivateAddress(n), address, size);
        return entry;
    }
    case 'R':
        return AskBroker(table, entry, code, address, size, port);
    default: {
        // The table address is written first and gives way to the looked-up one, so a failed
        // lookup still leaves a usable answer.
        sstrcpy(address, table.Entry(entry).address.c_str(), size);
        char found[INET_ADDRSTRLEN];
        if (GetHostIP4(table.HostName(table.Entry(entry).name.c_str()).c_str(), found, sizeof found))
            sstrcpy(address, found, size);
        return entry;
    }
    }
}

namespace {

// The same order as in ResolveSessId: table address first, then the lookup. A name missing from
// the table still succeeds if it resolves under the domain.
bool LiveByName(const CRelayTable& table, const char* name, char* address, size_t size)
{
    bool found = false;
    int entry = table.FindName(name);
    if (entry >= 0) {
        sstrcpy(address, table.Entry(entry).address.c_str(), size);
        found = true;
    }
    char resolved[INET_ADDRSTRLEN];
    if (GetHostIP4(table.HostName(name).c_str(), resolved, sizeof resolved)) {
        sstrcpy(address, resolved, size);
        found = true;
    }
    return found;
}

}  // namespace

bool GetLiveByName(const char* name, char* address, size_t size)
{
    if (!name || !*name || !address)
        return false;
    return LiveByName(CRelayTable(), name, address, size);
}

// The result is a table index, and -1 does not always mean failure: an address outside the table
// is also -1, though address has been filled in.
int ResolveLiveSrv(const char* server, char* address, size_t size)
{
    if (!server || !address)
        return -1;
    CRelayTable table;
    in_addr a;
    if (inet_pton(AF_INET, server, &a) == 1) {
        inet_ntop(AF_INET, &a, address, socklen_t(size));
    } else if (!strcmp(server, "loop") || !strcmp(server, "self") || !strcmp(server, "this")) {
        sstrcpy(address, "127.0.0.1", size);
        return -1;
    } else {
        std::string lower(server);
        for (char& c : lower)
            c = char(tolower(static_cast<unsigned char>(c)));
        // A bare name is a relay name, tried in the table and under the domain. One with a dot, or
        // "localhost", is looked up as an ordinary host.
        bool ok = lower.find('.') == std::string::npos && lower != "localhost"
                      ? !lower.empty() && LiveByName(table, lower.c_str(), address, size)
                      : GetHostIP4(lower.c_str(), address, size);
        if (!ok)
            return -1;
    }
    return table.FindAddress(address);
}
