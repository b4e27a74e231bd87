#include "Crypto/StreamCrypto.h"

#include <atomic>
#include <cstring>
#include <new>

#include "Common/Log.h"
#include "Common/MutexObj.h"
#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Crypto/AesCipher.h"
#include "Crypto/AesKernels.h"
#include "Crypto/GostCipher.h"
#include "Crypto/MachineId.h"
#include "Crypto/Md5.h"
#include "Crypto/Sha256.h"

namespace {

// Built-in texts; each can be replaced by its setting.
const char kDefaultSalt[] = "two drops-QM brine";
const char kDefaultPassPhrase[] = "HarborKitePlanet";
const char kDefaultMaskText[] = "blue kite";

const char* const kModeText[CRYPTO_MODES] = {"none", "AES128", "AES192", "AES256", "GOST15"};

CCryptCopy s_Copy;
CSoftCbcAES s_Aes128(16);
CSoftCbcAES s_Aes192(24);
CSoftCbcAES s_Aes256(32);
CGOST15 s_Gost;

CBlockCipher* Crypt[CRYPTO_MODES] = {&s_Copy};
CryptoFactory ArrFactory[CRYPTO_MODES] = {};

char s_Prefix[128] = "";
// Read by the control port's thread while the main thread runs CRYPTO_Init.
std::atomic<int> s_mode{0};
CBlockCipher* s_pCrypto = &s_Copy;
std::atomic<int> s_ErrFlags{0};

// The key mask: computed once per process (again only after the machine identifier is replaced).
MutexObj s_MaskLock;
uint8_t s_Mask[32];
bool s_MaskComputed = false;
char s_MaskMachine[1024] = "";

CBlockCipher* AesFactory(CRYPTO_MODE mode)
{
    switch (mode) {
    case CRYPTO_AES128: return new (std::nothrow) CSoftCbcAES(16);
    case CRYPTO_AES192: return new (std::nothrow) CSoftCbcAES(24);
    case CRYPTO_AES256: return new (std::nothrow) CSoftCbcAES(32);
    default: return nullptr;
    }
}

CBlockCipher* GostFactory(CRYPTO_MODE mode)
{
    return mode == CRYPTO_GOST15 ? new (std::nothrow) CGOST15() : nullptr;
}

const bool s_Installed = [] {
    CRYPTO_InstallModule(&s_Aes128, CRYPTO_AES128);
    CRYPTO_InstallModule(&s_Aes192, CRYPTO_AES192);
    CRYPTO_InstallModule(&s_Aes256, CRYPTO_AES256);
    CRYPTO_InstallModule(&s_Gost, CRYPTO_GOST15);
    for (CRYPTO_MODE m : {CRYPTO_AES128, CRYPTO_AES192, CRYPTO_AES256})
        CRYPTO_InstallFactory(AesFactory, m);
    CRYPTO_InstallFactory(GostFactory, CRYPTO_GOST15);
    return true;
}();

const char* PrefixOr(const char* prefix)
{
    return prefix ? prefix : s_Prefix;
}

// Profile key: prefix, word and (for keys) the key number, type + 1.
void KeyName(char (&dst)[256], const char* prefix, const char* word, int type = -1)
{
    if (type < 0)
        slprintf(dst, "%s%s", prefix, word);
    else
        slprintf(dst, "%s%s%d", prefix, word, type + 1);
}

// A built-in text, or its replacement from the profile.
void ReadSetting(const char* prefix, const char* word, const char* builtIn, char (&dst)[256])
{
    char key[256];
    KeyName(key, prefix, word);
    DefSection->GetStr(key, dst, builtIn);
}

int KeyLengthOf(int type)
{
    return type == CRYPTO_KEY_MD5 ? 16 : type == CRYPTO_KEY_SHA256 ? 32 : 0;
}

const uint8_t* Mask(const char* prefix)
{
    PosixLock guard(s_MaskLock);
    char machine[1024];
    GetMachineId(machine, sizeof machine);
    if (!s_MaskComputed || strcmp(machine, s_MaskMachine) != 0) {
        char text[256];
        ReadSetting(prefix, CRYPTO_MASK_TEXT_KEY, kDefaultMaskText, text);
        CSHA256 sha;
        sha.update(machine, strlen(machine));
        sha.update(text, strlen(text));
        sha.finalize().bitdigest(s_Mask);
        sstrcpy(s_MaskMachine, machine);
        s_MaskComputed = true;
    }
    return s_Mask;
}

void XorMask(uint8_t* key, int length, const uint8_t* mask)
{
    for (int i = 0; i < length; ++i)
        key[i] ^= mask[i];
}

// Writes a key masked, as lower-case hex, to DecryptionKey<type + 1>.
void StoreMasked(int type, const uint8_t* key, const char* prefix)
{
    const int length = KeyLengthOf(type);
    uint8_t masked[32];
    memcpy(masked, key, size_t(length));
    XorMask(masked, length, Mask(prefix));
    char hex[65], name[256];
    bintostr(hex, sizeof hex, masked, size_t(length));
    KeyName(name, prefix, "DecryptionKey", type);
    DefSection->SetStr(name, hex);
}

// A key of exactly 2 * length hex digits from the profile; 0 when the value is anything else.
int ReadHexKey(const char* name, uint8_t* out, int length)
{
    char text[256];
    DefSection->GetStr(name, text, "");
    if (strlen(text) != size_t(2 * length) || strtobin(text, out, size_t(length)) != size_t(length))
        return 0;
    return length;
}

// The stored key of a type: the masked DecryptionKey, else a plain EncryptionKey (flag 2).
int LoadKeyBin(int type, uint8_t* out, int& flags)
{
    const int length = KeyLengthOf(type);
    if (!length)
        return 0;
    char name[256];
    KeyName(name, s_Prefix, "DecryptionKey", type);
    if (ReadHexKey(name, out, length)) {
        XorMask(out, length, Mask(s_Prefix));
        return length;
    }
    KeyName(name, s_Prefix, "EncryptionKey", type);
    if (ReadHexKey(name, out, length)) {
        flags |= CRYPTO_ERR_PLAIN_KEY;
        return length;
    }
    return 0;
}

int CreateKey(int type, const char* passPhrase, void* out, const char* prefix)
{
    const int length = KeyLengthOf(type);
    if (!length || !passPhrase || !out)
        return 0;
    char salt[256];
    ReadSetting(prefix, CRYPTO_SALT_KEY, kDefaultSalt, salt);
    if (type == CRYPTO_KEY_MD5) {
        MD5 md5;
        md5.update(passPhrase, strlen(passPhrase));
        md5.update(salt, strlen(salt));
        md5.bitdigest(out);
    } else {
        CSHA256 sha;
        sha.update(passPhrase, strlen(passPhrase));
        sha.update(salt, strlen(salt));
        sha.finalize().bitdigest(out);
    }
    return length;
}

bool ValidMode(int mode)
{
    return mode >= 0 && mode < CRYPTO_MODES;
}

}  // namespace

