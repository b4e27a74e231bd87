// The decoder's log page: the last lines of a large log shown at the first pass, new lines by fetch
// type, and fetching switched off dropping the text of a pass.
#include <wx/tglbtn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DecPageSupport.h"
#include "Settings.h"
#include "pages/OrvelLogPanel.h"

namespace {

using namespace pagetest;

class LogPage : public DecPageTest<OrvelLogPanel> {
protected:
    void Append(const std::string& text)
    {
        FILE* f = fopen(logPath.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    std::string Box() { return page->logBox->GetValue().utf8_string(); }
    int Lines()
    {
        const std::string box = Box();
        return int(std::count(box.begin(), box.end(), '\n'));
    }
    // One pass of the page's watch, now.
    void Pass()
    {
        const int before = passes;
        page->watches()[0]->signal();
        ASSERT_TRUE(PumpUntil([&] { return passes > before; }, 20000));
    }

    std::string logPath = pref.dir.file("decoder.log");
    Setting<std::string> log{encoder_log, logPath};
    Setting<int> fetch{_ENCODER_LOG_FETCH_TYPE, 1};
    Setting<bool> gets{_ENCODER_LOG_USE_GETS, false};
};

TEST_F(LogPage, ALargeLogShowsItsLastLinesAndFetchTypeDecidesWhatFollows)
{
    // 50 MB of log lines, the last ones numbered.
    {
        std::string block;
        for (int i = 0; i < 1000; ++i)
            block += "2026-12-18 06:00:00 NET  receive stack: packet order kept, nothing to report here.....\n";
        FILE* f = fopen(logPath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (size_t written = 0; written < 50u * 1000 * 1000; written += block.size())
            fwrite(block.data(), 1, block.size(), f);
        fclose(f);
    }
    std::string last;
    for (int i = 1; i <= 1000; ++i)
        last += "line " + std::to_string(i) + "\n";
    Append(last);
    std::string shown = last;
    for (int type : {1, 0}) {
        _ENCODER_LOG_FETCH_TYPE = type;
        OpenDecoder();
        EXPECT_EQ(page->watches()[0]->interval(), OrvelLogPanel::kIntervalMs);
        Pass();
        EXPECT_TRUE(Box() == shown) << type << ": " << Box().size() << " bytes, " << Box().substr(0, 20);
        const std::string next = type == 1 ? "line 1001\n" : "line 1002\n";
        Append(next);
        Pass();
        // Type 1 shows the last 1000 lines each time, the others add the new ones.
        shown = type == 1 ? shown.substr(shown.find('\n') + 1) + next : shown + next;
        EXPECT_TRUE(Box() == shown) << type << ": " << Box().size() << " bytes, " << Box().substr(0, 20);
        Close();
    }
}

TEST_F(LogPage, FetchingOffDropsTheTextAndStopsTheWatch)
{
    Append("first\n");
    OpenDecoder();
    // Showing the page reads at once, not a period later: with the timer stopped right away the
    // pass still comes.
    page->startAllWatch();
    page->stopAllWatch();
    ASSERT_TRUE(PumpUntil([&] { return Box() == "first\n"; }));
    wxCommandEvent off(wxEVT_TOGGLEBUTTON, page->toggle->GetId());
    page->toggle->SetValue(false);
    off.SetInt(0);
    page->toggle->GetEventHandler()->ProcessEvent(off);
    EXPECT_FALSE(page->fetching);
    Append("second\n");
    Pass();  // a pass already on its way
    EXPECT_EQ(Box(), "first\n");
    wxCommandEvent on(wxEVT_TOGGLEBUTTON, page->toggle->GetId());
    page->toggle->SetValue(true);
    on.SetInt(1);
    page->toggle->GetEventHandler()->ProcessEvent(on);
    Pass();
    EXPECT_EQ(Box(), "first\nsecond\n");
}

// Passes that append go on for as long as the page is shown: the box keeps only the newest lines,
// whole and in order, however long the session.
TEST_F(LogPage, AppendedPassesKeepOnlyTheNewestLines)
{
    _ENCODER_LOG_FETCH_TYPE = 0;
    Append("first line\n");
    OpenDecoder();
    Pass();
    ASSERT_EQ(Box(), "first line\n");
    // Passes of about 90 KB (one pass reads at most 100 KB) until twice what the box keeps has come.
    int last = 0;
    std::string block;
    for (size_t added = 0; added < 2 * OrvelLogPanel::kKeptChars; added += block.size()) {
        block.clear();
        while (block.size() < 90000)
            block += "entry " + std::to_string(++last) + " ..............................................\n";
        Append(block);
        Pass();
    }
    const std::string box = Box();
    EXPECT_LE(box.size(), OrvelLogPanel::kKeptChars);
    EXPECT_GE(box.size(), OrvelLogPanel::kKeptChars / 2);
    ASSERT_GE(box.size(), block.size());
    EXPECT_EQ(box.compare(box.size() - block.size(), block.size(), block), 0) << "the newest pass is kept whole";
    ASSERT_EQ(box.rfind("entry ", 0), 0u) << "the cut falls at a line's start: " << box.substr(0, 40);
    const int first = atoi(box.c_str() + 6);
    EXPECT_EQ(Lines(), last - first + 1) << "the kept lines follow each other";
}

}  // namespace
