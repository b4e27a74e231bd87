/*
 * Plays the relay's side of a login over UDP and keeps a record for the test to read. One thread
 * takes each datagram through OpenRequest, which finds the envelope, decodes its base64, tries key
 * time stamps around the present until the text decrypts to XML, and parses the elements. Every
 * result is stored, opened or not, and the first opened START is answered by a stream on the same
 * socket. The stored requests and sent packets are shared with the test's thread under one mutex,
 * and the getters return copies.
 */
#include "FakeRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "PacketWriter.h"

namespace fakerelay {

namespace {

const char kHead[] = "QUILLMARK_TRANSPORT_CLIENT_REQUEST";

// The count is masked to 5 bits because RC6 rotates by whole data words, and shifting a 32-bit
// value by 32 or more is undefined. A count of 35 rotates by 3, and a count of 0 makes both shifts
// 0, which gives x back.
uint32_t Rotl(uint32_t x, uint32_t n) { return x << (n & 31) | x >> ((32 - (n & 31)) & 31); }
uint32_t Rotr(uint32_t x, uint32_t n) { return x >> (n & 31) | x << ((32 - (n & 31)) & 31); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutLe(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}

constexpr int kRounds = 20;

// Expands the four key words into 44 round keys. S starts as a fixed arithmetic series, then 132
// steps mix it with L, so S is passed over three times and L 33 times. Each step feeds on the A
// and B of the step before, so the order of the two assignments matters.
void Schedule(const uint32_t key[4], uint32_t S[2 * kRounds + 4])
{
    const int t = 2 * kRounds + 4;
    uint32_t L[4] = {key[0], key[1], key[2], key[3]};
    S[0] = 0xB7E15163u;
    for (int i = 1; i < t; i++)
        S[i] = S[i - 1] + 0x9E3779B9u;
    uint32_t A = 0, B = 0;
    for (int s = 0, i = 0, j = 0; s < 3 * t; s++, i = (i + 1) % t, j = (j + 1) % 4) {
        A = S[i] = Rotl(S[i] + A + B, 3);
        B = L[j] = Rotl(L[j] + A + B, A + B);
    }
}

// Collects 6 bits per character and emits a byte whenever 8 are there. "QUI=" gives 16, 20 and 8:
// after the second character 12 bits are held and 'A' goes out, after the third 10 bits and 'B'.
// The '=' ends the loop, as does any other character outside the alphabet, and the 2 bits left
// over are dropped.
std::string Base64Decode(const std::string& text)
{
    static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        size_t v = abc.find(c);
        if (v == std::string::npos)
            break;
        acc = acc << 6 | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char(acc >> bits & 0xFF);
        }
    }
    return out;
}

std::string Unescape(std::string v)
{
    // The ampersand must come last: "&amp;lt;" then ends as the text "&lt;", where an earlier turn
    // would let it become "<".
    const std::pair<const char*, char> entities[] = {{"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'},
                                                     {"&amp;", '&'}};
    for (const auto& [entity, c] : entities)
        for (size_t at = v.find(entity); at != std::string::npos; at = v.find(entity, at + 1))
            v.replace(at, strlen(entity), 1, c);
    return v;
}

// The empty elements between "<body>" and "</body>"; false when the text is not that shape.
bool ParseBody(const std::string& xml, std::vector<Element>* out)
{
    const std::string open = "<?xml version=\"1.0\" encoding=\"utf-8\"?><body>";
    if (xml.compare(0, open.size(), open) != 0)
        return false;
    size_t pos = open.size();
    while (xml.compare(pos, 7, "</body>") != 0) {
        if (pos >= xml.size() || xml[pos] != '<')
            return false;
        // The space before the slash is part of the expected form, and an element without it is
        // not recognised.
        size_t end = xml.find(" />", pos);
        if (end == std::string::npos)
            return false;
        std::string tag = xml.substr(pos + 1, end - pos - 1);
        Element e;
        size_t sp = tag.find(' ');
        e.name = tag.substr(0, sp);
        // sp stands on the space before an attribute. For the tag command data="close" it is 7, eq
        // is 12 and q is 19, so the name is the 4 characters from 8 and the value the 5 from 14.
        // The next search starts at the closing quote, so spaces inside a value do not split it.
        while (sp != std::string::npos) {
            size_t eq = tag.find("=\"", sp);
            size_t q = eq == std::string::npos ? eq : tag.find('"', eq + 2);
            if (q == std::string::npos)
                return false;
            e.attributes.emplace_back(tag.substr(sp + 1, eq - sp - 1), Unescape(tag.substr(eq + 2, q - eq - 2)));
            sp = tag.find(' ', q);
        }
        out->push_back(e);
        pos = end + 3;
    }
    // Text behind the closing tag makes the whole body invalid. Elements parsed before a failure
    // stay in out.
    return xml.size() == pos + 7;
}

// The value of attribute name in the envelope text, or false.
bool EnvelopeAttr(const std::string& text, const std::string& name, std::string* value)
{
    // The leading space keeps the name from matching the tail of a longer attribute name. The 3
    // added below covers that space, the equals sign and the opening quote.
    size_t at = text.find(" " + name + "=\"");
    if (at == std::string::npos)
        return false;
    at += name.size() + 3;
    size_t end = text.find('"', at);
    if (end == std::string::npos)
        return false;
    *value = Unescape(text.substr(at, end - at));
    return true;
}

}  // namespace

const std::string* Element::Attr(const std::string& key) const
{
    for (const auto& a : attributes)
        if (a.first == key)
            return &a.second;
    return nullptr;
}

const Element* Request::Find(const std::string& name) const
{
    for (const Element& e : body)
        if (e.name == name)
            return &e;
    return nullptr;
}

bool Request::IsStop() const
{
    // A missing command element or data attribute counts as no stop.
    const Element* c = Find("command");
    return c && c->Attr("data") && *c->Attr("data") == "close";
}

// Runs the encryption backwards: the last two round keys come off first, then rounds 20 to 1, then
// S[1] and S[0]. Blocks do not depend on each other, and the caller must supply count times 16
// bytes.
void Rc6Decrypt(const uint32_t key[4], uint8_t* blocks, size_t count)
{
    uint32_t S[2 * kRounds + 4];
    Schedule(key, S);
    for (size_t b = 0; b < count; b++) {
        uint8_t* p = blocks + 16 * b;
        uint32_t A = Le32(p), B = Le32(p + 4), C = Le32(p + 8), D = Le32(p + 12);
        C -= S[2 * kRounds + 3];
        A -= S[2 * kRounds + 2];
        for (int i = kRounds; i >= 1; i--) {
            // Turns the four words back by one place before the round's mixing is undone. Copies
            // are needed because each word takes the old value of another. B and D then hold what
            // the round left unchanged, so t and u can be computed again from them.
            uint32_t a = D, bb = A, c = B, d = C;
            A = a, B = bb, C = c, D = d;
            uint32_t u = Rotl(D * (2 * D + 1), 5);
            uint32_t t = Rotl(B * (2 * B + 1), 5);
            C = Rotr(C - S[2 * i + 1], t) ^ u;
            A = Rotr(A - S[2 * i], u) ^ t;
        }
        D -= S[1];
        B -= S[0];
        PutLe(p, A);
        PutLe(p + 4, B);
        PutLe(p + 8, C);
        PutLe(p + 12, D);
    }
}

Request OpenRequest(const std::string& datagram, const std::string& keyText, int window)
{
    Request r;
    if (datagram.compare(0, strlen(kHead), kHead) != 0) {
        r.why = "no request head";
        return r;
    }
    std::string envelope = datagram.substr(strlen(kHead));
    std::string encData;
    if (envelope.find("<encrypted ") == std::string::npos || !EnvelopeAttr(envelope, "enc_data", &encData) ||
        !EnvelopeAttr(envelope, "login", &r.login)) {
        r.why = "no encrypted element with enc_data and login";
        return r;
    }
    std::string cipher = Base64Decode(encData);
    // The decryption works on whole 16-byte blocks, so a text cut short by a stray character is
    // mostly caught here: 44 characters with one '=' give 32 bytes, which is two blocks.
    if (cipher.empty() || cipher.size() % 16) {
        r.why = "enc_data is not whole blocks";
        return r;
    }
    // the key: the first 16 characters of the key text, each a signed byte OR'ed into its word,
    // then the time stamp added to every word
    uint32_t base[4] = {};
    for (size_t i = 0; i < keyText.size() && i < 16; i++)
        base[i / 4] |= uint32_t(int32_t(static_cast<signed char>(keyText[i]))) << (8 * (i % 4));
    const uint32_t now = uint32_t(time(nullptr));
    // Stamps are tried outward from now: now, then 1 second later and earlier, then 2, up to
    // window. The nearest match wins, and clocks that differ slightly cost few decryptions.
    // Distance 0 is simply tried twice.
    for (int d = 0; d <= window; d++) {
        for (int sign : {1, -1}) {
            uint32_t stamp = now + uint32_t(sign * d);
            uint32_t key[4] = {base[0] + stamp, base[1] + stamp, base[2] + stamp, base[3] + stamp};
            // A fresh copy for each try, because the decryption overwrites its input.
            std::string plain = cipher;
            Rc6Decrypt(key, reinterpret_cast<uint8_t*>(plain.data()), plain.size() / 16);
            // This is the test for the right key, as the cipher itself reports nothing. Once it
            // passes, no other stamp is tried, even if the body then fails to parse; such a
            // request keeps its stamp but stays unopened.
            if (plain.compare(0, 5, "<?xml") != 0)
                continue;
            plain.resize(strnlen(plain.data(), plain.size()));  // the zero fill of the last block
            r.stamp = stamp;
            if (!ParseBody(plain, &r.body)) {
                r.why = "body is not <body> with empty elements: " + plain;
                return r;
            }
            r.opened = true;
            return r;
        }
    }
    r.why = "no time stamp near now opens the envelope";
    return r;
}

CFakeRelay::CFakeRelay(RelayOptions options) : opt_(std::move(options)) {}

// The thread must be joined here. The mutex and the vectors are declared after server_ and so are
// destroyed before it, while a running thread would still use them.
CFakeRelay::~CFakeRelay() { Stop(); }

bool CFakeRelay::Start(std::string* error)
{
    if (!server_.Open(SOCK_DGRAM, opt_.address, opt_.port, error))
        return false;
    server_.Run([this] { Run(); });
    return true;
}

void CFakeRelay::Stop() { server_.Stop(); }

std::vector<Request> CFakeRelay::Requests()
{
    std::lock_guard<std::mutex> lock(m_);
    return requests_;
}

std::vector<std::vector<uint8_t>> CFakeRelay::Sent()
{
    std::lock_guard<std::mutex> lock(m_);
    return sent_;
}

void CFakeRelay::Run()
{
    // Large enough for the biggest UDP datagram, so none is cut.
    std::vector<char> buf(65536);
    bool streamed = false;
    while (!server_.Stopping()) {
        pollfd p{server_.Fd(), POLLIN, 0};
        // The 20 ms limit lets the loop notice a stop when no requests come in.
        if (poll(&p, 1, 20) != 1)
            continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(server_.Fd(), buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0)
            continue;
        Request r = OpenRequest(std::string(buf.data(), size_t(n)), opt_.keyText);
        {
            std::lock_guard<std::mutex> lock(m_);
            requests_.push_back(r);
        }
        // Later STARTs are recorded but get no second stream. The stream is sent on this thread,
        // so requests arriving meanwhile wait in the socket.
        if (r.opened && r.IsStart() && !streamed) {
            streamed = true;
            SendStream(&from, len);
        }
    }
}

void CFakeRelay::SendStream(const void* to, size_t toLength)
{
    using streamsender::Bytes;
    for (int i = 0; i < opt_.packets; i++) {
        Bytes packet;
        if (i == 0) {
            Bytes tags;
            // The first packet carries settings and the others 200 bytes filled with their own
            // index, so packet 5 is all fives and a mix-up shows in the data. The fill repeats
            // after 256 packets.
            streamsender::PutTag32(tags, 0x30, 777);
            packet = streamsender::MakePacket(0, opt_.streamId, 0xFD, 40, streamsender::SettingsPayload({}, tags));
        } else {
            packet = streamsender::MakePacket(uint16_t(i), opt_.streamId, 80, 40 + uint32_t(i), Bytes(200, uint8_t(i)));
        }
        {
            std::lock_guard<std::mutex> lock(m_);  // noted first: whoever receives it finds it here
            sent_.push_back(packet);
        }
        sendto(server_.Fd(), packet.data(), packet.size(), 0, static_cast<const sockaddr*>(to), socklen_t(toLength));
        // Spreads the stream over time, so 40 packets take at least 40 ms and are less likely to
        // overrun the receiver's socket buffer.
        usleep(1000);
    }
}

}  // namespace fakerelay
