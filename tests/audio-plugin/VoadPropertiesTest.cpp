// The driver interface and the objects' properties, called in process as the audio server calls
// them: answer codes, writes and what they change, notifications and the host's storage.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "VoadTestUtil.h"

using voadtest::Field;
using voadtest::Get;
using voadtest::Set;
using voadtest::Voad;

namespace {

// Counts from the start of the program, because the plug-in and its host are shared by the tests.
// Compare with an earlier count unless no other test causes the notice. sel needs at least four
// characters.
size_t CountNotices(AudioObjectID object, const char* sel)
{
    // Packs the characters with the first in the highest byte: "lcsv" gives 0x6C637376. The casts
    // to uint8_t keep a character above 127 from spreading its sign into the other bytes.
    const UInt32 code = UInt32(uint8_t(sel[0])) << 24 | UInt32(uint8_t(sel[1])) << 16 | UInt32(uint8_t(sel[2])) << 8 |
                        uint8_t(sel[3]);
    size_t n = 0;
    for (const CHostInterface::Notice& x : Voad().host.Notices())
        n += x.object == object && x.selector == code;
    return n;
}

}  // namespace

TEST(VoadProperties, AnswerCodesOfTheInterface)
{
    // A spec is object/selector, then optional scope and element, #buffer size, ?qualifier and
    // =value. Selectors are exactly four characters, so the space in "pft " belongs to it. The
    // expected status keeps its JSON quotes because Field returns the raw text. For the list of 6
    // objects, 4 bytes each make 24, so 20 is too small, while 12 is enough in input scope.
    struct Case {
        bool set;
        const char* spec;
        const char* status;
    } cases[] = {
        {false, "10/clas", "\"!obj\""},             // no such object
        {false, "0/clas", "\"!obj\""},
        {false, "3/zzzz", "\"who?\""},              // the object has no such property
        {false, "5/nsrt", "\"who?\""},
        {false, "3/dflt/glob", "\"who?\""},         // input and output scope only
        {false, "3/dflt/inpt", "\"ok\""},
        {false, "3/lchn/glob/2", "\"ok\""},         // element names for elements 0 to 2 only
        {false, "3/lchn/glob/3", "\"who?\""},
        {false, "3/nsrt#4", "\"!siz\""},            // a buffer smaller than the value
        {false, "3/ownd#20", "\"!siz\""},           // a list is sized whole: 6 objects
        {false, "3/ownd/inpt#12", "\"ok\""},
        {false, "1/uidd", "\"nope\""},              // a translation needs its qualifier
        {false, "1/PCst", "\"nope\""},
        {true, "3/nsrt=44100", "\"nope\""},
        {true, "3/nsrt=48000", "\"ok\""},
        {true, "3/nsrt#4=48000", "\"!siz\""},
        {true, "3/lmak=x", "\"nope\""},             // not settable
        {true, "4/pft =44100/16", "\"nope\""},      // another rate
        {true, "4/pft =48000/2", "\"!dat\""},       // another layout
        {true, "7/sfmt=48000/16", "\"ok\""},
        {true, "2/bxon#2=1", "\"!siz\""},
        {true, "5/lcsv=nan", "\"nope\""},           // would make every sample undefined
        {true, "99/lcsv=1", "\"!obj\""},
    };
    for (const Case& c : cases) {
        std::string answer = c.set ? Set(c.spec) : Get(c.spec);
        EXPECT_EQ(Field(answer, "status"), c.status) << c.spec << ": " << answer;
    }
}

