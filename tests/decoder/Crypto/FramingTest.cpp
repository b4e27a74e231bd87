// The payload framing of encrypted stream packets: CBC with a zero vector, a checksum byte,
// and a byte with the padding count and the checksum's high nibble.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "Crypto/AesCipher.h"
#include "Crypto/GostCipher.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::unique_ptr<CBlockCipher> Keyed(int mode)
{
    std::unique_ptr<CBlockCipher> c;
    switch (mode) {
    case 1: c = std::make_unique<CSoftCbcAES>(16); break;
    case 2: c = std::make_unique<CSoftCbcAES>(24); break;
    case 3: c = std::make_unique<CSoftCbcAES>(32); break;
    default: c = std::make_unique<CGOST15>(); break;
    }
    uint8_t key[32];
    for (int i = 0; i < 32; ++i)
        key[i] = uint8_t(i * 7 + mode);
    EXPECT_EQ(c->Init(key), 1);
    return c;
}

Bytes Frame(CBlockCipher& c, const Bytes& plain)
{
    Bytes out((plain.size() + 15) / 16 * 16 + 2);
    out.resize(c.Encrypt(out.data(), plain.data(), unsigned(plain.size())));
    return out;
}

int Unframe(CBlockCipher& c, const Bytes& framed, Bytes* plain = nullptr)
{
    Bytes out(framed.size() >= 2 ? framed.size() - 2 : 0);
    int n = c.Decrypt(out.data(), framed.data(), unsigned(framed.size()));
    if (plain && n >= 0)
        *plain = Bytes(out.begin(), out.begin() + n);
    return n;
}

TEST(Framing, TrailerOfSmallPlaintexts)
{
    auto aes = Keyed(1);
    // Empty plaintext: no ciphertext, checksum 0xAAAAAAAA, padding 0.
    EXPECT_EQ(Frame(*aes, {}), (Bytes{0xAA, 0x0A}));
    // One byte 0x01: rotl(0xAAAAAAAA) + 1 = 0x55555556, padding 15.
    Bytes one = Frame(*aes, {0x01});
    ASSERT_EQ(one.size(), 18u);
    EXPECT_EQ(one[16], 0x56);
    EXPECT_EQ(one[17], 0xF5);
    // 16 bytes: padding 0; 17 bytes: two blocks, padding 15.
    EXPECT_EQ(Frame(*aes, Bytes(16, 3)).size(), 18u);
    EXPECT_EQ(Frame(*aes, Bytes(16, 3))[17] >> 4, 0);
    Bytes seventeen = Frame(*aes, Bytes(17, 3));
    ASSERT_EQ(seventeen.size(), 34u);
    EXPECT_EQ(seventeen[33] >> 4, 15);
}

// Framed lengths that fit the framing decrypt; others are refused before any decryption.
TEST(Framing, UnframeLengths)
{
    auto aes = Keyed(3);
    struct Case {
        Bytes framed;
        int expect;
    } cases[] = {
        {{0xAA, 0x0A}, 0},           // 2: the empty plaintext
        {{0xAA, 0x1A}, -1},          // 2 with a padding count of 1
        {{0xAB, 0x0A}, -1},          // 2 with a wrong checksum
        {{}, -1},                    // 0
        {{0xAA}, -1},                // 1
        {Bytes(3, 0), -1},           // 3
        {Bytes(17, 0), -1},          // 17
        {Bytes(33, 0), -1},          // 33
        {Frame(*aes, Bytes(2, 9)), 2},
        {Frame(*aes, Bytes(16, 9)), 16},  // 18 framed
        {Frame(*aes, Bytes(17, 9)), 17},  // 34 framed
        {Frame(*aes, Bytes(32, 9)), 32},  // 34 framed
    };
    for (const Case& c : cases)
        EXPECT_EQ(Unframe(*aes, c.framed), c.expect) << "framed length " << c.framed.size();
}

// Every length around the block boundaries survives the round trip with every cipher, in
// place and from a separate buffer, and the two-piece form equals framing the concatenation.
TEST(Framing, RoundTripEveryCipher)
{
    std::mt19937 rng(5);
    for (int mode = 1; mode <= 4; ++mode) {
        auto c = Keyed(mode);
        for (unsigned length = 0; length <= 50; ++length) {
            Bytes plain(length);
            for (auto& b : plain)
                b = uint8_t(rng());
            Bytes framed = Frame(*c, plain);
            EXPECT_EQ(framed.size(), (length + 15) / 16 * 16 + 2);

            Bytes inPlace(framed.size());
            std::copy(plain.begin(), plain.end(), inPlace.begin());
            EXPECT_EQ(c->Encrypt(inPlace.data(), length), framed.size());
            EXPECT_EQ(inPlace, framed);

            const unsigned split = length / 3;
            Bytes pieces(framed.size());
            EXPECT_EQ(c->Encrypt(pieces.data(), plain.data(), split, plain.data() + split, length - split),
                      framed.size());
            EXPECT_EQ(pieces, framed);

            Bytes back;
            EXPECT_EQ(Unframe(*c, framed, &back), int(length)) << "mode " << mode;
            EXPECT_EQ(back, plain);
            // Unframing in place.
            EXPECT_EQ(c->Decrypt(framed.data(), framed.data(), unsigned(framed.size())), int(length));
            EXPECT_TRUE(std::equal(plain.begin(), plain.end(), framed.begin()));
        }
    }
}

// A damaged trailer, a damaged last block or a wrong key is refused. The rotate-and-add
// checksum keeps only 12 bits and is blind to some changes in the middle of long payloads
// (a flip in an earlier block can pass), so only these cases are certain.
TEST(Framing, DamageAndWrongKeyAreRefused)
{
    auto gost = Keyed(4);
    Bytes plain(40);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i * 13);
    const Bytes framed = Frame(*gost, plain);
    for (size_t byte = framed.size() - 18; byte < framed.size(); ++byte)
        for (int bit = 0; bit < 8; ++bit) {
            Bytes damaged = framed;
            damaged[byte] ^= uint8_t(1 << bit);
            EXPECT_EQ(Unframe(*gost, damaged), -1) << "byte " << byte << " bit " << bit;
        }
    Bytes truncated(framed.begin(), framed.end() - 1);
    EXPECT_EQ(Unframe(*gost, truncated), -1);

    for (int mode = 1; mode <= 3; ++mode)
        EXPECT_EQ(Unframe(*Keyed(mode), framed), -1) << "mode " << mode;
}

TEST(Framing, CopyCipherCopies)
{
    CCryptCopy copy;
    EXPECT_EQ(copy.BlockSize(), 1);
    EXPECT_EQ(copy.TrailerSize(), 0);
    Bytes in{1, 2, 3}, out(3);
    EXPECT_EQ(copy.Encrypt(out.data(), in.data(), 3), 3u);
    EXPECT_EQ(out, in);
    EXPECT_EQ(copy.Decrypt(out.data(), in.data(), 3), 3);
    Bytes two(5);
    EXPECT_EQ(copy.Encrypt(two.data(), in.data(), 3, in.data(), 2), 5u);
    EXPECT_EQ(two, (Bytes{1, 2, 3, 1, 2}));
}

}  // namespace
