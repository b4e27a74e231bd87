// The RC6 login envelope of outside requests.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "Common/TextCodec.h"
#include "Crypto/Rc6.h"
#include "Crypto/RequestEnvelope.h"

namespace {

// The reference: RC6-20 over the zero-filled text with hand-made key words.
std::string Reference(const std::string& text, const uint32_t (&words)[4])
{
    Rc6Context ctx;
    ctx.rounds = 20;
    rc6_key(words, 4, &ctx);
    std::string blocks = text;
    blocks.resize((text.size() + 15) / 16 * 16, '\0');
    rc6_encrypt(blocks.data(), unsigned(blocks.size() / 16), &ctx);
    return base64_encode(blocks.data(), blocks.size());
}

TEST(EncryptS, LengthsFollowTheBlocks)
{
    const uint32_t stamp = 1;
    EXPECT_EQ(encryptS("", "key", &stamp), "");
    EXPECT_EQ(encryptS("0123456789abcdef", "key", &stamp).size(), 24u);
    EXPECT_EQ(encryptS("0123456789abcdefg", "key", &stamp).size(), 44u);
}

// Key characters are signed bytes: 0xE9 sets every bit above it in its word. Only the first
// 16 characters count, and the stamp is added to each word.
TEST(EncryptS, KeyWordsFromTextAndStamp)
{
    const uint32_t stamp = 0x100;
    const uint32_t words[4] = {0xFFE96261u + 0x100, 0x68676665u + 0x100, 0x6C6B6A69u + 0x100,
                               0x706F6E6Du + 0x100};
    const std::string text = "<login data=\"x\" />";
    EXPECT_EQ(encryptS(text.c_str(), "ab\xE9" "defghijklmnopXYZ", &stamp), Reference(text, words));

    const uint32_t shortKey[4] = {0x00006261u + 0x100, 0x100, 0x100, 0x100};
    EXPECT_EQ(encryptS(text.c_str(), "ab", &stamp), Reference(text, shortKey));
    const uint32_t noKey[4] = {0x100, 0x100, 0x100, 0x100};
    EXPECT_EQ(encryptS(text.c_str(), nullptr, &stamp), Reference(text, noKey));
}

TEST(EncryptS, NullStampIsTheCurrentTime)
{
    for (int attempt = 0; attempt < 3; ++attempt) {  // retried across a second boundary
        uint32_t now = uint32_t(time(nullptr));
        std::string got = encryptS("request", "pw", nullptr);
        if (uint32_t(time(nullptr)) != now)
            continue;
        EXPECT_EQ(got, encryptS("request", "pw", &now));
        return;
    }
    FAIL() << "clock kept changing";
}

TEST(GetEncryptedXml, EnvelopeWithEscapedLogin)
{
    const uint32_t stamp = 77;
    const std::string enc = encryptS("<body/>", "5f4dcc3b5aa765d61d8327deb882cf99", &stamp);
    EXPECT_EQ(GetEncryptedXML("<body/>", "5f4dcc3b5aa765d61d8327deb882cf99", "bob&\"co\"<", &stamp),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><body><encrypted enc_data=\"" + enc +
                  "\" login=\"bob&amp;&quot;co&quot;&lt;\" /></body>");
}

}  // namespace
