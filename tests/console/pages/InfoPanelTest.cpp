// The encoder status page on the X display against the test service: the status rows and the
// start/stop button, the decoder address marks, the preview picture advancing on the screen in
// both formats, the rate choice, the meter following the service's levels and the statistics grid.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/grid.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "PageSupport.h"
#include "app/LiveServers.h"
#include "app/MarkColours.h"
#include "app/Settings.h"
#include "console/framework/WatchSupport.h"
#include "framework/RlmxWatch.h"
#include "pages/InfoPanel.h"
#include "pages/PreviewPane.h"
#include "pages/SoundLevel.h"
#include "support/WxEnv.h"
#include "tools/testservice/TestPicture.h"

namespace {

using testutil::Pump;
using testutil::PumpUntil;

// The initialiser registers the environment before main can run the tests. GoogleTest then owns
// the object, so nothing here deletes it through the pointer.
auto* const g_gui = ::testing::AddGlobalTestEnvironment(new testutil::WxGuiEnv);

// Every status answer non-empty, so that a pass goes through.
const char kSeed[] = "INFO::QUALITY=12-34\nINFO::D0=10.1.1.9\nINFO::N0=10.1.1.2\nINFO::D1=-\nINFO::N1=-\nINFO::SHUFFLE=3\n"
                     "INFO::BYTES=1.2MB\nINFO::PACKETS=977\nMeta_Network1=none\nUseMPUDP=2\n";

// A null window gives "?", so a missing row shows up as a failed comparison instead of a crash.
std::string Text(wxWindow* w)
{
    return w ? w->GetLabel().utf8_string() : "?";
}

// Tests call Open themselves rather than finding the page ready, because settings such as
// PREVIEW_FPS and SHOW_RLMX_STAT_LIST have to be in place before the page is built. The settings
// are process-wide, so SetUp puts known values in and TearDown takes the test's own out again.
class InfoPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The console registers every image format at start.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
            wxInitAllImageHandlers();
        // With mode 1 and a running service, setPreviewMsg() without a text draws nothing;
        // MessagesClearThePicture changes both values to see the other outcomes.
        app_mode = 1;
        WS_STATUS = 1;
        PREVIEW_FPS_LABELS.clear();
        PREVIEW_FPS = -1;
        isBMP = false;
        lsMan.loadDefault();
    }
    // A failed ASSERT returns only from Open, not from the test that called it. Callers therefore
    // wrap the call in ASSERT_NO_FATAL_FAILURE; otherwise they would go on with a null page.
    void Open(const std::string& seed = kSeed, int channels = 2)
    {
        testsvc::Options o;
        o.seed = seed;
        // Assigning the new object alone would construct it before destroying the old one, and the
        // old one would then put its saved port back over the new service's port.
        service.reset();  // gives the port setting back first
        o.channels = channels;
        service = std::make_unique<testutil::ServiceAsConsole>(o);
        ASSERT_TRUE(service->ok);
        frame = new wxFrame(nullptr, wxID_ANY, "info", wxDefaultPosition, wxSize(760, 700));
        page = new InfoPanel(frame, true);
        frame->Show();
        Pump(100);
    }
    void TearDown() override
    {
        // The page goes while the service still exists: the service is a member of the fixture and
        // is destroyed only after TearDown. InitialRateSetsTheChoiceAndTheFirstInterval has
        // already closed its last page when this runs, so closing has to work a second time.
        testutil::ClosePage(page, frame);
        SHOW_RLMX_STAT_LIST = false;
        PREVIEW_FPS_LABELS.clear();
        PREVIEW_FPS = -1;
        isBMP = false;
    }
    // The frame number on the screen's picture, or 0 when none is legible.
    uint32_t FrameOnScreen()
    {
        // Reads the pixels from the display rather than the page's bitmap, so a picture that
        // arrived but was never painted does not count.
        const testutil::Grab g = testutil::GrabScreen(page->previewPane());
        uint32_t frame = 0;
        if (g.width < testsvc::kPictureWidth || g.height < testsvc::kPictureHeight)
            return 0;
        // The row stride is width * 3, three bytes a pixel without padding. Zero doubles as "not
        // legible", so callers wait for a number other than zero.
        return testsvc::ReadFrameNumber(g.rgb.data(), g.width * 3, frame) ? frame : 0;
    }

    std::unique_ptr<testutil::ServiceAsConsole> service;
    wxFrame* frame = nullptr;
    InfoPanel* page = nullptr;
};

