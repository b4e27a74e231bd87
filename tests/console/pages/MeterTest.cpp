// The audio level meter's answers and drawing (pixels of its drawing at the status pages' size),
// the preview pane's unscaled picture, and the preview rate choice.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <string>
#include <vector>

#include "app/Settings.h"
#include "pages/PreviewPane.h"
#include "pages/PreviewRate.h"
#include "pages/SoundLevel.h"
#include "support/WxEnv.h"

namespace {

auto* const g_gui = ::testing::AddGlobalTestEnvironment(new testutil::WxGuiEnv);

constexpr int kW = 120, kH = 272;

class Meter : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "meter");
        meter = new SoundLevel(frame, wxID_ANY, wxDefaultPosition, wxSize(kW, kH));
        frame->SetClientSize(kW, kH);
    }
    void TearDown() override { frame->Destroy(); }
    // The meter drawn into a picture of its size.
    wxImage Draw()
    {
        wxBitmap bitmap(kW, kH, 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            meter->draw1(dc);
        }
        return bitmap.ConvertToImage();
    }
    static bool Green(const wxImage& im, int x, int y)
    {
        return im.GetRed(x, y) == 24 && im.GetGreen(x, y) == 255 && im.GetBlue(x, y) == 24;
    }
    static bool Grey(const wxImage& im, int x, int y)
    {
        return im.GetRed(x, y) == 122 && im.GetGreen(x, y) == 122 && im.GetBlue(x, y) == 122;
    }
    static bool Black(const wxImage& im, int x, int y)
    {
        return im.GetRed(x, y) == 0 && im.GetGreen(x, y) == 0 && im.GetBlue(x, y) == 0;
    }
    // Height of channel i's bar as drawn: its fill column from the bottom up.
    static int BarHeight(const wxImage& im, int i)
    {
        const int x = 7 * i + 9;
        int y = kH - 13;
        while (y >= 0 && (Green(im, x, y) || Grey(im, x, y)))
            --y;
        return kH - 12 - (y + 1);
    }

    wxFrame* frame = nullptr;
    SoundLevel* meter = nullptr;
};

TEST_F(Meter, AnswersSetCountAndLevels)
{
    EXPECT_EQ(meter->channels(), 4);  // before the first answer
    const struct {
        const char* answer;
        int count;
        std::vector<int> levels;
    } cases[] = {
        {"2:120:98", 2, {120, 98}},
        {"2:255:0", 2, {255, 0}},
        {"2:300:10", 2, {300, 10}},
        {"3:10:20", 3, {0, 0, 0}},            // a level missing: all 0
        {"0", 0, {}},
        {"abc", 0, {}},                        // no leading number
        {"2:5:6:7", 2, {5, 6}},                // more levels than announced
        {"1:4294967296", 1, {INT32_MAX}},      // a level beyond 32 bits is full scale
        {"2:1:x 2:7:8", 2, {7, 8}},            // the first place where the form holds
    };
    for (const auto& c : cases) {
        meter->getEncAudioStr(c.answer);
        EXPECT_EQ(meter->channels(), c.count) << c.answer;
        for (int i = 0; i < SoundLevel::kMaxChannels; ++i)
            EXPECT_EQ(meter->level(i), i < int(c.levels.size()) ? c.levels[size_t(i)] : 0) << c.answer << " " << i;
    }
    // A negative count changes nothing but the levels.
    meter->getEncAudioStr("2:9:9");
    meter->getEncAudioStr("-1:9");
    EXPECT_EQ(meter->channels(), 2);
    EXPECT_EQ(meter->level(0), 0);
}

TEST_F(Meter, ManyChannelsShowTheFirst32)
{
    std::string answer = "40";
    for (int i = 0; i < 40; ++i)
        answer += ":" + std::to_string(i);
    meter->getEncAudioStr(answer);
    EXPECT_EQ(meter->channels(), SoundLevel::kMaxChannels);
    EXPECT_EQ(meter->level(31), 31);
    // A huge announced count costs no more than reading the text.
    meter->getEncAudioStr("2000000000:1:2");
    EXPECT_EQ(meter->channels(), SoundLevel::kMaxChannels);
    EXPECT_EQ(meter->level(0), 0);
}

