// Stream keys in the profile: derivation, the machine mask, loading order, error flags and
// the settings that replace built-in texts. Expected keys and masks were computed with
// Python's hashlib from the documented formulas.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Profile.h"
#include "Crypto/MachineId.h"
#include "Crypto/StreamCrypto.h"
#include "decoder/Crypto/CryptoTestUtil.h"
#include "support/TestUtil.h"

using cryptotest::Hex;
using cryptotest::ToHex;

namespace {

const char kPhrase[] = "secret phrase";
// MD5 and SHA-256 of the phrase followed by the salt "two drops-QM brine".
const char kPhraseKey0[] = "22ca3329c6c4ee995e64eda9c7f05a5c";
const char kPhraseKey1[] = "12c066216d804b441e5e66d8cc17ffdc9f10242859c1fc2867c6e00eec22b6b6";
// The same keys XOR SHA-256("test-machine-1" "blue kite").
const char kMaskedKey0[] = "14a132b50908d9aff64f0b35bda68c62";
const char kMaskedKey1[] = "24ab67bda24c7c72b6758044b64129e2eed71cbd2c3eea2875ffd8358b0e52ec";

std::string Get(const char* key)
{
    char buf[256];
    return DefSection->GetStr(key, buf, "<missing>");
}

// A cipher of the mode keyed with raw bytes (the first key length bytes are used).
std::unique_ptr<CBlockCipher> WithKey(int mode, const std::vector<uint8_t>& key)
{
    std::unique_ptr<CBlockCipher> c(CRYPTO_CreateCipher(CRYPTO_MODE(mode), nullptr));
    EXPECT_TRUE(c);
    if (c) {
        EXPECT_EQ(c->Init(key.data()), 1);
    }
    return c;
}

// Does the installed cipher of the mode read a packet framed by `sender`?
bool Reads(int mode, CBlockCipher& sender)
{
    std::vector<uint8_t> plain(37);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i * 31 + mode);
    std::vector<uint8_t> framed(64 + 2), out(64);
    framed.resize(sender.Encrypt(framed.data(), plain.data(), unsigned(plain.size())));
    int n = CRYPTO_Decrypt((unsigned short)mode, out.data(), framed.data(), unsigned(framed.size()));
    return n == int(plain.size()) && std::equal(plain.begin(), plain.end(), out.begin());
}

// Does every mode read packets of senders keyed with these keys (type 0 and type 1)?
void ExpectAllModesRead(const std::vector<uint8_t>& key0, const std::vector<uint8_t>& key1, bool expect)
{
    for (int mode = 1; mode <= 4; ++mode) {
        auto sender = WithKey(mode, mode == 1 ? key0 : key1);
        EXPECT_EQ(Reads(mode, *sender), expect) << CRYPTO_GetTextMode((unsigned short)mode);
    }
}

class StreamCrypto : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMachineIdOverride("test-machine-1");
        Open();
    }
    void TearDown() override
    {
        ProfileClose();
        SetMachineIdOverride(nullptr);
    }
    void Open() { ProfileInit((dir_.path() + "/").c_str(), "decoder.xml", REG_NAME, false); }
    void Reload()
    {
        ProfileClose();
        Open();
    }

    testutil::TempDir dir_;
};

TEST_F(StreamCrypto, ModeTextsAndInstallation)
{
    const char* texts[] = {"none", "AES128", "AES192", "AES256", "GOST15", "UNDEF"};
    for (unsigned short m = 0; m <= 5; ++m)
        EXPECT_STREQ(CRYPTO_GetTextMode(m), texts[m]);
    EXPECT_STREQ(CRYPTO_GetTextMode(0xFFFF), "UNDEF");
    CCryptCopy extra;
    EXPECT_EQ(CRYPTO_InstallModule(nullptr, CRYPTO_AES128), 0);
    EXPECT_EQ(CRYPTO_InstallModule(&extra, CRYPTO_MODE(5)), 0);
    EXPECT_EQ(CRYPTO_InstallFactory(nullptr, CRYPTO_GOST15), 0);
    EXPECT_EQ(CRYPTO_CreateCipher(CRYPTO_NONE, kPhrase), nullptr);  // no factory for the copy mode
    EXPECT_EQ(CRYPTO_CreateCipher(CRYPTO_MODE(7), kPhrase), nullptr);
    EXPECT_EQ(CRYPTO_Decrypt(5, nullptr, nullptr, 0), -1);
    uint8_t buf[4] = {1, 2, 3, 4}, out[4];
    EXPECT_EQ(CRYPTO_Decrypt(0, out, buf, 4), 4);  // mode 0 copies
}