TEST(VoadProperties, NullPointersAndForeignReferencesAreRefused)
{
    AudioServerPlugInDriverRef d = Voad().driver;
    AudioObjectPropertyAddress a{kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, 0};
    UInt32 size = 0;
    Float64 rate = 0;
    // Each of these four calls has one null pointer among otherwise valid arguments, so the answer
    // can only come from the check of that pointer.
    EXPECT_EQ((*d)->GetPropertyData(d, 3, 0, &a, 0, nullptr, sizeof rate, &size, nullptr), kAudioHardwareIllegalOperationError);
    EXPECT_EQ((*d)->GetPropertyData(d, 3, 0, &a, 0, nullptr, sizeof rate, nullptr, &rate), kAudioHardwareIllegalOperationError);
    EXPECT_EQ((*d)->GetPropertyDataSize(d, 3, 0, nullptr, 0, nullptr, &size), kAudioHardwareIllegalOperationError);
    EXPECT_EQ((*d)->SetPropertyData(d, 3, 0, &a, 0, nullptr, sizeof rate, nullptr), kAudioHardwareIllegalOperationError);

    // This has the right type but is not the plug-in's own reference, and the interface pointer
    // behind it is null. It must be told apart by its address, since calling through it would
    // crash.
    AudioServerPlugInDriverInterface* other = nullptr;
    auto foreign = &other;
    // HasProperty has no status to return, so false is its only way to refuse; AddRef likewise
    // answers with a count of 0.
    EXPECT_FALSE((*d)->HasProperty(foreign, 3, 0, &a));
    EXPECT_EQ((*d)->GetPropertyData(foreign, 3, 0, &a, 0, nullptr, sizeof rate, &size, &rate), kAudioHardwareBadObjectError);
    EXPECT_EQ((*d)->StartIO(foreign, 3, 1), kAudioHardwareBadObjectError);
    EXPECT_EQ((*d)->StartIO(d, 4, 1), kAudioHardwareBadObjectError);  // device operations take the device only
    EXPECT_EQ((*d)->AddRef(foreign), 0u);
    EXPECT_EQ((*d)->CreateDevice(d, nullptr, nullptr, nullptr), kAudioHardwareUnsupportedOperationError);
    // The third argument carries the requested sample rate: 44100 is refused and 48000, the rate
    // the device runs at, is accepted.
    EXPECT_EQ((*d)->PerformDeviceConfigurationChange(d, 3, 44100, nullptr), kAudioHardwareBadObjectError);
    EXPECT_EQ((*d)->PerformDeviceConfigurationChange(d, 3, 48000, nullptr), kAudioHardwareNoError);
}

TEST(VoadProperties, FactoryAndReferenceCounting)
{
    EXPECT_EQ(VOAD_Create(nullptr, kAudioServerPlugInDriverInterfaceUUID), nullptr);  // not the plug-in type
    AudioServerPlugInDriverRef d = Voad().driver;
    // base already includes this reference. The successful QueryInterface makes it base + 1 and
    // the failed ones add nothing, so the two releases give base and then base - 1, the count from
    // before the test.
    ULONG base = (*d)->AddRef(d);
    LPVOID got = nullptr;
    EXPECT_EQ((*d)->QueryInterface(d, CFUUIDGetUUIDBytes(IUnknownUUID), &got), S_OK);
    EXPECT_EQ(got, d);
    EXPECT_EQ((*d)->QueryInterface(d, CFUUIDBytes{{1, 2, 3}}, &got), E_NOINTERFACE);
    EXPECT_EQ((*d)->QueryInterface(d, CFUUIDGetUUIDBytes(IUnknownUUID), nullptr), kAudioHardwareIllegalOperationError);
    EXPECT_EQ((*d)->Release(d), base);
    EXPECT_EQ((*d)->Release(d), base - 1);
}

TEST(VoadProperties, TranslationsAndTheCustomProperty)
{
    EXPECT_EQ(Field(Get("1/uidd?VoltaneAudioDevice_UID"), "value"), "3");
    // The box exists but is not a device, so the device translation answers object 0 with no
    // error; the next line finds it as a box.
    EXPECT_EQ(Field(Get("1/uidd?VoltaneAudioBox_UID"), "value"), "0");
    EXPECT_EQ(Field(Get("1/uidb?VoltaneAudioBox_UID"), "value"), "2");
    EXPECT_EQ(Field(Get("1/uidb?"), "value"), "0");
    EXPECT_EQ(Field(Get("1/PCst?anything"), "value"), "\"VOAD PlugIn Custom Property\"");
    // The write is accepted but its value is discarded, as the read after it shows.
    EXPECT_EQ(Field(Set("1/PCst?key=ignored"), "status"), "\"ok\"");
    EXPECT_EQ(Field(Get("1/PCst?anything"), "value"), "\"VOAD PlugIn Custom Property\"");  // nothing stored
}