TEST_F(InfoPage, RowsShowTheServicesStatusAndTheButtonStartsTheStream)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const auto& v = page->videoRows();
    const auto& n = page->networkRows();
    // Before the first pass.
    EXPECT_EQ(Text(v[0].st), "---");
    EXPECT_EQ(Text(v[1].st), "test");
    EXPECT_EQ(Text(page->actionButton()), "Start Stream");
    page->startAllWatch();  // the status watch runs at once when shown
    // Only the first row is waited for. The others are checked straight afterwards, so a single
    // pass has to fill them all.
    ASSERT_TRUE(PumpUntil([&] { return Text(v[0].st) == "1920x1080p50"; }));
    EXPECT_EQ(Text(v[1].st), "UNICAST");
    EXPECT_EQ(Text(v[2].st), " - ");
    EXPECT_EQ(Text(v[3].st), "12000");
    // The seed's "12-34" is shown with a slash in place of the dash.
    EXPECT_EQ(Text(v[4].st), "12/34");
    // Own address first, then the decoder's: these are the seed's N0 and D0. The "-" given for N1
    // and D1 does not appear in either row.
    EXPECT_EQ(Text(n[0].st), "10.1.1.2");
    EXPECT_EQ(Text(n[1].st), "10.1.1.9");
    EXPECT_EQ(Text(n[2].st), "1400");
    EXPECT_EQ(Text(n[3].st), "3");
    EXPECT_EQ(Text(n[4].st), "40ms");
    EXPECT_EQ(Text(n[5].st), "1.2MB");
    EXPECT_EQ(Text(n[6].st), "977");
    EXPECT_EQ(Text(n[7].st), "UDP");  // UseMPUDP 2 is not RLMX

    // ProcessEvent runs the handler before it returns. The same event object serves for both
    // presses; what a press does depends on the stream's state, so the first sends "start" and the
    // second "stop", each exactly once.
    wxCommandEvent click(wxEVT_BUTTON, page->actionButton()->GetId());
    click.SetEventObject(page->actionButton());
    page->actionButton()->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(PumpUntil([&] { return Text(v[2].st) == "Streaming"; }));
    EXPECT_EQ(Text(page->actionButton()), "Stop Stream");
    EXPECT_EQ(testutil::Count(service->Commands(), "start"), 1);
    page->actionButton()->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(PumpUntil([&] { return Text(v[2].st) == " - "; }));
    EXPECT_EQ(testutil::Count(service->Commands(), "stop"), 1);

    // A service that stops answering leaves the last values.
    service->svc.Stop();
    // Waits for two more passes, for example from 5 to 7, because the first may have collected its
    // answers before the service stopped. The second must have run without it.
    const int passes = page->statusWatch()->passes();
    ASSERT_TRUE(PumpUntil([&] { return page->statusWatch()->passes() > passes + 1; }));
    Pump(100);
    EXPECT_EQ(Text(v[0].st), "1920x1080p50");
}

