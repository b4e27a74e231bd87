/*
 * Builds the request texts of an HTTP file download and picks the replies apart; sending and
 * receiving are left to the caller. SplitHttpName has to succeed first, since the request builders
 * use its host and path. For an encrypted play command the time request comes first,
 * HttpTimeReplyComplete and HttpServerTime get the clock value out of its reply, and
 * HttpPlayRequest encrypts with it. The reply checks keep no state, so they can be repeated on a
 * growing buffer.
 */
#include "TransDecoder/Receive/HttpFile.h"

#include <strings.h>

#include <cstdlib>
#include <string_view>

#include "Common/TextCodec.h"
#include "Common/XmlString.h"
#include "Crypto/RequestEnvelope.h"

namespace {

constexpr const char* kBoundary = "0xKhTmLbOuNdArY";
constexpr std::string_view kContentLength = "Content-Length:";

bool IsSlash(char c) { return c == '/' || c == '\\'; }

bool HostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

// The path as the request line carries it: "/" when empty, bytes that would end or split the line
// percent-encoded.
std::string RequestPath(const std::string& path)
{
    if (path.empty())
        return "/";
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a byte from 0x80 up in a signed char would give a negative index
    // into kHex. A blank becomes %20 and 0xC3 becomes %C3, while '%' passes unchanged, so an
    // encoded path is not encoded twice.
    for (unsigned char c : path) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// The number after "Content-Length:" in the header text, 0 when there is none.
long long ContentLength(std::string_view head)
{
    size_t at = head.find(kContentLength);
    if (at == std::string_view::npos)
        return 0;
    // strtoll needs a terminated string, which a view is not, so a short piece is copied. Leading
    // blanks are skipped and the line end stops the number.
    std::string digits(head.substr(at + kContentLength.size(), 24));
    return strtoll(digits.c_str(), nullptr, 10);
}

}  // namespace

bool SplitHttpName(const char* name, HttpFileName& out, const char** reason)
{
    out = HttpFileName();
    const std::string_view s = name ? name : "";
    size_t mark = std::string_view::npos;
    // Two equal slashes are wanted, from index 3 on. After a four-letter scheme and its colon the
    // pair is at index 5, so the scheme takes seven characters; a rest of host/dir/a.ts gives the
    // path /dir/a.ts, the directory /dir and the file a.ts.
    for (size_t i = 3; i + 1 < s.size(); i++)
        if (IsSlash(s[i]) && s[i + 1] == s[i]) {
            mark = i;
            break;
        }
    if (mark == std::string_view::npos) {
        *reason = "no \"//\" after the scheme";
        return false;
    }
    out.scheme = s.substr(0, mark + 2);
    out.https = strcasecmp(out.scheme.c_str(), "https://") == 0 || strcasecmp(out.scheme.c_str(), "https:\\\\") == 0;
    const size_t hostStart = mark + 2;
    size_t hostEnd = hostStart;
    while (hostEnd < s.size() && !IsSlash(s[hostEnd]))
        hostEnd++;
    out.host = s.substr(hostStart, hostEnd - hostStart);
    out.path = s.substr(hostEnd);
    if (!out.path.empty()) {
        size_t end = 1;
        while (end < out.path.size() && !IsSlash(out.path[end]))
            end++;
        out.directory = out.path.substr(0, end);
    }
    size_t last = s.size();
    while (last > 0 && !IsSlash(s[last - 1]))
        last--;
    out.file = s.substr(last);
    if (out.host.empty()) {
        *reason = "no server name";
        return false;
    }
    // A colon fails here too, so a name cannot carry its own port. Line ends are kept out of the
    // HOST line in the same way.
    for (char c : out.host)
        if (!HostChar(c)) {
            *reason = "the server name holds other characters than letters, digits, '.', '-' and '_'";
            return false;
        }
    return true;
}

std::string HttpTimeRequest(const HttpFileName& n)
{
    return "GET " + RequestPath(n.directory) + "/qlstime.php HTTP/1.1\r\nContent-Type: text/html\r\nHOST: " + n.host +
           "\r\nConnection: close\r\n\r\n";
}

std::string HttpPlainRequest(const HttpFileName& n)
{
    return "GET " + RequestPath(n.path) + " HTTP/1.1\r\nContent-Type: application/octet-stream\r\nHOST: " + n.host +
           "\r\nConnection: close\r\n\r\n";
}

std::string HttpPlayRequest(const HttpFileName& n, const char* wholeName, const char* login, const char* password,
                            const char* timeOffset, uint32_t serverTime)
{
    CXMLString command;
    command.OpenEmpty("command")
        .AddAttribute("data", "FilePlayback")
        .AddAttribute("fname", getNoDecodedValue(n.file.c_str()).c_str())
        .CloseEmpty()
        .Finalize();
    CXMLString envelope;
    envelope.OpenEmpty("encrypted")
        .AddAttribute("enc_data", encryptS(command.c_str(), password, &serverTime).c_str())
        .AddAttribute("_fname", getNoDecodedValue(wholeName).c_str())
        .AddAttribute("login", getNoDecodedValue(login).c_str())
        .AddAttribute("timeshift", getNoDecodedValue(timeOffset).c_str())
        .CloseEmpty()
        .Finalize();
    // The body is built before the header because Content-Length needs its final size. The
    // boundary has two dashes in front inside the body and two more behind it at the end, but none
    // added in the header.
    const std::string body = std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"filename\"\r\n\r\n" +
                             abcd_encode(envelope.c_str()) + "\r\n--" + kBoundary + "--\r\n";
    return "POST " + RequestPath(n.path) + " HTTP/1.1\r\nHost: " + n.host +
           "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nContent-Type: multipart/form-data; boundary=" + kBoundary + "\r\nConnection: close\r\n\r\n" + body;
}

// A bare line feed counts as a line end as well as CR LF. A match gives at least 2, so 0 can stand
// for a header that has not ended.
size_t HttpHeaderEnd(const char* text, size_t length)
{
    for (size_t i = 0; i + 1 < length; i++) {
        if (text[i] != '\n')
            continue;
        if (text[i + 1] == '\n')
            return i + 2;
        if (text[i + 1] == '\r' && i + 2 < length && text[i + 2] == '\n')
            return i + 3;
    }
    return 0;
}

bool HttpTimeReplyComplete(const char* reply, size_t length)
{
    const size_t head = HttpHeaderEnd(reply, length);
    if (!head)
        return false;
    const std::string_view h(reply, head);
    // ContentLength gives 0 for a missing line and for a length of 0 alike, so the line is looked
    // for separately. With a 40-byte header and a length of 25 the reply is complete from 65 bytes
    // on.
    if (h.find(kContentLength) == std::string_view::npos)
        return false;
    return (long long)(length - head) >= ContentLength(h);
}

bool HttpServerTime(const char* reply, size_t length, uint32_t* time)
{
    const std::string_view r(reply, length);
    size_t q = r.find("__servertime");
    if (q == std::string_view::npos)
        return false;
    // Quotes are tried in turn as the start of a number, because the first one may close the word
    // itself. An eleventh digit is read just to reject the value, and *time stays untouched when
    // the result is false.
    while ((q = r.find('"', q)) != std::string_view::npos) {
        uint64_t value = 0;
        size_t i = q + 1, digits = 0;
        while (i < r.size() && r[i] >= '0' && r[i] <= '9' && digits <= 10) {
            value = value * 10 + uint64_t(r[i] - '0');
            i++;
            digits++;
        }
        if (digits && digits <= 10 && value <= UINT32_MAX && i < r.size() && r[i] == '"') {
            *time = uint32_t(value);
            return true;
        }
        q++;
    }
    return false;
}

HttpReplyHead HttpParseReplyHead(const char* head, size_t length)
{
    HttpReplyHead out;
    const std::string_view h(head, length);
    if (h.substr(0, 5) == "HTTP/") {
        size_t sp = h.find(' ');
        // In "HTTP/1.1 200 OK" the blank is at index 8 and the digits are at 9 to 11; a status
        // line cut off before its third digit leaves the status 0.
        if (sp != std::string_view::npos && sp + 4 <= h.size()) {
            int code = 0;
            bool digits = true;
            for (size_t i = sp + 1; i < sp + 4; i++) {
                digits = digits && h[i] >= '0' && h[i] <= '9';
                code = code * 10 + (h[i] - '0');
            }
            out.status = digits ? code : 0;
        }
    }
    out.size = ContentLength(h);
    out.download = h.find("application/octet-stream") != std::string_view::npos;
    return out;
}