TEST_F(StreamCrypto, ConfiguredModeIsClamped)
{
    struct Case {
        const char* value;
        int mode;
        bool clamped;
    } cases[] = {{nullptr, 0, false}, {"2", 2, false}, {"4", 4, false}, {"9", 4, true}, {"-3", 0, true}};
    for (const Case& c : cases) {
        DefSection->SetStr("EncryptionMode", c.value);
        CRYPTO_Init(nullptr);
        EXPECT_EQ(CRYPTO_GetMode(), c.mode) << (c.value ? c.value : "unset");
        EXPECT_EQ((CRYPTO_GetErrFlags() & CRYPTO_ERR_MODE_CLAMPED) != 0, c.clamped) << (c.value ? c.value : "unset");
        std::unique_ptr<CBlockCipher> created(CRYPTO_CreateCipher(CRYPTO_MODE_CONFIGURED, nullptr));
        EXPECT_EQ(created != nullptr, c.mode != 0);
    }
}

TEST_F(StreamCrypto, KeyDerivationFromPassPhrase)
{
    uint8_t key[32];
    EXPECT_EQ(CRYPTO_CreateKey(0, kPhrase, key), 16);
    EXPECT_EQ(ToHex(key, 16), kPhraseKey0);
    EXPECT_EQ(CRYPTO_CreateKey(1, kPhrase, key), 32);
    EXPECT_EQ(ToHex(key, 32), kPhraseKey1);
    EXPECT_EQ(CRYPTO_CreateKey(2, kPhrase, key), 0);

    // A cipher made from the phrase is keyed with those bytes; AES-192 takes the first 24.
    auto key1 = Hex(kPhraseKey1);
    for (int mode = 1; mode <= 4; ++mode) {
        std::unique_ptr<CBlockCipher> fromPhrase(CRYPTO_CreateCipher(CRYPTO_MODE(mode), kPhrase));
        auto raw = WithKey(mode, mode == 1 ? Hex(kPhraseKey0) : key1);
        uint8_t a[18], b[18];
        ASSERT_EQ(fromPhrase->Encrypt(a, "0123456789abcdef", 16), 18u);
        raw->Encrypt(b, "0123456789abcdef", 16);
        EXPECT_EQ(ToHex(a, 18), ToHex(b, 18)) << mode;
    }
    std::vector<uint8_t> only24(key1.begin(), key1.begin() + 24);
    only24.resize(32, 0xEE);  // the bytes after the 24th do not matter
    auto a = WithKey(2, key1), b = WithKey(2, only24);
    uint8_t x[18], y[18];
    a->Encrypt(x, "0123456789abcdef", 16);
    b->Encrypt(y, "0123456789abcdef", 16);
    EXPECT_EQ(ToHex(x, 18), ToHex(y, 18));
}

// Nothing stored: every cipher is keyed from the default pass phrase and flag 4 says so.
TEST_F(StreamCrypto, DefaultPassPhraseWhenNoKeyIsStored)
{
    CRYPTO_Init(nullptr);
    EXPECT_EQ(CRYPTO_GetErrFlags(), CRYPTO_ERR_DEFAULT_KEY);
    ExpectAllModesRead(Hex("9460110306a6c74ca773f6a34f66ef6c"),
                       Hex("f29896a4bd7e2e86c86e78110387babcef554c6fb60ec9504c41dbe86e1e1784"), true);

    // An installation's own default phrase and salt replace the built-in ones.
    DefSection->SetStr(CRYPTO_DEFAULT_PASS_KEY, kPhrase);
    CRYPTO_Init(nullptr);
    ExpectAllModesRead(Hex(kPhraseKey0), Hex(kPhraseKey1), true);
    DefSection->SetStr(CRYPTO_SALT_KEY, "other salt");
    CRYPTO_Init(nullptr);
    auto sender = WithKey(3, Hex("0cfb4d64eb1e06af7d1f1ee906109a6c32264cffda8c0916f8b11cc921cad618"));
    EXPECT_TRUE(Reads(3, *sender));
}

// A pass phrase set through the control port: both keys stored masked, plain keys removed;
// they survive a profile reload and fail on another machine.
TEST_F(StreamCrypto, UpdatedKeysAreMaskedAndBoundToTheMachine)
{
    DefSection->SetStr("EncryptionKey1", "00112233445566778899aabbccddeeff");
    EXPECT_EQ(CRYPTO_UpdateKeys(kPhrase, nullptr), 1);
    EXPECT_EQ(Get("DecryptionKey1"), kMaskedKey0);
    EXPECT_EQ(Get("DecryptionKey2"), kMaskedKey1);
    EXPECT_EQ(Get("EncryptionKey1"), "<missing>");
    EXPECT_EQ(CRYPTO_UpdateKeys(nullptr, nullptr), 0);

    Reload();
    CRYPTO_Init(nullptr);
    EXPECT_EQ(CRYPTO_GetErrFlags(), 0);
    ExpectAllModesRead(Hex(kPhraseKey0), Hex(kPhraseKey1), true);

    SetMachineIdOverride("another-machine");
    CRYPTO_Init(nullptr);
    EXPECT_EQ(CRYPTO_GetErrFlags(), 0);  // the stored keys look fine, they just unmask wrongly
    ExpectAllModesRead(Hex(kPhraseKey0), Hex(kPhraseKey1), false);

    // Setting the phrase again on this machine heals it.
    CRYPTO_UpdateKeys(kPhrase, nullptr);
    CRYPTO_Init(nullptr);
    ExpectAllModesRead(Hex(kPhraseKey0), Hex(kPhraseKey1), true);
}

