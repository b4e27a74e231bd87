// Command and answer lists, the page event's shared payload, the start-up ids, and the polling
// list a page builds from its fields.
#include <gtest/gtest.h>
#include <wx/utils.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "framework/ControlBinding.h"
#include "framework/EncCmdList.h"
#include "framework/FieldTable.h"
#include "framework/PageEvents.h"

namespace {

// Builds command lists by hand, from a static table and from a page's fields, and compares the
// items that come out: command, type code, value and flags. The page event tests clone events and
// count live payloads to show who owns the shared data and when it is freed. The id test guards
// numbering that other code relies on, with consecutive menu ids and no duplicates among ids or
// event types.
TEST(ConsoleCmdList, PositionsWrapBothWays)
{
    EncCmdList list;
    EXPECT_EQ(list[0].cmd, "");  // an empty list answers a blank item
    list.add("a", "x");
    list.add("b", 2);
    list.add("c", 3.5);
    const struct {
        int at;
        const char* cmd;
    } cases[] = {{0, "a"}, {2, "c"}, {-1, "c"}, {-3, "a"}, {3, "a"}, {-4, "c"}, {7, "b"}, {-8, "b"}};
    // Positions are taken modulo the size with a result that is never negative: with three
    // entries, -8 + 9 = 1 gives "b". The plain % of C++ would leave -8 % 3 at -2.
    for (const auto& c : cases)
        EXPECT_EQ(list[c.at].cmd, c.cmd) << c.at;
    // The accessors do not wrap.
    EXPECT_EQ(list.di(1), 2);
    EXPECT_EQ(list.ds(0), "x");
    EXPECT_EQ(list.cmd(2), "c");
    // Outside 0 to 2 the accessors answer 0 or an empty text, where the index operator would have
    // wrapped 3 to "a" and -1 to "c".
    EXPECT_EQ(list.di(3), 0);
    EXPECT_EQ(list.ds(-1), "");
    EXPECT_EQ(list.cmd(5), "");
}

TEST(ConsoleCmdList, StaticTableRowsAndTypes)
{
    const __cmd_type_a rows[] = {
        {"get::a", "s", 0, "N/A", 0.0},
        {"get::b", "i", -1, "", 0.0},
        {"get::c", "f", 0, "", 2.5},
        {"get::d", "x", 0, "", 0.0},
        {"get::e", "", 0, "", 0.0},
    };
    EncCmdList list;
    // The result is 5 although three items are stored: the types "x" and "" are none of s, i and
    // f, so those rows are left out.
    EXPECT_EQ(list.load_cmd_type_a(rows, 5), 5);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].type_code, 0);
    EXPECT_EQ(list[0].type, 's');
    EXPECT_EQ(list[0].sval, "N/A");
    EXPECT_EQ(list[1].type_code, 1);
    EXPECT_EQ(list[1].ival, -1);
    EXPECT_EQ(list[1].sval, "");
    EXPECT_EQ(list[2].type_code, 2);
    EXPECT_EQ(list[2].fval, 2.5);

    EncCmdItem item("x", 1);
    // An unknown code changes nothing: the item keeps the 'i' it got from its int value.
    item.setType(7);
    EXPECT_EQ(item.type, 'i');
    item.setType(0);
    EXPECT_EQ(item.type, 's');
    EXPECT_EQ(item.type_code, 0);
    // Both flags have to survive two copies, one into the answer list and one out of it.
    item.is_static = item.accept_empty = true;
    EncResultList answers;
    answers.add(item);
    const EncCmdItem copy = answers[0];
    EXPECT_TRUE(copy.is_static && copy.accept_empty);
    EXPECT_STREQ(copy.SCMD(), "x");
}