TEST_F(InfoPage, StatusAndButtonFollowTheFirstMatch)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // Each row switches off the flag that won in the row above: streaming beats recording, which
    // beats abnormal. Any non-zero abnormal value counts, as the 5 shows, while only an mpudp of
    // exactly 1 means RLMX; 0 and 2 both give UDP.
    const struct {
        int streaming, recording, abnormal, mpudp;
        const char* status;
        const char* button;
        const char* transmission;
    } cases[] = {
        {1, 1, 1, 1, "Streaming", "Stop Stream", "RLMX"},
        {0, 1, 1, 0, "Recording", "Stop", "UDP"},
        {0, 0, 5, 2, "ABS..", "Stop", "UDP"},
        {0, 0, 0, 1, " - ", "Start Stream", "RLMX"},
    };
    for (const auto& c : cases) {
        EncResultList r;
        // updateInfo reads results by position, so the list is filled with 24 blanks first and the
        // entries of interest are then set by index, the highest being 22.
        for (int i = 0; i < 24; ++i)
            r.add("", "");
        r[3].ival = c.streaming;
        r[4].ival = c.recording;
        r[5].ival = c.abnormal;
        r[22].ival = c.mpudp;
        // Two dashes, to show that each one becomes a slash and not just the first.
        r[9].sval = "1-2-3";
        // Called directly with no watch started, so no answer from the service can overwrite the
        // made-up values.
        page->updateInfo(r);
        EXPECT_EQ(Text(page->videoRows()[2].st), c.status);
        EXPECT_EQ(Text(page->actionButton()), c.button);
        EXPECT_EQ(Text(page->networkRows()[7].st), c.transmission);
        EXPECT_EQ(Text(page->videoRows()[4].st), "1/2/3");
    }
}

TEST_F(InfoPage, DecoderAddressIsMarkedByTheRelayServerList)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_GT(lsMan.size(), 1);
    const LiveServer* relay = lsMan.get(1);
    wxStaticText* control = page->networkRows()[1].st;
    const wxColour normal = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    // On a listed address, "$" plus that relay's session id gives green, another "$" session red,
    // and a session without "$" the normal colour. Off the list, even a valid relay session is red
    // and the tip is empty.
    const struct {
        std::string ip, session;
        wxColour colour;
        std::string tip;  // "-" for no tooltip at all
    } cases[] = {
        {relay->ip, "$" + relay->sessID + "-77", GrnMrkClr, relay->hostname},
        {relay->ip, "$ZZZZ-other", RedMrkClr, relay->hostname},
        {relay->ip, "plain", normal, relay->hostname},
        {"192.0.2.77", "$" + relay->sessID, RedMrkClr, ""},
        {"192.0.2.77", "plain", normal, ""},
    };
    for (const auto& c : cases) {
        // The function both returns the colour and applies it to the control. One control serves
        // all cases, so each also shows that the previous mark and tip were replaced.
        const wxColour got = getDecIPClr(c.ip, c.session, control);
        EXPECT_EQ(got, c.colour) << c.ip << " " << c.session;
        EXPECT_EQ(control->GetForegroundColour(), c.colour) << c.ip << " " << c.session;
        EXPECT_EQ(control->GetToolTipText().utf8_string(), c.tip) << c.ip << " " << c.session;
    }
}

TEST_F(InfoPage, InitialRateSetsTheChoiceAndTheFirstInterval)
{
    // A rate of 3 gives 1000 / 3 = 333 ms, cut to whole milliseconds. Zero selects "Off" with
    // interval 0, and -1 falls on the first entry with 33 ms.
    const struct {
        float fps;
        int selection;
        int interval;
    } cases[] = {{3, 3, 333}, {0, 7, 0}, {-1, 0, 33}};
    for (const auto& c : cases) {
        PREVIEW_FPS = c.fps;
        ASSERT_NO_FATAL_FAILURE(Open());
        EXPECT_EQ(page->fpsBox()->GetSelection(), c.selection) << c.fps;
        EXPECT_EQ(page->fpsBox()->GetString(7), "Off");
        EXPECT_EQ(page->previewWatch()->interval(), c.interval) << c.fps;
        testutil::ClosePage(page, frame);
        PREVIEW_FPS_LABELS.clear();
    }
}

