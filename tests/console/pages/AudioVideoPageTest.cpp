// The audio and video page: its rows by console mode, the service's values in them, and one apply
// that sends the video and then the audio settings with the restart last.
#include "PageFixture.h"
#include "Settings.h"
#include "framework/FieldTable.h"
#include "pages/AudioVideoPanel.h"

namespace {

using namespace pagetest;

// Each line is one name=value that the service answers for get::name. The tests read these values
// back from rows found by index, and the apply test expects each one that it does not edit to go
// out again unchanged.
const char kSeed[] = "resolution=2\ncolor=1\nnativecolorspace=0\niframe=25\nrecycleintra=1\nvideo-bits=8\n"
                     "framerate=0\ncodecPreferQuality=0\ncodecPreferQualityI=30\ncodecPreferQualityP=40\n"
                     "deinterlace=1\nminmax-filter=0\nsoft-filter=1\nodct-filter=0\ncodecDynamicDemo=0\n"
                     "codecDynamicRes=100\ndownconvertHD=1\naudiocodec=1\nchannels=6\nsamplerate=44100\n";

class AudioVideoPage : public PageTest<AudioVideoPanel> {
protected:
    // The base's TearDown finishes before the mode is put back. app_mode is a global that outlives
    // the test, so a value left behind would change which rows a later test's page builds.
    void TearDown() override
    {
        PageTest::TearDown();
        app_mode = savedMode;
    }
    // Read while the fixture is constructed, so it holds the mode from before the test body writes
    // app_mode.
    int savedMode = app_mode;
};

TEST_F(AudioVideoPage, RowsByModeAndAnswersByPosition)
{
    const Strings videoLabels = {"Resolution", "Color Profile", "Color Space", "Key frame", "Advanced Profile",
                                 "Color Bit Depth", "Framerate", "Prefered Quality", "Prefered Quality I",
                                 "Prefered Quality P", "De-interlace", "Min/Max Filter", "Soft Filter", "ODCT Filter",
                                 "Dynamic Status", "Dynamic Resolution"};
    for (int mode : {0, 1}) {
        // The mode must be set before Open, because the rows are already built when Open returns.
        app_mode = mode;
        Open(kSeed);
        Strings labels;
        for (const ConfGadget& g : page->video.items)
            labels.push_back(g.label);
        Strings expected = videoLabels;
        if (mode == 1)
            expected.push_back("downconvertHD");
        EXPECT_EQ(labels, expected) << mode;
        ASSERT_EQ(page->audio.items.size(), 3u);
        EXPECT_EQ(page->audio.items[0].label, "Audio Codec");

        // Marked after Open and before Show, so only the reads that showing the page causes are
        // counted. There is one read per row: 16 + 3 = 19 in mode 0, and 17 + 3 = 20 in mode 1.
        const size_t mark = Mark();
        Show();
        EXPECT_EQ(PollsSince(mark).size(), expected.size() + 3) << mode;
        EXPECT_EQ(Row<wxSpinCtrl>(page->video, 3)->GetValue(), 25);
        EXPECT_TRUE(Row<wxCheckBox>(page->video, 10)->GetValue());
        if (mode == 1) {
            EXPECT_TRUE(Row<wxCheckBox>(page->video, 16)->GetValue());
        }
        // The audio rows take the answers after the video rows in either mode.
        EXPECT_EQ(Row<wxChoice>(page->audio, 0)->GetStringSelection(), "GSM") << mode;
        // A choice reports a position and not the service's value, so the seeded 6 and 44100 go
        // through val2ord before they are compared.
        EXPECT_EQ(Row<wxChoice>(page->audio, 1)->GetSelection(), pf_audio_channels.val2ord(6, -1)) << mode;
        EXPECT_EQ(Row<wxChoice>(page->audio, 2)->GetSelection(), pf_audio_rate.val2ord(44100, -1)) << mode;
        Close();
    }
}

TEST_F(AudioVideoPage, ApplySendsVideoThenAudioThenRestart)
{
    // Mode 1 adds the downconvertHD row, which is why set::downconvertHD::1 stands last among the
    // video settings below.
    app_mode = 1;
    Open(kSeed);
    Show();
    // Only two values are edited, the key frame from 25 to 30 and the audio codec from 1 to 0, yet
    // all the settings are expected: Apply sends every row, changed or not.
    Row<wxSpinCtrl>(page->video, 3)->SetValue(30);
    Row<wxChoice>(page->audio, 0)->SetSelection(0);
    const Strings settings = {"set::resolution::2", "set::downconvert::0", "set::color::1", "set::nativecolorspace::0",
                              "set::iframe::30", "set::recycleintra::1", "set::video-bits::8", "set::framerate::0",
                              "set::codecPreferQuality::0", "set::codecPreferQualityI::30",
                              "set::codecPreferQualityP::40", "set::deinterlace::1", "set::minmax-filter::0",
                              "set::soft-filter::1", "set::odct-filter::0", "set::codecDynamicDemo::0",
                              "set::codecDynamicRes::100", "set::downconvertHD::1", "set::audiocodec::0",
                              "set::channels::6", "set::samplerate::44100", "restart"};
    // Streaming: stopped first, started after the restart; the page reads its values back.
    for (bool streaming : {false, true}) {
        if (streaming)
            StartStream();
        const size_t mark = Mark();
        // Both counters are read before the click, so the waits below cannot be met by an earlier
        // task or pass. The second round reuses the same page: the service then already holds 30
        // and 0, so reading back leaves the rows as they were and the same list is expected.
        const int before = passes;
        const int done = tasksDone;
        Click(page->applyButton);
        ASSERT_TRUE(WaitTasks(done + 1));
        ASSERT_TRUE(PumpUntil([&] { return passes > before; }));
        Strings expected = settings;
        if (streaming) {
            // The stream commands enclose the whole list, so the 22 commands become 24.
            expected.insert(expected.begin(), "stop");
            expected.push_back("start");
        }
        EXPECT_EQ(SentSince(mark), expected) << streaming;
    }
}

TEST_F(AudioVideoPage, ReadsOnlyWhileShown)
{
    app_mode = 0;
    Open(kSeed);
    const size_t mark = Mark();
    Pump(300);
    EXPECT_TRUE(PollsSince(mark).empty());  // built, not shown
    Show();
    Show();
    // Each Show reads all rows again, even when the page is already visible: 2 times 16 video and
    // 3 audio rows. The count must stay at 38 after stopAllWatch.
    EXPECT_EQ(PollsSince(mark).size(), 2u * 19u);
    page->stopAllWatch();
    Pump(300);
    EXPECT_EQ(PollsSince(mark).size(), 2u * 19u);
}

}  // namespace