TEST(VoadProperties, VolumeInDecibelsAndScalarStayOneValue)
{
    // These are the values the plug-in starts with, so they hold only if no earlier test in this
    // program has left a volume changed.
    EXPECT_EQ(Field(Get("5/lcsv"), "value"), "0");  // input starts silent, output at full level
    EXPECT_EQ(Field(Get("5/lcdv"), "value"), "-64");
    EXPECT_EQ(Field(Get("8/lcsv"), "value"), "1");
    EXPECT_EQ(Field(Get("8/lcdv"), "value"), "0");

    size_t before = CountNotices(5, "lcsv");
    ASSERT_EQ(Field(Set("5/lcdv=-6"), "status"), "\"ok\"");
    // The scalar is the square root of the position in the 64 dB range: -6 dB is 58 of 64 steps up
    // from -64, which gives about 0.952. Backwards, 0.5 squared is 0.25, or 16 dB above -64, hence
    // -48.
    EXPECT_NEAR(std::stod(Field(Get("5/lcsv"), "value")), std::sqrt(58.0 / 64.0), 1e-6);
    EXPECT_NEAR(std::stod(Field(Get("5/lcdv"), "value")), -6.0, 1e-4);
    EXPECT_EQ(CountNotices(5, "lcsv"), before + 1);
    // The two selectors show one stored value, so a change through either must announce both, and
    // their totals stay equal.
    EXPECT_EQ(CountNotices(5, "lcdv"), CountNotices(5, "lcsv"));
    Set("5/lcdv=-6");
    EXPECT_EQ(CountNotices(5, "lcsv"), before + 1) << "an unchanged value notifies nothing";

    struct Case {
        const char* set;
        double scalar;
    } clamps[] = {{"5/lcsv=2", 1.0}, {"5/lcsv=-1", 0.0}, {"5/lcdv=12", 1.0}, {"5/lcdv=-100", 0.0}, {"5/lcdv=-16", std::sqrt(0.75)}};
    // Out-of-range writes succeed and take the nearest limit. The last case is in range: -16 dB is
    // 48/64, so the scalar is the root of 0.75.
    for (const Case& c : clamps) {
        ASSERT_EQ(Field(Set(c.set), "status"), "\"ok\"") << c.set;
        EXPECT_NEAR(std::stod(Field(Get("5/lcsv"), "value")), c.scalar, 1e-6) << c.set;
    }
    EXPECT_NEAR(std::stod(Field(Get("5/lcsd?0.5"), "value")), -48.0, 1e-5);
    EXPECT_NEAR(std::stod(Field(Get("5/lcds?-6"), "value")), std::sqrt(58.0 / 64.0), 1e-6);
    EXPECT_EQ(Field(Get("5/lcsd?3"), "value"), "0");    // clamped to 0..1 first
    EXPECT_EQ(Field(Get("5/lcds?-90"), "value"), "0");  // clamped to -64..0 first
    // Back to the silent start value for the tests that share this plug-in.
    Set("5/lcsv=0");
}

