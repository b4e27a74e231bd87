// The capture catalogue: the service's capture lists read item by item, the tree and current
// choice a fetch builds, the requests it makes, and the item forms checked against the widget
// library's regular expressions written as the forms are defined.
#include <gtest/gtest.h>
#include <wx/regex.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/framework/WatchSupport.h"
#include "pages/CaptureCatalogue.h"
#include "support/WxEnv.h"

namespace {

using Strings = std::vector<std::string>;

// GoogleTest takes ownership of the environment and sets it up before the first test runs, so
// nothing here deletes it.
auto* const g_wx = ::testing::AddGlobalTestEnvironment(new testutil::WxBaseEnv);

// A service as a table of replies; every request is recorded, unknown ones get no answer.
struct FakeService {
    // Keyed by the whole command with its arguments, so the lists of two drivers are separate
    // entries.
    std::map<std::string, std::string> replies;
    Strings asked;

    // The returned function holds a pointer to this object, which must therefore outlive every use
    // of it. The request is recorded before the lookup, so commands without a reply count too, and
    // the integer argument is ignored.
    CaptureAsk ask()
    {
        return [this](const std::string& cmd, int) {
            asked.push_back(cmd);
            const auto it = replies.find(cmd);
            return it == replies.end() ? std::string() : it->second;
        };
    }
};

// Neither group may contain an opening bracket, but the second may contain closing ones and takes
// as many as it can: "a[b]c]d" gives "a" and "b]c". In "a[b[c]" no match can start at the "a", so
// the search moves on and finds "b" and "c".
const char kBracket[] = "([^[]*)\\[([^[]*)\\]";
// The digits are required and the name cannot contain an opening parenthesis. "x(1)(2)" gives "x"
// and 1, while "Mid (HD) (7)" first matches after the parenthesis that HD fails on, giving "HD) "
// and 7.
const char kNumber[] = "([^(]*)\\((-?\\d+)\\)";

struct Found {
    bool ok = false;
    std::string a, b;
    // Two failures are equal whatever the texts hold. This matters because Number fills b with "0"
    // even when nothing is found, while ByRegex leaves it empty.
    bool operator==(const Found& o) const { return ok == o.ok && (!ok || (a == o.a && b == o.b)); }
};

std::ostream& operator<<(std::ostream& os, const Found& f)
{
    return os << (f.ok ? "[" + f.a + "|" + f.b + "]" : std::string("none"));
}

// The pattern is not anchored, so the leftmost match anywhere in the item counts. The text is
// converted from UTF-8 and the groups back to it, so that accented labels compare byte for byte
// with what the catalogue's own search returns.
Found ByRegex(const char* pattern, const std::string& item)
{
    wxRegEx re(pattern, wxRE_ADVANCED);
    EXPECT_TRUE(re.IsValid());
    Found f;
    const wxString text = wxString::FromUTF8(item);
    if (!re.Matches(text))
        return f;
    f.ok = true;
    f.a = re.GetMatch(text, 1).utf8_string();
    f.b = re.GetMatch(text, 2).utf8_string();
    return f;
}

Found Bracket(const std::string& item)
{
    Found f;
    f.ok = FindBracketForm(item, f.a, f.b);
    return f;
}

// The number is turned back into text to compare with the digits the expression matched. That
// works only for numbers written in their shortest form: "(007)" would give "7" here and "007"
// there, so such items are tested by value in NegativeAndHugeInputNumbers.
Found Number(const std::string& item)
{
    Found f;
    int n = 0;
    f.ok = FindNumberForm(item, f.a, n);
    f.b = std::to_string(n);
    return f;
}

TEST(CaptureCatalogue, WorkedExample)
{
    FakeService svc;
    svc.replies = {{"get::CaptureDriverList", "drv1[Driver 1]"},
                   {"get::CaptureDeviceList::drv1", "0[Card]"},
                   {"get::CaptureInputList::drv1::0", "In1(1):In2(2)"},
                   {"get::CaptureDriver", "drv1"},
                   {"get::CaptureDevice", "0"},
                   {"get::CaptureInputName", "In2(2)"}};
    const auto cat = BuildCatalogue(svc.ask(), "");
    // The lists are asked from the top down, each driver's devices and then each device's inputs,
    // and the three current values come last.
    EXPECT_EQ(svc.asked, (Strings{"get::CaptureDriverList", "get::CaptureDeviceList::drv1",
                                  "get::CaptureInputList::drv1::0", "get::CaptureDriver", "get::CaptureDevice",
                                  "get::CaptureInputName"}));
    EXPECT_EQ(cat->getDriverLabels(), Strings{"Driver 1"});
    EXPECT_EQ(cat->getDeviceLabels2("drv1"), Strings{"Card [0]"});
    EXPECT_EQ(cat->getInputLabels("drv1", "0"), (Strings{"In1", "In2"}));
    ASSERT_NE(cat->inputAt(0, 0, 1), nullptr);
    EXPECT_EQ(cat->inputAt(0, 0, 1)->number, 2);
    EXPECT_EQ(cat->drivers[0][0][1].id, "In2");
    // The current input is answered as "In2(2)" and kept as the bare name, which is what the
    // listed inputs are matched against. It is the second of them, hence index 1.
    EXPECT_EQ(cat->input, "In2");
    EXPECT_EQ((Strings{std::to_string(cat->driverIdx), std::to_string(cat->deviceIdx), std::to_string(cat->inputIdx)}),
              (Strings{"0", "0", "1"}));
}

TEST(CaptureCatalogue, OddListsAndCurrentValues)
{
    // An index of -1 means that the current value was not found in its list. The requests add up
    // as one for the drivers, one per driver, one per device and three for the current values: one
    // driver with two devices makes 1 + 1 + 2 + 3 = 7, even when both devices have the same id.
    const struct {
        const char* name;
        std::map<std::string, std::string> replies;
        std::string previousInput;
        Strings drivers, devices, inputs;  // labels; devices and inputs of the current driver/device
        int driverIdx, deviceIdx, inputIdx;
        size_t requests;
    } cases[] = {
        {"no answer at all", {}, "", {}, {}, {}, -1, -1, -1, 4},
        {"'unknown' is no item", {{"get::CaptureDriverList", "unknown"}}, "", {}, {}, {}, -1, -1, -1, 4},
        {"item without brackets skipped, colon joins two",
         {{"get::CaptureDriverList", "plain:a[A]:b[B]\n"}, {"get::CaptureDriver", "b"}},
         "", {"A", "B"}, {}, {}, 1, -1, -1, 1 + 2 + 3},
        {"empty item between devices, negative and empty numbers",
         {{"get::CaptureDriverList", "d[D]"},
          {"get::CaptureDeviceList::d", "0[X]::1[Y]"},
          {"get::CaptureInputList::d::1", "Neg(-3):Empty():Mid (HD) (7)"},
          {"get::CaptureDriver", "d"},
          {"get::CaptureDevice", "1"},
          {"get::CaptureInputName", "Neg(-3)"}},
         "", {"D"}, {"X [0]", "Y [1]"}, {"Neg", "HD) "}, 0, 1, 0, 1 + 1 + 2 + 3},
        {"current driver not listed",
         {{"get::CaptureDriverList", "d[D]"}, {"get::CaptureDriver", "gone"}, {"get::CaptureDevice", "0"}},
         "", {"D"}, {}, {}, -1, -1, -1, 1 + 1 + 3},
        {"two devices with one id: the first",
         {{"get::CaptureDriverList", "d[D]"},
          {"get::CaptureDeviceList::d", "0[First]:0[Second]"},
          {"get::CaptureDriver", "d"},
          {"get::CaptureDevice", "0"}},
         "", {"D"}, {"First [0]", "Second [0]"}, {}, 0, 0, -1, 1 + 1 + 2 + 3},
        {"input reply without a number keeps the one before",
         {{"get::CaptureDriverList", "d[D]"},
          {"get::CaptureDeviceList::d", "0[X]"},
          {"get::CaptureInputList::d::0", "A(1):B(2)"},
          {"get::CaptureDriver", "d"},
          {"get::CaptureDevice", "0"},
          {"get::CaptureInputName", "B"}},
         "B", {"D"}, {"X [0]"}, {"A", "B"}, 0, 0, 1, 1 + 1 + 1 + 3},
        {"labels with colons cannot be told from separators",
         {{"get::CaptureDriverList", "v[Cam: 1]"}, {"get::CaptureDriver", "v"}},
         "", {}, {}, {}, -1, -1, -1, 4},
    };
    for (const auto& c : cases) {
        FakeService svc;
        svc.replies = c.replies;
        const auto cat = BuildCatalogue(svc.ask(), c.previousInput);
        EXPECT_EQ(cat->getDriverLabels(), c.drivers) << c.name;
        // Looked up by the current ids and not by index, so a current driver that is not listed
        // must give empty labels.
        EXPECT_EQ(cat->getDeviceLabels2(cat->driver), c.devices) << c.name;
        EXPECT_EQ(cat->getInputLabels(cat->driver, cat->device), c.inputs) << c.name;
        EXPECT_EQ(cat->driverIdx, c.driverIdx) << c.name;
        EXPECT_EQ(cat->deviceIdx, c.deviceIdx) << c.name;
        EXPECT_EQ(cat->inputIdx, c.inputIdx) << c.name;
        EXPECT_EQ(svc.asked.size(), c.requests) << c.name;
    }
}

TEST(CaptureCatalogue, NegativeAndHugeInputNumbers)
{
    const struct {
        const char* item;
        bool ok;
        int number;
    } cases[] = {{"In(-12)", true, -12}, {"In(007)", true, 7}, {"In(99999999999999)", true, 2147483647},
                 {"In(-99999999999999)", true, -2147483647 - 1}, {"In()", false, 0}, {"In(-)", false, 0},
                 {"In(1", false, 0}};
    for (const auto& c : cases) {
        std::string name;
        int n = 0;
        EXPECT_EQ(FindNumberForm(c.item, name, n), c.ok) << c.item;
        // The number is compared only for items that match; for the others the table's 0 is just a
        // filler. Values too large for an int are expected at its limits.
        if (c.ok) {
            EXPECT_EQ(n, c.number) << c.item;
        }
    }
}

// The forms are searched as the widget library's advanced expressions would search them.
TEST(CaptureCatalogue, FormsAgreeWithTheRegularExpressions)
{
    const char* const brackets[] = {
        "drv1[Driver 1]", "[x]", "a[b]c]d", "a[b[c]", "a]b[c]", "x[y", "[[]]", "id[lab]el]", "a[]", "[]",
        "  sp [ spaced ] \r\n", "a(1)b[c]", "Caméra[Ünïcode ✓]", "[[[", "]]]", "a[b]]c[d]", "x[y]z[w]", "",
        "nothing", "a[\tb\n]",
    };
    for (const char* item : brackets)
        EXPECT_EQ(Bracket(item), ByRegex(kBracket, item)) << item;
    const char* const numbers[] = {
        "In1(1)", "In(-3)", "In()", "In(1", "x(1)(2)", "a(b(3)", "(5)", "In 1 (HDMI)(4)", "a(-)", "a(--1)",
        "a(1a)", "a((2))", "SDI 3G(0) trailing", "((((", "))))", "", "Ünï(12)", "a(- 1)", "a(+1)", "x)(1)",
    };
    for (const char* item : numbers)
        EXPECT_EQ(Number(item), ByRegex(kNumber, item)) << item;

    // Random items over the characters that matter.
    std::mt19937 rng(20261218);
    // The only digits are 1 and 9, so no number starts with a zero and its text can equal the
    // matched digits. Lengths run from 0 to 13. The fixed seed and the plain remainders give the
    // same items on every run.
    const std::string alphabet = "ab[]()-19 ";
    for (int i = 0; i < 3000; ++i) {
        std::string item(rng() % 14, ' ');
        for (char& ch : item)
            ch = alphabet[rng() % alphabet.size()];
        // Stops at the first disagreement and prints the item in quotes, since it may begin or end
        // with spaces.
        ASSERT_EQ(Bracket(item), ByRegex(kBracket, item)) << '"' << item << '"';
        ASSERT_EQ(Number(item), ByRegex(kNumber, item)) << '"' << item << '"';
    }
}

// Against the test service: one connection per list, and a list longer than the reply buffer
// gives the items before the cut.
TEST(CaptureCatalogue, FetchFromTheService)
{
    // Each name carries its position, from In10000(0) to In29999(19999), so the last name kept
    // tells how many items were read.
    std::string inputs;
    for (int i = 0; i < 20000; ++i)
        inputs += "In" + std::to_string(10000 + i) + "(" + std::to_string(i) + "):";
    // Without this the list might fit the reply buffer, and the checks on the cut below would no
    // longer test one.
    ASSERT_GT(inputs.size(), size_t(PVMan::kListReplySize));
    testsvc::Options o;
    o.seed = "CaptureDriverList=big[Big]:drv1[Driver 1]\nCaptureDeviceList::big=0[Huge]\nCaptureInputList::big::0=" +
             inputs + "\nCaptureDriver=drv1\nCaptureDevice=1\nCaptureInputName=SDI(0)\n";
    testutil::ServiceAsConsole service(o);
    ASSERT_TRUE(service.ok);
    PVMan catalogue;
    catalogue.fetch();
    // Everything below the driver "big" is asked before anything of "drv1", and the cut in its
    // input list must not disturb the requests that follow.
    const Strings want = {"get::CaptureDriverList",        "get::CaptureDeviceList::big",
                          "get::CaptureInputList::big::0", "get::CaptureDeviceList::drv1",
                          "get::CaptureInputList::drv1::0", "get::CaptureInputList::drv1::1",
                          "get::CaptureDriver",            "get::CaptureDevice",
                          "get::CaptureInputName"};
    EXPECT_EQ(service.Commands(), want);
    const auto cat = catalogue.snapshot();
    EXPECT_EQ(cat->getDeviceLabels2("drv1"), (Strings{"Card [0]", "Card 2 [1]"}));
    // The current driver is the second listed, the current device "1" the second of its devices,
    // and SDI the first input.
    EXPECT_EQ((std::vector<int>{cat->driverIdx, cat->deviceIdx, cat->inputIdx}), (std::vector<int>{1, 1, 0}));
    // Every item that ends before the cut, and not the one cut through.
    const std::string kept = inputs.substr(0, size_t(PVMan::kListReplySize) - 1);
    // Every item ends in a colon, so the colons in the kept text count the whole items. With three
    // of them the last name would be In10002, which is 10000 + 3 - 1.
    const size_t complete = size_t(std::count(kept.begin(), kept.end(), ':'));
    const Strings big = cat->getInputLabels("big", "0");
    EXPECT_EQ(big.size(), complete);
    EXPECT_EQ(big.back(), "In" + std::to_string(10000 + int(complete) - 1));

    // A snapshot taken before a fetch stays as it was.
    service.svc.Stop();
    // With the service stopped the fetch gets no answers and puts an empty catalogue in place. The
    // one held in cat must still list its two drivers, so a fetch may not alter a catalogue it has
    // already handed out.
    catalogue.fetch();
    EXPECT_EQ(cat->drivers.size(), 2u);
    EXPECT_TRUE(catalogue.snapshot()->drivers.empty());
    EXPECT_EQ(catalogue.snapshot()->input, "SDI");  // no answer: the input before is kept
}

}  // namespace
