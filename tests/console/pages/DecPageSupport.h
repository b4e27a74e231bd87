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