int CRYPTO_CreateKey(int type, const char* passPhrase, void* out)
{
    return CreateKey(type, passPhrase, out, s_Prefix);
}

void CRYPTO_Init(const char* prefix)
{
    AES_OptimizedPointers();
    sstrcpy(s_Prefix, prefix ? prefix : "");
    // Built apart and published at once: a key-state question during a restart's init never
    // sees a half-built word.
    int flags = 0;
    char name[256];
    KeyName(name, s_Prefix, "EncryptionMode");
    const int configured = DefSection->GetInt(name, 0);
    const int mode = configured < 0 ? 0 : configured >= CRYPTO_MODES ? CRYPTO_MODES - 1 : configured;
    if (mode != configured)
        flags |= CRYPTO_ERR_MODE_CLAMPED;
    s_mode = mode;
    s_pCrypto = Crypt[mode];
    Mask(s_Prefix);

    for (int mode = 0; mode < CRYPTO_MODES; ++mode) {
        CBlockCipher* cipher = Crypt[mode];
        if (!cipher) {
            flags |= CRYPTO_ERR_NO_CIPHER;
            continue;
        }
        if (!cipher->KeyLength()) {  // the copy cipher takes no key
            cipher->Init(nullptr);
            continue;
        }
        uint8_t key[32] = {};
        if (!LoadKeyBin(cipher->KeyType(), key, flags)) {
            char phrase[256];
            ReadSetting(s_Prefix, CRYPTO_DEFAULT_PASS_KEY, kDefaultPassPhrase, phrase);
            CreateKey(cipher->KeyType(), phrase, key, s_Prefix);
            flags |= CRYPTO_ERR_DEFAULT_KEY;
        }
        if (!cipher->Init(key))
            LogPrint(5, LogTimer(), "TSPT", "Cipher %s cannot be keyed", kModeText[mode]);
    }
    s_ErrFlags = flags;
    LogPrint(3, LogTimer(), "TSPT", "Decryption mode %d (%s), key flags 0x%x", mode, kModeText[mode], flags);
}

