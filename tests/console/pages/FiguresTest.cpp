// The figures pages work out before anything is sent: the transport calculator's windows and the
// network page's rate with a unit.
#include <gtest/gtest.h>

#include <string>

#include "pages/NetworkPanel.h"
#include "pages/RlmxGuessDialog.h"

namespace {

TEST(TransportCalculator, Windows)
{
    const struct {
        int interfaces, packet, kbps, rtt;
        int64_t each, total;
    } cases[] = {
        {1, 1391, 4002, 150, 56, 56},
        {2, 1392, 4000, 150, 56, 112},
        {3, 1392, 20000, 300, 552, 1656},
        // The largest inputs: no overflow in the rate or the total.
        {1, 1, 1000000, 8000, 1024000000, 1024000000},
        {1000, 1, 1000000, 8000, 1024000000, 1024000000000},
        // A whole window is kept: 1024 kbps for 1000 ms is 131072 bytes, 128 packets of 1024.
        {1, 1024, 1024, 1000, 128, 128},
        {1, 1, 1, 1, 1, 1},  // 0.128 rounds up to one packet
    };
    for (const auto& c : cases) {
        const RlmxCwnd w = rlmx_guess_cwnd(c.interfaces, c.packet, c.kbps, c.rtt);
        EXPECT_EQ(w.each, c.each) << c.interfaces << " " << c.packet << " " << c.kbps << " " << c.rtt;
        EXPECT_EQ(w.total, c.total) << c.interfaces << " " << c.packet << " " << c.kbps << " " << c.rtt;
    }
}

TEST(NetworkRate, UnitsAreWrittenOut)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"4000k", "4096000"},
        {"4M", "4194304"},
        {"2T", "2"},
        {"4000", "4000"},
        {"1g", "1073741824"},
        {"3p", "3"},
        {"rate: 12K please", "12288"},  // found anywhere; the whole text is replaced
        {"v2 5m", "5242880"},           // a number without a unit before it is passed over
        {"4000 k", "4000 k"},           // the unit must follow at once
        {"k", "k"},
        {"", ""},
        {"99999999999999999999k", "99999999999999999999k"},  // beyond a long: left as typed
        {"9223372036854775807g", "9223372036854775807g"},    // the product would overflow
    };
    for (const auto& c : cases)
        EXPECT_EQ(_onRateUpdated(c.in), c.out) << c.in;
}

}  // namespace