// Keys given on the command line ("skey0", "skey1") are stored masked, so loading gives them back.
TEST_F(StreamCrypto, StoredKeysComeBackUnmasked)
{
    EXPECT_EQ(CRYPTO_StoreKey(0, kPhraseKey0, nullptr), 1);
    EXPECT_EQ(CRYPTO_StoreKey(1, kPhraseKey1, nullptr), 1);
    EXPECT_EQ(Get("DecryptionKey1"), kMaskedKey0);
    EXPECT_EQ(Get("DecryptionKey2"), kMaskedKey1);
    Reload();
    CRYPTO_Init(nullptr);
    EXPECT_EQ(CRYPTO_GetErrFlags(), 0);
    ExpectAllModesRead(Hex(kPhraseKey0), Hex(kPhraseKey1), true);

    // Not a key of the type's length in hex: refused, nothing stored.
    for (const char* bad : {"22ca3329c6c4ee995e64eda9c7f05a5", "22ca3329c6c4ee995e64eda9c7f05a5cc",
                            "zzca3329c6c4ee995e64eda9c7f05a5c", ""})
        EXPECT_EQ(CRYPTO_StoreKey(0, bad, nullptr), 0) << bad;
    EXPECT_EQ(CRYPTO_StoreKey(0, nullptr, nullptr), 0);
    EXPECT_EQ(CRYPTO_StoreKey(2, kPhraseKey1, nullptr), 0);
    EXPECT_EQ(Get("DecryptionKey1"), kMaskedKey0);
}

// DecryptionKey (masked) first, then a plain EncryptionKey (flag 2), then the default phrase (flag 4).
TEST_F(StreamCrypto, KeyLoadingOrder)
{
    DefSection->SetStr("DecryptionKey1", "14a132b50908d9aff64f0b35bda68c6");  // 31 digits
    DefSection->SetStr("EncryptionKey1", "00112233445566778899AABBCCDDEEFF");
    DefSection->SetStr("DecryptionKey2", kMaskedKey1);
    CRYPTO_Init(nullptr);
    EXPECT_EQ(CRYPTO_GetErrFlags(), CRYPTO_ERR_PLAIN_KEY);
    EXPECT_TRUE(Reads(1, *WithKey(1, Hex("00112233445566778899aabbccddeeff"))));
    EXPECT_TRUE(Reads(4, *WithKey(4, Hex(kPhraseKey1))));

    DefSection->SetStr("EncryptionKey1", "not hex at all, not hex at all!!");
    CRYPTO_Init(nullptr);
    EXPECT_EQ(CRYPTO_GetErrFlags(), CRYPTO_ERR_DEFAULT_KEY);
    EXPECT_TRUE(Reads(1, *WithKey(1, Hex("9460110306a6c74ca773f6a34f66ef6c"))));
}

// A prefix names the keys; a null prefix in the later calls means the one given to CRYPTO_Init.
TEST_F(StreamCrypto, PrefixNamesTheKeys)
{
    CRYPTO_Init("Cam2");
    CRYPTO_UpdateKeys(kPhrase, nullptr);
    EXPECT_EQ(Get("Cam2DecryptionKey2"), kMaskedKey1);
    EXPECT_EQ(Get("DecryptionKey2"), "<missing>");
    DefSection->SetStr("Cam2EncryptionMode", "3");
    CRYPTO_Init("Cam2");
    EXPECT_EQ(CRYPTO_GetMode(), 3);
    EXPECT_EQ(CRYPTO_GetErrFlags(), 0);
    CRYPTO_Init(nullptr);
}

// Neither pass phrases nor keys reach the log.
TEST_F(StreamCrypto, SecretsAreNeverLogged)
{
    testing::internal::CaptureStdout();
    CRYPTO_UpdateKeys(kPhrase, nullptr);
    CRYPTO_StoreKey(0, "22ca3329c6c4ee995e64eda9c7f05a5", nullptr);  // refused: logged without the text
    CRYPTO_Init(nullptr);
    DefSection->SetStr("DecryptionKey1", nullptr);
    DefSection->SetStr("DecryptionKey2", nullptr);
    CRYPTO_Init(nullptr);  // default phrase in use
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("TSPT"), std::string::npos) << log;
    for (const char* secret : {kPhrase, "22ca3329", "12c06621", kMaskedKey0, "24ab67bd", "HarborKitePlanet",
                               "two drops-QM brine", "blue kite"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST(MachineId, StableAndOverridable)
{
    char a[1024], b[1024];
    ASSERT_GT(GetMachineId(a, sizeof a), 0u);
    GetMachineId(b, sizeof b);
    EXPECT_STREQ(a, b);
    SetMachineIdOverride("box-7");
    GetMachineId(b, sizeof b);
    EXPECT_STREQ(b, "box-7");
    SetMachineIdOverride(nullptr);
    GetMachineId(b, sizeof b);
    EXPECT_STREQ(a, b);
}

}  // namespace