TEST_F(InfoPage, PreviewFramesAdvanceOnTheScreenInBothFormats)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(page->formatBox()->GetSelection(), 1);  // jpeg while bmp_preview is off
    page->startAllWatch();
    for (int format : {1, 0}) {
        testutil::Choose(page->formatBox(), format);
        EXPECT_EQ(isBMP, format == 0);
        const long shown = page->previewsShown();
        // At least three more pictures must come, so one requested before the switch of format
        // cannot satisfy the wait.
        ASSERT_TRUE(PumpUntil([&] { return page->previewsShown() > shown + 2; })) << format;
        uint32_t first = 0, later = 0;
        ASSERT_TRUE(PumpUntil([&] { return (first = FrameOnScreen()) != 0; })) << format;
        ASSERT_TRUE(PumpUntil([&] { return (later = FrameOnScreen()) > first; })) << format;
        const std::vector<std::string> cmds = service->Commands();
        EXPECT_GT(testutil::Count(cmds, format == 0 ? "getbmp" : "getjpg"), 0) << format;
    }
    // The service's 512x288 pictures resized the pane once, unscaled.
    EXPECT_EQ(page->previewPane()->GetClientSize(), wxSize(testsvc::kPictureWidth, testsvc::kPictureHeight));
}

TEST_F(InfoPage, DamagedOrEmptyPicturesLeaveThePictureAlone)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const wxImage before = page->previewPane()->picture().ConvertToImage();
    const struct {
        const char* what;
        std::string bytes;
        int size;
    } cases[] = {
        {"nothing", "", 0},
        {"no reply", "", -1},
        {"cut BMP header", std::string("BM\x36\x00\x00\x00", 6), 6},
        {"JPEG start only", std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10), 10},
        {"text", "result=unsupported", 18},
    };
    for (const auto& c : cases) {
        // The extra byte keeps the two empty cases from calling malloc with size 0, which may
        // return null.
        void* buffer = malloc(c.bytes.size() + 1);
        memcpy(buffer, c.bytes.data(), c.bytes.size());
        PageDataEvent event(page->previewWatchId(), wxEVT_PREVIEW, buffer, c.size);
        page->onPreviewData(event);
        EXPECT_EQ(page->previewsShown(), 0) << c.what;
    }
    const wxImage after = page->previewPane()->picture().ConvertToImage();
    EXPECT_EQ(memcmp(before.GetData(), after.GetData(), size_t(before.GetWidth() * before.GetHeight() * 3)), 0);
    // An accepted picture from the service would have resized the pane to 512x288, so the starting
    // size is further evidence that none was taken.
    EXPECT_EQ(page->previewPane()->GetClientSize(), wxSize(480, 272));
}

TEST_F(InfoPage, RateChoiceSetsThePreviewAndOffStopsTheMeter)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    page->startAllWatch();
    ASSERT_TRUE(PumpUntil([&] { return page->previewsShown() > 0; }));
    testutil::Choose(page->fpsBox(), 6);  // "0.1"
    EXPECT_EQ(page->previewWatch()->interval(), 10000);
    EXPECT_TRUE(page->previewWatch()->timer()->IsRunning());
    testutil::Choose(page->fpsBox(), 7);  // "Off"
    EXPECT_EQ(page->previewWatch()->interval(), 0);
    EXPECT_FALSE(page->previewWatch()->timer()->IsRunning());
    EXPECT_FALSE(page->meterWatch()->timer()->IsRunning());
    // Lets requests already under way arrive before the count is taken. The 1200 ms that follow
    // would hold three ticks of a 350 ms meter, so one left running would be noticed.
    Pump(300);
    const size_t asked = service->Commands().size();
    Pump(1200);
    // Only the status watch still asks.
    const std::vector<std::string> commands = service->Commands();
    for (size_t i = asked; i < commands.size(); ++i)
        EXPECT_TRUE(commands[i] != "getjpg" && commands[i] != "get::audiolevels") << commands[i];
    // Shown again: one picture, and the meter at 350 ms.
    page->stopAllWatch();
    // The rate is still "Off" here, so exactly one picture is expected after the restart, while
    // the meter runs again.
    const long shown = page->previewsShown();
    page->startAllWatch();
    ASSERT_TRUE(PumpUntil([&] { return page->previewsShown() == shown + 1; }));
    EXPECT_TRUE(page->meterWatch()->timer()->IsRunning());
    EXPECT_EQ(page->meterWatch()->timer()->GetInterval(), 350);
}

