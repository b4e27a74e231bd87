// The stream's decryption state: error count, alarm and the search for the right mode.
// A stand-in decryptor decides which modes pass; one test runs real ciphers end to end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "Common/Profile.h"
#include "Crypto/DecryptState.h"
#include "Crypto/GostCipher.h"
#include "Crypto/MachineId.h"
#include "support/TestUtil.h"

namespace {

std::set<int> g_passing;      // modes whose decryption passes the checks
int g_plainLength = 5;
std::vector<int> g_tried;     // modes tried, in order

int FakeDecrypt(unsigned short mode, void*, const void*, unsigned)
{
    g_tried.push_back(mode);
    return g_passing.count(mode) ? g_plainLength : -1;
}

class DecryptState : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_passing.clear();
        g_tried.clear();
        g_plainLength = 5;
    }
    // Feeds n packets; returns how many were delivered.
    int Feed(int n)
    {
        int delivered = 0;
        uint8_t in[18] = {}, out[16];
        for (int i = 0; i < n; ++i)
            delivered += state_.Decrypt(out, in, sizeof in) > 0;
        return delivered;
    }
    CDecryptState state_{FakeDecrypt};
};

TEST_F(DecryptState, GoodPacketsAndModeZero)
{
    state_.SetMode(0);
    g_passing = {1};  // mode 0 is taken as AES-128
    EXPECT_EQ(Feed(3), 3);
    EXPECT_EQ(g_tried, (std::vector<int>{1, 1, 1}));
    g_plainLength = 0;  // an empty plaintext carries no type: not delivered, but not an error
    EXPECT_EQ(Feed(1), 0);
    EXPECT_EQ(state_.Errors(), 0);
}

// Damaged packets are dropped, raise the count and, from the seventh, the alarm; the mode
// stays. Good packets lower the count and are delivered from the one that brings it back
// to 0, which also clears the alarm.
TEST_F(DecryptState, DamageRaisesAlarmWithoutChangingMode)
{
    state_.SetMode(4);
    g_passing = {};
    EXPECT_EQ(Feed(6), 0);
    EXPECT_EQ(state_.Errors(), 6);
    EXPECT_FALSE(state_.Alarm());
    EXPECT_EQ(g_tried, std::vector<int>(6, 4));  // no search before the alarm
    EXPECT_EQ(Feed(5), 0);
    EXPECT_EQ(state_.Errors(), 8);
    EXPECT_TRUE(state_.Alarm());
    EXPECT_EQ(state_.Mode(), 4);

    g_passing = {4};
    g_tried.clear();
    EXPECT_EQ(Feed(7), 0);  // 8 -> 1
    EXPECT_TRUE(state_.Alarm());
    EXPECT_EQ(g_tried, std::vector<int>(7, 4));  // the current mode is tried first and is enough
    EXPECT_EQ(Feed(1), 1);  // 1 -> 0
    EXPECT_FALSE(state_.Alarm());
    EXPECT_EQ(Feed(2), 2);
    EXPECT_EQ(state_.Mode(), 4);
}

// Under the alarm another mode takes over only after passing several packets in a row: a
// wrong mode that passes the checksum once never switches the stream.
TEST_F(DecryptState, SwitchNeedsARunOfPackets)
{
    state_.SetMode(1);
    Feed(7);
    ASSERT_TRUE(state_.Alarm());

    g_passing = {2};  // a chance pass of mode 2, then failures again
    Feed(1);
    g_passing = {};
    Feed(1);
    g_passing = {2};
    Feed(CDecryptState::kSwitchRun - 1);
    EXPECT_EQ(state_.Mode(), 1);
    g_passing = {3};  // another mode breaks the run
    Feed(1);
    EXPECT_EQ(state_.Mode(), 1);

    g_passing = {4};
    g_tried.clear();
    Feed(CDecryptState::kSwitchRun);
    EXPECT_EQ(state_.Mode(), 4);
    EXPECT_EQ(g_tried, (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
    g_tried.clear();
    Feed(1);
    EXPECT_EQ(g_tried, (std::vector<int>{4}));  // from now on the new mode is tried first

    // Packets flow again from the one that brings the count back to 0.
    EXPECT_EQ(state_.Errors(), 6);
    EXPECT_EQ(Feed(20), 15);
}

TEST_F(DecryptState, ResetClearsEverything)
{
    state_.SetMode(3);
    Feed(8);
    state_.Reset();
    EXPECT_EQ(state_.Mode(), 0);
    EXPECT_EQ(state_.Errors(), 0);
    EXPECT_FALSE(state_.Alarm());
}

// End to end with the installed ciphers: a GOST stream announced as AES-256 is found, and
// damaged packets in between never move it.
TEST(DecryptStateReal, FindsTheStreamsModeAndKeepsIt)
{
    testutil::TempDir dir;
    SetMachineIdOverride("test-machine-1");
    ProfileInit((dir.path() + "/").c_str(), "decoder.xml", REG_NAME, false);
    CRYPTO_Init(nullptr);  // default pass phrase

    std::unique_ptr<CBlockCipher> sender(CRYPTO_CreateCipher(CRYPTO_GOST15, "HarborKitePlanet"));
    ASSERT_TRUE(sender);
    CDecryptState state;
    state.SetMode(CRYPTO_AES256);
    int delivered = 0;
    for (int i = 0; i < 60; ++i) {
        uint8_t plain[100], framed[120], out[120];
        for (int k = 0; k < 100; ++k)
            plain[k] = uint8_t(i + k);
        unsigned n = sender->Encrypt(framed, plain, 100);
        if (i >= 30 && i % 5 == 0)
            framed[n - 1] ^= 0x01;  // damaged trailer
        int got = state.Decrypt(out, framed, n);
        if (got > 0) {
            EXPECT_EQ(got, 100);
            EXPECT_EQ(memcmp(out, plain, 100), 0);
            ++delivered;
        }
        if (i >= 15) {
            EXPECT_EQ(state.Mode(), CRYPTO_GOST15) << i;
        }
    }
    EXPECT_GT(delivered, 30);
    ProfileClose();
    SetMachineIdOverride(nullptr);
}

}  // namespace