TEST(VoadProperties, FlagsNotifyOnlyWhenTheyChange)
{
    struct Case {
        AudioObjectID object;
        const char* sel;
    } flags[] = {{4, "sact"}, {7, "sact"}, {6, "bcvl"}, {9, "bcvl"}};
    for (const Case& c : flags) {
        std::string base = std::to_string(c.object) + "/" + c.sel;
        std::string start = Field(Get(base), "value");
        // The new value is derived from the current one, so the test works whichever way the flag
        // stands.
        std::string other = start == "0" ? "1" : "0";
        // Counted afresh for each flag, because the restoring write at the end of the loop changes
        // the flag as well and may add a notice.
        size_t n = CountNotices(c.object, c.sel);
        Set(base + "=" + start);
        EXPECT_EQ(CountNotices(c.object, c.sel), n) << base;
        Set(base + "=" + other);
        EXPECT_EQ(Field(Get(base), "value"), other) << base;
        EXPECT_EQ(CountNotices(c.object, c.sel), n + 1) << base;
        Set(base + "=" + start);
    }
}

TEST(VoadProperties, ReleasingTheBoxHidesTheDeviceAndIsStored)
{
    ASSERT_EQ(Field(Get("1/dev#"), "value"), "[3]");
    ASSERT_EQ(Field(Set("2/bxon=0"), "status"), "\"ok\"");
    EXPECT_EQ(Field(Get("1/dev#"), "value"), "[]");
    EXPECT_EQ(Field(Get("2/bdv#"), "value"), "[]");
    EXPECT_EQ(Field(Get("1/ownd"), "value"), "[2]");
    CFPropertyListRef stored = Voad().host.Storage().Copy(CFSTR("box acquired"));
    // Core Foundation has a single object for each boolean, so comparing pointers is enough.
    EXPECT_EQ(stored, kCFBooleanFalse);
    // An exact count of 1 since the program started: no other test may change the box's acquired
    // state before this one.
    EXPECT_EQ(CountNotices(2, "bxon"), 1u);
    EXPECT_EQ(CountNotices(2, "bdv#"), 1u);
    // The plug-in's list changes are told from the system's queue.
    EXPECT_TRUE(testutil::Eventually([] { return CountNotices(1, "dev#") == 1; }, 5000));

    // Also gives the device back to the tests that follow; they would not find it in the lists
    // while the box is released.
    ASSERT_EQ(Field(Set("2/bxon=7"), "status"), "\"ok\"");  // non-zero is true
    EXPECT_EQ(Field(Get("1/ownd"), "value"), "[2,3]");
    EXPECT_EQ(Voad().host.Storage().Copy(CFSTR("box acquired")), kCFBooleanTrue);
}

TEST(VoadProperties, BoxNameIsKeptInMemory)
{
    EXPECT_EQ(Field(Get("2/lnam"), "value"), "\"VOAD Box\"");
    // The new name stays for the rest of the program, so the default checked above is only seen
    // before this write.
    ASSERT_EQ(Field(Set("2/lnam=Studio B"), "status"), "\"ok\"");
    EXPECT_EQ(Field(Get("2/lnam"), "value"), "\"Studio B\"");
    EXPECT_EQ(CountNotices(2, "lnam"), 1u);
    // The host's storage holds nothing under this key, unlike the acquired state, which is written
    // there.
    EXPECT_EQ(Voad().host.Storage().Copy(CFSTR("box name")), nullptr);
}

TEST(VoadProperties, IdentifyNotifiesTwoSecondsLater)
{
    // Taken before the write, so the measured time cannot be shorter than the real delay. The
    // bound below is 1990 ms to leave 10 ms for timer rounding.
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Field(Set("2/iden=1"), "status"), "\"ok\"");
    // The written 1 is not kept: the property reads 0 at once, before the delayed notice arrives.
    EXPECT_EQ(Field(Get("2/iden"), "value"), "0");
    EXPECT_EQ(CountNotices(2, "iden"), 0u);
    ASSERT_TRUE(testutil::Eventually([] { return CountNotices(2, "iden") == 1; }, 10000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1990));
}

TEST(VoadProperties, IconNeedsTheBundle)
{
    // This test program is not inside the plug-in's bundle: the icon cannot be found.
    EXPECT_EQ(Field(Get("3/icon"), "status"), "\"what\"");
}