TEST_F(InfoPage, MeterFollowsTheServicesLevels)
{
    ASSERT_NO_FATAL_FAILURE(Open(kSeed, 2));
    page->startAllWatch();
    SoundLevel* meter = page->meter();
    // The service's answer k: a triangle per channel, a quarter period apart.
    auto level = [](int k, int c) {
        // The period is 512 and each answer moves on by 16. Answer 10, channel 1: 160 + 128 = 288,
        // past the peak, so the level is 511 - 288 = 223.
        const unsigned phase = (unsigned(k) * 16 + unsigned(c) * 128) % 512;
        return int(phase < 256 ? phase : 511 - phase);
    };
    std::set<std::pair<int, int>> seen;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(PumpUntil([&] {
            // Each round needs a pair of levels not seen before, so a meter stuck on one answer
            // fails the wait.
            return meter->channels() == 2 && !seen.count({meter->level(0), meter->level(1)});
        }));
        const int l0 = meter->level(0), l1 = meter->level(1);
        seen.insert({l0, l1});
        // Counted after the levels were read, so the answer on show is among numbers 1 to asked.
        const int asked = testutil::Count(service->Commands(), "get::audiolevels");
        bool known = false;
        for (int k = 1; k <= asked && !known; ++k)
            known = level(k, 0) == l0 && level(k, 1) == l1;
        EXPECT_TRUE(known) << l0 << " " << l1;
        // On the screen: bars of those heights, growing from H - 12 (a grab taken while the
        // meter kept its levels; the display is shared, so it may take a few).
        auto onScreen = [&] {
            const int a = meter->level(0), b1 = meter->level(1);
            const testutil::Grab g = testutil::GrabScreen(meter);
            if (g.width == 0 || meter->level(0) != a || meter->level(1) != b1)
                return false;
            for (int c = 0; c < 2; ++c) {
                // With a height of 116 and a level of 223 the bar is 100 * 223 / 255 = 87 pixels.
                // The check wants green two pixels above its foot and black two above its top;
                // bars under 3 pixels are too short for that and are skipped.
                const int b = (g.height - 16) * std::min(c == 0 ? a : b1, 255) / 255;
                if (b >= 3 && !(g.Is(7 * c + 9, g.height - 14, 24, 255, 24) && g.Is(7 * c + 9, g.height - b - 14, 0, 0, 0)))
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(PumpUntil(onScreen)) << l0 << " " << l1;
    }
}

TEST_F(InfoPage, StatisticsGridTakesColumnsAndLines)
{
    SHOW_RLMX_STAT_LIST = true;
    // The blank before "addr" is trimmed and the empty entry dropped, leaving three columns. Only
    // one label is given, so the other two headings fall back to their ids.
    rlmx_id_list = "name, addr,,sent";
    rlmx_label_list = "Interface";
    ASSERT_NO_FATAL_FAILURE(Open());
    wxGrid* grid = page->statGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetNumberCols(), 3);
    EXPECT_EQ(grid->GetCellValue(0, 0), "Interface");
    EXPECT_EQ(grid->GetCellValue(0, 1), "addr");
    EXPECT_EQ(grid->GetCellValue(0, 2), "sent");
    EXPECT_FALSE(grid->IsShown());
    auto post = [&](int interfaces) {
        auto* list = new RLMXStatList;
        for (int i = 0; i < interfaces; ++i) {
            RLMXStat s;
            // "sent" comes before "name" and "addr" is left out, so the cells must be filled by
            // id, not by position, and a missing id leaves its cell empty.
            s.items = {{"sent", std::to_string(100 + i)}, {"name", "if" + std::to_string(i)}};
            list->items.push_back(s);
        }
        PageDataEvent event(0, wxEVT_GETPAGEDATA, list);
        page->onRLMXStatData(event);
        EXPECT_EQ(event.getWXO(), nullptr);  // the page took the list
    };
    post(5);
    // One heading row plus five interfaces. The last one, i = 4, is in row 5 with 100 + 4 = 104.
    EXPECT_EQ(grid->GetNumberRows(), 6);
    EXPECT_TRUE(grid->IsShown());
    EXPECT_EQ(grid->GetCellValue(5, 0), "if4");
    EXPECT_EQ(grid->GetCellValue(5, 1), "");
    EXPECT_EQ(grid->GetCellValue(5, 2), "104");
    post(3);
    EXPECT_EQ(grid->GetNumberRows(), 4);
    post(0);
    // An empty list hides the grid but leaves its rows as they were.
    EXPECT_EQ(grid->GetNumberRows(), 4);
    EXPECT_FALSE(grid->IsShown());
    // From the service through the watch.
    page->startAllWatch();
    // Three rows mean two interfaces from the service. The grid still had four, so the old
    // contents cannot pass for new ones.
    ASSERT_TRUE(PumpUntil([&] { return grid->IsShown() && grid->GetNumberRows() == 3; }));
    EXPECT_EQ(grid->GetCellValue(2, 0), "if1");
    // TearDown does not touch these two lists, so the test sets them for the tests after it.
    rlmx_id_list = "name,addr,sent,lost";
    rlmx_label_list.clear();
}

