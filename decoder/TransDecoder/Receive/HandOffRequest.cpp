/*
 * Reads the values of a hand-off out of the text of an HTTP request, judges them and builds the
 * answer. ParseHandOff fills the fields through the key table, and HandOffRefusal walks the same
 * table to check them. HandOffRedirect copies an address into a header line unescaped, so the
 * refusal check has to come before it. Nothing is kept between calls.
 */
#include "TransDecoder/Receive/HandOffRequest.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Common/TextCodec.h"

const char kHandOffSkipAnswer[] =
    "HTTP/1.1 200 Found\r\nDate: Thu, 12 Dec 2013 03:07:43 GMT\r\n"
    "Server: Apache/2.2.15 (Win32) mod_ssl/2.2.15 OpenSSL/0.9.8m PHP/5.2.13\r\n"
    "X-Powered-By: PHP/5.2.13\r\nContent-Length: 5\r\nContent-Type: text/html\r\n\r\nsdsds";

namespace {

// Name and member pointer together let one table drive both parsing and checking; a field without
// an entry is neither filled nor tested for control characters.
struct Key {
    const char* name;
    std::string HandOffRequest::*value;
};

const Key kKeys[] = {
    {"l", &HandOffRequest::l},
    {"p", &HandOffRequest::p},
    {"sip", &HandOffRequest::sip},
    {"sip_web", &HandOffRequest::sip_web},
    {"sip_web2", &HandOffRequest::sip_web2},
    {"fpath", &HandOffRequest::fpath},
    {"fname", &HandOffRequest::fname},
    {"fsize", &HandOffRequest::fsize},
    {"sp", &HandOffRequest::sp},
    {"rep", &HandOffRequest::rep},
    {"net1", &HandOffRequest::net1},
    {"net2", &HandOffRequest::net2},
    {"net3", &HandOffRequest::net3},
    {"drm", &HandOffRequest::drm},
    {"url", &HandOffRequest::url},
    {"fid", &HandOffRequest::fid},
    {"proto", &HandOffRequest::proto},
    {"ack_to", &HandOffRequest::ack_to},
    {"snd_to", &HandOffRequest::snd_to},
    {"cwnd", &HandOffRequest::cwnd},
    {"cwnd_max", &HandOffRequest::cwnd_max},
    {"cwnd_min", &HandOffRequest::cwnd_min},
    {"psize", &HandOffRequest::psize},
    {"timeshift", &HandOffRequest::timeshift},
};

// Where the value of key begins ("?key=" first, then "&key="), or null.
const char* FindKey(const char* request, const char* key)
{
    for (char lead : {'?', '&'}) {
        // The lead and the "=" make the match exact: "p" is not found inside "&sip=", nor "sip" in
        // "&sip_web=". The first match wins over later duplicates.
        std::string pattern = std::string(1, lead) + key + "=";
        if (const char* at = strstr(request, pattern.c_str()))
            return at + pattern.size();
    }
    return nullptr;
}

bool HasPrefix(const std::string& text, const char* prefix) { return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0; }

bool HttpAddress(const std::string& text) { return HasPrefix(text, "http://") || HasPrefix(text, "https://"); }

// The host of an http(s) address or of a "host[:port]" text, lower-cased, without port.
std::string HostOf(const std::string& text)
{
    size_t start = 0;
    if (HttpAddress(text))
        start = text.find("//") + 2;
    size_t end = text.find_first_of("/?#", start);
    std::string host = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // What stands before the last '@' is login data: "u@Portal:8080/x" gives "portal".
    size_t at = host.rfind('@');
    if (at != std::string::npos)
        host = host.substr(at + 1);
    // Colons inside brackets belong to the host: "[a:b]:80" gives "[a:b]". Without a closing
    // bracket the host becomes empty, which no list entry matches.
    if (!host.empty() && host[0] == '[') {
        host = host.substr(0, host.find(']') + 1);
    } else {
        size_t colon = host.find(':');
        if (colon != std::string::npos)
            host = host.substr(0, colon);
    }
    for (char& c : host)
        c = char(tolower(static_cast<unsigned char>(c)));
    return host;
}

bool HostChars(const std::string& text)
{
    // An empty text passes. HandOffRefusal rejects control characters first, which matters because
    // strchr would also find a zero character.
    for (char c : text)
        if (!isalnum(static_cast<unsigned char>(c)) && !strchr(".-:[]", c))
            return false;
    return true;
}

bool Allowed(const std::string& host, const char* list)
{
    std::string all(list);
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find_first_of(" ,\t", pos);
        std::string entry = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // An entry must equal the whole host, letter case aside; there are no wildcards or
        // subdomain matches. Empty entries between two separators are skipped.
        if (!entry.empty() && strcasecmp(entry.c_str(), host.c_str()) == 0)
            return true;
        pos = end == std::string::npos ? all.size() : end + 1;
    }
    return false;
}

}  // namespace