TEST_F(Meter, DrawsScaleAndBars)
{
    // Scale ticks: 11 of them, long at 0, 5 and 10.
    const wxImage empty = Draw();
    const int ticks[] = {3, 28, 54, 79, 105, 131, 156, 182, 207, 233, 259};
    for (int p = 0; p <= 10; ++p) {
        EXPECT_TRUE(Grey(empty, 1, ticks[p])) << p;
        EXPECT_TRUE(Grey(empty, 2, ticks[p])) << p;
        EXPECT_EQ(Grey(empty, 5, ticks[p]), p % 5 == 0) << p;
    }
    // Before the first answer: no bars.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(BarHeight(empty, i), 0) << i;

    const struct {
        const char* answer;
        std::vector<int> heights;  // (H - 16) * min(L, 255) / 255
    } cases[] = {
        {"2:255:0", {256, 0}},
        {"2:300:10", {256, 10}},
        {"3:10:20", {0, 0, 0}},
        {"4:128:64:1:254", {128, 64, 1, 254}},
    };
    for (const auto& c : cases) {
        meter->getEncAudioStr(c.answer);
        const wxImage im = Draw();
        for (size_t i = 0; i < c.heights.size(); ++i) {
            EXPECT_EQ(BarHeight(im, int(i)), c.heights[i]) << c.answer << " channel " << i;
            if (c.heights[i] > 2) {
                // Grey outline, green inside, growing up from H - 12.
                const int x = 7 * int(i) + 8;
                EXPECT_TRUE(Grey(im, x, kH - 13)) << c.answer;
                EXPECT_TRUE(Green(im, x + 1, kH - 14)) << c.answer;
                EXPECT_TRUE(Black(im, x + 1, kH - 12 - c.heights[i] - 2)) << c.answer;
            }
        }
    }
    // A full bar reaches y = 4, just under the top tick.
    meter->getEncAudioStr("1:255");
    const wxImage full = Draw();
    EXPECT_TRUE(Grey(full, 8, 4));
    EXPECT_TRUE(Black(full, 9, 2));
}

TEST(PreviewPane, ShowsItsPictureUnscaled)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "pane");
    auto* pane = new PreviewPane(frame, wxID_ANY, wxDefaultPosition, wxSize(480, 272));
    EXPECT_EQ(pane->picture().GetWidth(), PreviewPane::kPictureSize);
    EXPECT_EQ(pane->picture().GetHeight(), PreviewPane::kPictureSize);
    const wxImage clear = pane->picture().ConvertToImage();
    EXPECT_EQ(clear.GetRed(1023, 1023) + clear.GetGreen(0, 0) + clear.GetBlue(512, 512), 0);
    frame->Destroy();
}

TEST(PreviewRate, InitialChoiceAndIntervals)
{
    const std::vector<std::string>& enc = default_fps_labels(false);
    const std::vector<std::string>& dec = default_fps_labels(true);
    EXPECT_EQ(enc, (std::vector<std::string>{"30", "10", "5", "2", "1", "0.5", "0.1"}));
    EXPECT_EQ(dec, (std::vector<std::string>{"30", "10", "5", "1", "0.1"}));
    const struct {
        float fps;
        bool decoder;
        int selection;
        int interval;  // of the rate itself, not of the label chosen
    } cases[] = {
        {3, false, 3, 333},    // "2" is chosen, the preview asks every 333 ms
        {3, true, 3, 333},     // "1" in the decoder's list
        {30, false, 0, 33},
        {0, false, 7, 0},      // "Off"
        {0, true, 5, 0},
        {0.05f, false, 0, 19999},  // below every label: the first stays (1000 / 0.05f truncated)
        {-2, false, -1, 0},    // keeps the selection
        {1000, false, 0, 1},
    };
    for (const auto& c : cases) {
        const auto& labels = c.decoder ? dec : enc;
        EXPECT_EQ(preview_fps_selection(c.fps, labels), c.selection) << c.fps;
        EXPECT_EQ(preview_interval_ms(c.fps), c.interval) << c.fps;
    }
    EXPECT_EQ(preview_choice_interval(6, enc), 10000);  // "0.1"
    EXPECT_EQ(preview_choice_interval(7, enc), 0);      // "Off"
    EXPECT_EQ(preview_choice_interval(2, enc), 200);
    const std::vector<std::string> tiny = {"0.0001"};
    EXPECT_EQ(preview_choice_interval(0, tiny), 0);
    EXPECT_EQ(preview_fps_selection(1, tiny), 0);
}

TEST(PreviewRate, TheFirstPageFillsTheSharedList)
{
    PREVIEW_FPS_LABELS.clear();
    EXPECT_EQ(preview_fps_labels(true).size(), 5u);
    // Filled once for the process: a later page of the other mode keeps it.
    EXPECT_EQ(preview_fps_labels(false).size(), 5u);
    PREVIEW_FPS_LABELS = {"25", "12.5"};
    EXPECT_EQ(preview_fps_labels(false), (std::vector<std::string>{"25", "12.5"}));
    PREVIEW_FPS_LABELS.clear();
}

}  // namespace