TEST_F(InfoPage, MessagesClearThePicture)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    auto pixel = [&](int x, int y) {
        const wxImage im = page->previewPane()->picture().ConvertToImage();
        return wxColour(im.GetRed(x, y), im.GetGreen(x, y), im.GetBlue(x, y));
    };
    EXPECT_EQ(pixel(2, 2), wxColour(45, 45, 45));  // "App Starting up..."
    EXPECT_EQ(pixel(1000, 1000), wxColour(45, 45, 45));
    const struct {
        int mode, ws;
        wxColour after;
    } cases[] = {
        {1, 0, *wxBLUE},            // "Voltane Service is OFF"
        {1, 1, wxColour(45, 45, 45)},  // a running service: nothing drawn
        {0, 0, wxColour(45, 45, 45)},
    };
    for (const auto& c : cases) {
        // Drawing any text repaints the dark background first, so the blue of the first case
        // cannot carry over into the later ones.
        page->setPreviewMsg("x");
        app_mode = c.mode;
        WS_STATUS = c.ws;
        page->setPreviewMsg();
        EXPECT_EQ(pixel(2, 2), c.after) << c.mode << " " << c.ws;
    }
    // The message is white, its top at y = 80.
    app_mode = 1;
    WS_STATUS = 0;
    page->setPreviewMsg();
    const wxImage im = page->previewPane()->picture().ConvertToImage();
    bool white = false;
    // Scans the 20 rows below the expected top edge for one nearly white pixel; the limit of 200
    // allows for smoothed glyph edges. Row 78 must then be blue all the way across, which shows
    // that the text does not start higher.
    for (int x = 0; x < 480 && !white; ++x)
        for (int y = 80; y < 100 && !white; ++y)
            white = im.GetRed(x, y) > 200 && im.GetGreen(x, y) > 200 && im.GetBlue(x, y) > 200;
    EXPECT_TRUE(white);
    for (int x = 0; x < 480; ++x)
        EXPECT_EQ(wxColour(im.GetRed(x, 78), im.GetGreen(x, 78), im.GetBlue(x, 78)), *wxBLUE) << x;
    WS_STATUS = 1;
}

}  // namespace
