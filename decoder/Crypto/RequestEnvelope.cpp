#include "Crypto/RequestEnvelope.h"

#include <cstring>
#include <ctime>
#include <vector>

#include "Common/TextCodec.h"
#include "Common/XmlString.h"
#include "Crypto/Rc6.h"

std::string encryptS(const char* text, const char* keyText, const uint32_t* stamp)
{
    // Each of the first 16 key characters is taken as a signed byte, so one of 0x80 or above
    // also sets every higher bit of its word; peers build the key the same way.
    uint32_t words[4] = {};
    const size_t keyLength = keyText ? strnlen(keyText, 16) : 0;
    for (size_t i = 0; i < keyLength; ++i)
        words[i / 4] |= uint32_t(int32_t(static_cast<signed char>(keyText[i]))) << (8 * (i % 4));
    const uint32_t add = stamp ? *stamp : uint32_t(time(nullptr));
    for (uint32_t& w : words)
        w += add;
    Rc6Context ctx;
    ctx.rounds = 20;
    rc6_key(words, 4, &ctx);

    const size_t length = text ? strlen(text) : 0;
    const size_t blocks = (length + 15) / 16;
    std::vector<uint8_t> data(blocks * 16, 0);
    if (length)
        memcpy(data.data(), text, length);
    rc6_encrypt(data.data(), unsigned(blocks), &ctx);
    return base64_encode(data.data(), data.size());
}

std::string GetEncryptedXML(const char* text, const char* keyText, const char* login, const uint32_t* stamp)
{
    CXMLString xml;
    xml.OpenEmpty("encrypted")
        .AddAttribute("enc_data", encryptS(text, keyText, stamp).c_str())
        .AddAttribute("login", getNoDecodedValue(login ? login : "").c_str())
        .CloseEmpty()
        .Finalize();
    return xml.str();
}
