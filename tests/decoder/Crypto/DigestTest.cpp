// Digests and CRC: published vectors, chaining, and the small text helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Crypto/Crc32.h"
#include "Crypto/Md5.h"
#include "Crypto/Sha256.h"
#include "decoder/Crypto/CryptoTestUtil.h"

using cryptotest::ToHex;

namespace {

// Checks the MD5, SHA-256 and CRC-32 code against fixed expected values. Each digest text is
// hashed both in one go and in pieces, and both results must match the same expected string, so a
// mistake in carrying state between update calls shows up. The CRC has no object: its running
// value is passed back in as the first argument. Other cases cover finalising, resetting, short
// output buffers and recognising MD5 text.
TEST(Md5, Rfc1321Suite)
{
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        char hex[33];
        md5(c.text, hex);
        EXPECT_STREQ(hex, c.digest) << '"' << c.text << '"';

        // The same digest fed one byte at a time, across the 64-byte block boundary.
        MD5 m;
        for (const char* p = c.text; *p; ++p)
            m.update(p, 1);
        // No finalize call comes first: bitdigest has to complete the MD5 itself, unlike CSHA256
        // below, which returns 0 until finalised.
        uint8_t bin[16];
        EXPECT_EQ(m.bitdigest(bin), 16);
        EXPECT_EQ(ToHex(bin, 16), c.digest);
    }
}

TEST(Md5, FinaliseOncePrintHexAndReset)
{
    MD5 m("abc");
    m.finalize();
    m.update("more", 4);  // ignored once finalised
    m.finalize();
    char hex[40];
    EXPECT_EQ(m.printhex(hex, sizeof hex), 32);
    EXPECT_STREQ(hex, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(m.printhex(hex, 20), 18);  // nine bytes and a terminator fit
    EXPECT_STREQ(hex, "900150983cd24fb0d6");
    // Two characters hold one digit and the terminator, and digits are written only in pairs, so
    // the count is 0.
    EXPECT_EQ(m.printhex(hex, 2), 0);
    EXPECT_EQ(m.bitdigest(nullptr), 0);
    // Without the reset the next update would be ignored, as the object is already finalised.
    m.reset();
    m.update("a", 1);
    EXPECT_EQ(m.printhex(hex, sizeof hex), 32);
    EXPECT_STREQ(hex, "0cc175b9c0f1b6a831c399e269772661");
}

TEST(Md5, IsMd5)
{
    EXPECT_TRUE(ismd5("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_TRUE(ismd5("900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_FALSE(ismd5("900150983cd24fb0d6963f7d28e17f7"));    // 31
    EXPECT_FALSE(ismd5("900150983cd24fb0d6963f7d28e17f720"));  // 33
    // The length is right at 32, but the last character is not a hex digit.
    EXPECT_FALSE(ismd5("900150983cd24fb0d6963f7d28e17f7g"));
    EXPECT_FALSE(ismd5(""));
    EXPECT_FALSE(ismd5(nullptr));
}

TEST(Sha256, Fips180Examples)
{
    struct Case {
        // The length comes from std::string, so the million-byte case needs no scan for a
        // terminator.
        std::string text;
        const char* digest;
    } cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        uint8_t out[32];
        CSHA256 whole;
        EXPECT_EQ(whole.bitdigest(out), 0);  // not yet finalised
        whole.update(c.text.data(), c.text.size());
        EXPECT_EQ(whole.finalize().bitdigest(out), 32);
        EXPECT_EQ(ToHex(out, 32), c.digest) << c.text.size();

        // Uneven pieces give the same digest.
        CSHA256 pieces;
        // Steps run 1, 4, 13, 40, 121, 110 and so on, always within 1 to 127, so pieces fall on
        // either side of the 64-byte block size. The position must advance before the step
        // changes, or bytes would be skipped; min trims the last piece.
        for (size_t at = 0, step = 1; at < c.text.size(); at += step, step = step * 3 % 127 + 1)
            pieces.update(c.text.data() + at, std::min(step, c.text.size() - at));
        pieces.finalize().bitdigest(out);
        EXPECT_EQ(ToHex(out, 32), c.digest) << c.text.size();
    }
}

TEST(Crc32, CheckValueAndChaining)
{
    const char* text = "123456789";
    EXPECT_EQ(crc32(0, text, 9), 0xCBF43926u);
    // Split as 2, 0 and 7 bytes: the empty middle piece must hand the running value on unchanged.
    EXPECT_EQ(crc32(crc32(crc32(0, text, 2), text + 2, 0), text + 2, 7), 0xCBF43926u);
    EXPECT_EQ(crc32(0, "", 0), 0u);
    EXPECT_EQ(crc32(0, "The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
}

}  // namespace
