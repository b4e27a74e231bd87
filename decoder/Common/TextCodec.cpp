#include "Common/TextCodec.h"

static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64_encode(const void* data, size_t length)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        unsigned v = unsigned(p[i]) << 16 | unsigned(p[i + 1]) << 8 | p[i + 2];
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    if (size_t rest = length - i) {
        unsigned v = unsigned(p[i]) << 16 | (rest > 1 ? unsigned(p[i + 1]) << 8 : 0u);
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += rest > 1 ? kB64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

static int B64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::string base64_decode(const std::string& text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    unsigned acc = 0;
    int held = 0;
    for (unsigned char c : text) {
        int v = B64Value(c);
        if (v < 0)
            break;  // '=' or any foreign character ends the data
        acc = acc << 6 | unsigned(v);
        if (++held == 4) {
            out += char(acc >> 16);
            out += char(acc >> 8);
            out += char(acc);
            acc = 0;
            held = 0;
        }
    }
    // A final group of k characters gives k - 1 bytes.
    if (held >= 2) {
        acc <<= 6 * (4 - held);
        out += char(acc >> 16);
        if (held == 3)
            out += char(acc >> 8);
    }
    return out;
}

std::string abcd_encode(const char* text, size_t)
{
    std::string out;
    for (const unsigned char* p = (const unsigned char*)text; p && *p; ++p) {
        out += char('A' + (*p & 15));
        out += char('A' + (*p >> 4));
    }
    return out;
}