int CRYPTO_Decrypt(unsigned short mode, void* out, const void* in, unsigned length)
{
    if (mode >= CRYPTO_MODES || !Crypt[mode])
        return -1;
    return Crypt[mode]->Decrypt(out, in, length);
}

int CRYPTO_UpdateKeys(const char* passPhrase, const char* prefix)
{
    if (!passPhrase)
        return 0;
    prefix = PrefixOr(prefix);
    for (int type : {CRYPTO_KEY_MD5, CRYPTO_KEY_SHA256}) {
        uint8_t key[32];
        CreateKey(type, passPhrase, key, prefix);
        char name[256];
        KeyName(name, prefix, "EncryptionKey", type);
        DefSection->SetStr(name, nullptr);  // no plain copy stays beside the masked key
        StoreMasked(type, key, prefix);
    }
    LogPrint(3, LogTimer(), "TSPT", "Decryption keys updated, used from the next start");
    return 1;
}

// The key is given as hex digits and stored masked, so that loading (which unmasks) gives it back.
int CRYPTO_StoreKey(unsigned short type, const char* text, const char* prefix)
{
    if (type > 1)
        return 0;
    const int length = KeyLengthOf(type);
    uint8_t key[32];
    if (!text || strlen(text) != size_t(2 * length) || strtobin(text, key, size_t(length)) != size_t(length)) {
        LogPrint(4, LogTimer(), "TSPT", "skey%hu: a key of %d hex digits is expected, key not stored", type,
                 2 * length);
        return 0;
    }
    StoreMasked(type, key, PrefixOr(prefix));
    return 1;
}

int CRYPTO_GetErrFlags()
{
    return s_ErrFlags;
}

int CRYPTO_GetMode()
{
    return s_mode;
}

const char* CRYPTO_GetTextMode(unsigned short mode)
{
    return mode < CRYPTO_MODES ? kModeText[mode] : "UNDEF";
}

int CRYPTO_InstallModule(CBlockCipher* cipher, CRYPTO_MODE mode)
{
    if (!cipher || !ValidMode(mode))
        return 0;
    Crypt[mode] = cipher;
    return 1;
}

int CRYPTO_InstallFactory(CryptoFactory factory, CRYPTO_MODE mode)
{
    if (!factory || !ValidMode(mode))
        return 0;
    ArrFactory[mode] = factory;
    return 1;
}

CBlockCipher* CRYPTO_CreateCipher(CRYPTO_MODE mode, const char* passPhrase)
{
    const int m = mode == CRYPTO_MODE_CONFIGURED ? s_mode.load() : int(mode);
    if (!ValidMode(m) || !ArrFactory[m])
        return nullptr;
    AES_OptimizedPointers();  // a program that only makes ciphers (an encoder) gets the fast form too
    CBlockCipher* cipher = ArrFactory[m](CRYPTO_MODE(m));
    if (cipher && passPhrase) {
        uint8_t key[32] = {};
        CreateKey(cipher->KeyType(), passPhrase, key, s_Prefix);
        cipher->Init(key);
    }
    return cipher;
}