TEST(ConsolePageEvents, PayloadFreedOnceWithTheLastCopy)
{
    // Compared as a difference, so payloads alive before this test do not disturb the count.
    const int before = PageData::live();
    {
        // The event takes this buffer over, so the test must not free it. Its size of 7 is
        // "result" with the closing zero.
        char* buf = static_cast<char*>(malloc(16));
        strcpy(buf, "result");
        PageDataEvent event(1, wxEVT_GETPAGEDATA, buf, 7);
        std::unique_ptr<wxEvent> a(event.Clone()), b(event.Clone());
        auto* pa = static_cast<PageDataEvent*>(a.get());
        EXPECT_EQ(pa->getData(), buf);
        EXPECT_EQ(pa->getDataSize(), 7);
        EXPECT_EQ(pa->GetId(), 1);
        EXPECT_EQ(pa->GetEventType(), wxEVT_GETPAGEDATA);
        // A clone shares the payload but gets a serial of its own.
        EXPECT_NE(pa->serial(), event.serial());
        // Three events, one payload: the count rises by one, and falls back only after both clones
        // and then the original are gone.
        EXPECT_EQ(PageData::live(), before + 1);
    }
    EXPECT_EQ(PageData::live(), before);

    // A receiver that takes the object keeps it; the event no longer deletes it.
    auto* list = new EncResultList;
    // Declared outside the block, so the object taken outlives both events.
    std::unique_ptr<wxObject> taken;
    {
        PageDataEvent event(2, wxEVT_GETPAGEDATA, list);
        std::unique_ptr<wxEvent> copy(event.Clone());
        // Taking through the clone empties the payload that both events share, so the original
        // answers null too. Without that, the list would be deleted a second time.
        taken.reset(static_cast<PageDataEvent*>(copy.get())->getPageData()->takeWXO());
        EXPECT_EQ(event.getWXO(), nullptr);
    }
    EXPECT_EQ(taken.get(), list);
}

TEST(ConsolePageEvents, StartUpIdsAndTypes)
{
    // The session-candidate menu numbers its entries from the first id on.
    const int candidates[] = {ID_PM_ITEM_SESSID_CAND1, ID_PM_ITEM_SESSID_CAND2, ID_PM_ITEM_SESSID_CAND3,
                              ID_PM_ITEM_SESSID_CAND4, ID_PM_ITEM_SESSID_CAND5, ID_PM_ITEM_SESSID_CAND6,
                              ID_PM_ITEM_SESSID_CAND7};
    // kSessionCandidates must not exceed the seven ids listed above, since this loop and the set
    // below both run over the array by it.
    for (int i = 0; i < kSessionCandidates; ++i)
        EXPECT_EQ(candidates[i] - ID_PM_ITEM_SESSID_CAND1, i);
    // Ids handed out at run time must lie beyond the fixed block, or a new control could answer to
    // a menu entry's id.
    const int later = wxNewId();
    EXPECT_GT(later, ID_PM_ITEM_SESSID_CAND7);
    std::set<int> ids(candidates, candidates + kSessionCandidates);
    // insert reports false for a value already in the set, so a clash shows at the id that caused
    // it.
    for (int id : {statusTextComeID, statusTextClearID, taskCompletedID, msgTextComeID, customID_1, wxID_HELP_LEGAL})
        EXPECT_TRUE(ids.insert(id).second) << id;
    const std::set<wxEventType> types = {wxEVT_GETPAGEDATA, wxEVT_PREVIEW, wxEVT_CUST_STB, wxEVT_CUST_MSG_COME,
                                         wxEVT_MY_CUSTOM_COMMAND, wxEVT_CUSTPROCESS};
    EXPECT_EQ(types.size(), 6u);
}

TEST(ConsoleBinding, PollingListOfAFieldList)
{
    PFMan registry;
    const PFList fields = {&pf_meta_tit, &pf_dummy_str, &pf_keyframe, &pf_p2p_lifetime, &pf_standby_delay,
                           &pf_autojitter, &pf_lut_1d};
    EncCmdList list;
    _addGetCmdsFromPFList(list, nullptr);
    EXPECT_EQ(list.size(), 0);
    // Items are appended in field order, so want[i] below describes fields[i].
    _addGetCmdsFromPFList(list, &fields);
    ASSERT_EQ(list.size(), 7);
    const struct {
        const char* cmd;
        int type;
        const char* text;
        int value;
        bool isStatic, acceptEmpty;
    } want[] = {
        {"get::Meta_Slug", 0, "", 0, false, true},
        {"get::dummy", 0, "", 0, true, false},
        {"get::iframe", 1, "", 200, false, false},
        {"get::", 1, "", 10, true, false},  // a fixed number is not asked
        {"get::action::4036", 1, "", 1, false, false},
        {"get::network::autojitter", 1, "", 0, false, false},
        {"get::LUT_1d1_file", 0, "", 0, false, true},
    };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(list[i].cmd, want[i].cmd) << i;
        EXPECT_EQ(list[i].type_code, want[i].type) << i;
        EXPECT_EQ(list[i].sval, want[i].text) << i;
        EXPECT_EQ(list[i].ival, want[i].value) << i;
        EXPECT_EQ(list[i].is_static, want[i].isStatic) << i;
        EXPECT_EQ(list[i].accept_empty, want[i].acceptEmpty) << i;
    }
}

}  // namespace