// The url value acts as a number: "1" or "0x1" with a file name means a file, while "0", an empty
// value or plain text does not.
bool HandOffRequest::IsFile() const { return strtol(url.c_str(), nullptr, 0) != 0 && !fname.empty(); }

std::string HandOffValue(const char* request, const char* key)
{
    const char* start = request && key ? FindKey(request, key) : nullptr;
    const char* end = start ? strchr(start, '&') : nullptr;
    // The closing '&' is required, so a last value without one counts as absent. Base64 padding
    // does no harm: "&sp=YWI=&" gives "ab".
    if (!end)
        return {};
    return base64_decode(std::string(start, end));
}

HandOffRequest ParseHandOff(const char* request)
{
    HandOffRequest r;
    if (!request)
        return r;
    r.handled = !strncmp(request, "HEAD", 4) || !strncmp(request, "GET", 3) || !strncmp(request, "POST", 4);
    for (const Key& k : kKeys)
        r.*k.value = HandOffValue(request, k.name);
    // Without a portal host of its own the request falls back on the relay host, which is then
    // checked and redirected to as the portal.
    if (r.sip_web.empty())
        r.sip_web = r.sip;
    return r;
}

const char* HandOffRefusal(const HandOffRequest& r, const char* allowList)
{
    for (const Key& k : kKeys)
        for (unsigned char c : r.*k.value)
            if (c <= ' ' || c == 0x7F)
                return "a value holds a control character or a blank";
    // Follows the same choice as HandOffRedirect: a return address takes the place of the portal
    // host, which then goes unchecked except for control characters.
    if (!r.sip_web2.empty()) {
        if (!HttpAddress(r.sip_web2))
            return "the return address is not an http(s) address";
    } else if (!HostChars(r.sip_web)) {
        return "the portal host is not a host name";
    }
    const bool file = r.IsFile();
    if (file && !HttpAddress(r.fpath))
        return "the file to play is not an http(s) address";
    // A null or empty list turns the host checks off; otherwise both the server and the portal
    // must be listed.
    if (allowList && *allowList) {
        if (!Allowed(HostOf(file ? r.fpath : r.sip), allowList))
            return file ? "the file server is not allowed" : "the relay server is not allowed";
        if (!Allowed(HostOf(r.sip_web2.empty() ? r.sip_web : r.sip_web2), allowList))
            return "the portal is not allowed";
    }
    return nullptr;
}

std::string HandOffLogText(const char* request)
{
    std::string text(request ? request : "");
    for (const char* lead : {"?p=", "&p="}) {
        for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at)) {
            // Both leads are three characters long, so "&p=abc&l=x" becomes "&p=&l=x". The search
            // goes on behind the lead and finds repeated keys as well.
            at += 3;
            size_t end = text.find_first_of("& \r\n", at);
            text.erase(at, end == std::string::npos ? std::string::npos : end - at);
        }
    }
    for (char& c : text)
        if ((static_cast<unsigned char>(c) < ' ' && c != '\n') || c == 0x7F)
            c = '.';
    return text;
}

std::string HandOffRedirect(const HandOffRequest& r)
{
    std::string answer =
        "HTTP/1.1 302 Found\r\nDate: Thu, 13 May 2010 03:07:43 GMT\r\n"
        "Server: Apache/2.2.15 (Win32) mod_ssl/2.2.15 OpenSSL/0.9.8m PHP/5.2.13\r\n";
    if (!r.sip_web2.empty())
        answer += "X-Powered-By: PHP/5.2.13\r\nLocation: " + r.sip_web2 + "\r\n";
    else
        answer += "X-Powered-By: PHP/5.2.13\r\nLocation: http://" + r.sip_web + "/ls/qls_kick.php\r\n";
    // The length is that of the five-character body and must change with it.
    answer += "Content-Length: 5\r\nContent-Type: text/html\r\n\r\nsdsds";
    return answer;
}
