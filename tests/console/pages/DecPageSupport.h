// What the decoder page tests share: a page opened against the decoder's profile of the test
// service, a preference file of the test's own, and settings given back after each test.
#pragma once
#include "PageFixture.h"
#include "PrefStore.h"
#include "support/TestUtil.h"

namespace pagetest {

// The user's preference file in a temporary folder while the object lives.
class OwnPrefFile {
public:
    OwnPrefFile() { ppref.loadxml(dir.file("pref.xml").c_str(), true); }
    testutil::TempDir dir;
};

// A setting set for one test and given back afterwards.
template <class T>
class Setting {
public:
    Setting(T& setting, T value) : setting_(setting), saved_(setting) { setting_ = value; }
    ~Setting() { setting_ = saved_; }

private:
    T& setting_;
    T saved_;
};

// What showing a page asks the decoder, in order.
inline const Strings kOutputFieldPolls = {
    "get::standby_video", "get::action::4036",  "get::latency",        "get::SDILink",        "get::videooutbits",
    "get::forcergb",      "get::HDR_HDMI",      "get::DolbyTunneling", "get::ForceNoMeta",    "get::DolbyUHDonly",
    "get::ForceColorSpace", "get::ForceRangeInput", "get::ForceTransFunc", "get::ForceMasterMin",
    "get::ForceMasterMax", "get::ForceResolution", "get::ForceFPS", "get::ForceLaced", "get::OutputScaling",
    "get::DisableDownmix", "get::DownmixForce", "get::DownmixType"};
inline const Strings kOutputLutPolls = {"get::LUT_3d1_file", "get::LUT_3d2_file", "get::LUT_1d1_file",
                                        "get::LUT_fc_file"};
inline const Strings kNetworkPolls = {"get::dec_net", "get::MulticastIP", "get::network::autojitter",
                                      "get::autojittertimeout", "get::jitter", "get::jitter2", "get::port",
                                      "get::IpMode", "get::IpLiveConn"};
inline const Strings kSystemPolls = {"get::INFO::VERSION", "get::INFO::BD", "get::INFO::IP", "get::Meta_KitName"};

template <class Page>
class DecPageTest : public PageTest<Page> {
protected:
    void OpenDecoder(const std::string& seed = std::string()) { this->Open(seed, 300, testsvc::Profile::Decoder); }
    // Waits for the page's tasks and then for what the service got to settle.
    Strings SentAfter(size_t mark)
    {
        EXPECT_TRUE(this->WaitIdle());
        Pump(50);
        return this->SentSince(mark);
    }
    OwnPrefFile pref;
};

}  // namespace pagetest
