// The DeckLink drivers on the simulated card library, loaded by path as the vendor framework is:
// card choice, open and status texts, 486-line frames, scheduled playback with audio and its
// records, and the fault cases that end in a reopen request, with every frame back in the pool.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "Common/Profile.h"
#include "Drivers/BlackMagic.h"
#include "Drivers/DeckLink/BlackMagicAudio.h"
#include "Drivers/DeckLink/BlackMagicVideo.h"
#include "Drivers/DeckLink/BmFrame.h"
#include "Drivers/DeckLink/DeckLinkDispatch.h"

namespace {

// The initialiser calls setenv while statics are being set up, before any test body runs, so both
// variables are in place when a test first asks for the card library. The third argument 1
// replaces values inherited from the shell. The constant is true only if both calls succeeded,
// which Configure asserts.
const bool kLibrarySet = setenv("ORVEL_DECKLINK_LIBRARY", ORVEL_DECKLINK_SIM_LIB, 1) == 0 &&
                         setenv("ORVEL_DECKLINK_SIM", "/dev/null", 1) == 0;

// Replaces the simulated card set with the one described in the text, one directive to a line. It
// returns void because the ASSERT macros leave the function with a plain return.
void Configure(const std::string& text)
{
    ASSERT_TRUE(kLibrarySet);
    // The symbol is looked up through the handle that BmCardLibrary returns, so the settings reach
    // the same loaded library the drivers talk to, not a second copy.
    auto* configure = reinterpret_cast<void (*)(const char*)>(dlsym(BmCardLibrary(), "BmSimConfigure"));
    ASSERT_NE(configure, nullptr);
    configure(text.c_str());
}

std::string TempDir()
{
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable
    // array. A failure gives an empty string.
    char dir[] = "/tmp/orvel-decklink-XXXXXX";
    return mkdtemp(dir) ? dir : "";
}

class DeckLinkSim : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = TempDir();
        // A fresh directory for each test keeps settings stored by one test, such as SDILink or
        // BMLastDevice, out of the next.
        ProfileInit(nullptr, (dir_ + "/decoder.xml").c_str(), "DA_4Z_OROZUZA", false);
    }
    void TearDown() override { ProfileClose(); }
    std::string dir_;
};

// Keeps the count of frames back in the pool when it is released.
struct CountingBm : CBlackMagicVideo {
    explicit CountingBm(int card) : CBlackMagicVideo(card) {}
    // Closing here, while the object is still a CountingBm, lets the virtual PoolRelease reach the
    // override below. From the base destructor the call would no longer arrive there.
    ~CountingBm() override { CloseOutput(); }
    void PoolRelease() override
    {
        // The count has to be read before the base class releases the pool.
        freeAtRelease = FreeCount();
        CBlackMagicVideo::PoolRelease();
    }
    // Stays -1 until the pool is released. It can then never equal kPoolSlots, so a test that
    // compares the two also fails when the release did not happen.
    int freeAtRelease = -1;
};

TEST_F(DeckLinkSim, CardChoice)
{
    struct Case {
        const char* cards;
        // A last of -1 names no card and leaves the choice to the search. With digitalOnly 1 the
        // first row passes over card 0 and gives 1, while the second row, with 0, takes card 0. A
        // last of 5 lies past the two cards and gives -1 rather than falling back to another one.
        int digitalOnly, last, expect;
    } cases[] = {
        {"card Analog connections=8\ncard Sdi connections=1\n", 1, -1, 1},
        {"card Analog connections=8\ncard Sdi connections=1\n", 0, -1, 0},
        // a named card without usable outputs: none at all, though another has outputs
        {"card Analog connections=8\ncard Sdi connections=1\n", 1, 0, -1},
        {"card Analog connections=8\ncard Sdi connections=1\n", 1, 1, 1},
        {"card Analog connections=8\ncard Sdi connections=1\n", 1, 5, -1},
        {"card Hdmi connections=2\n", 1, -1, 0},
        {"", 1, -1, -1},
    };
    for (const Case& c : cases) {
        Configure(c.cards);
        DefSection->SetInt("BMDigitalOnly", c.digitalOnly);
        DefSection->SetInt("BMLastDevice", c.last);
        EXPECT_EQ(GetBmCardNo(), c.expect) << c.cards << c.digitalOnly << " " << c.last;
        // Index 0 is a valid card, so presence means zero or above, not merely non-zero.
        EXPECT_EQ(IsBmPresent(), c.expect >= 0);
    }
}

TEST_F(DeckLinkSim, OpenAndStatusTexts)
{
    struct Case {
        const char* card;
        int sdiLink;
        int result;
        const char* status;
    } cases[] = {
        {"card \"Busy One\" connections=1 busy=2", -1, -1, "BM Card is busy"},
        {"card \"Capture Busy\" connections=1 busy=1", -1, 0, "Capture Busy SDI-x1"},
        {"card \"HDMI Box\" connections=2 edid=0", -1, 0, "HDMI Box HDMI-no EDID"},
        {"card \"HDMI Box\" connections=2 edid=1", -1, 0, "HDMI Box HDMI-connected"},
        // a dual-link card asked for quad link is held to dual
        {"card \"Duo\" connections=1 dual=1", 3, 0, "Duo SDI-x2"},
        {"card \"Duo\" connections=1 dual=1", 0, 0, "Duo SDI-x1"},
        {"card \"Quad\" connections=5 quad=1", 1, 0, "Quad SDI-x2"},
    };
    for (const Case& c : cases) {
        Configure(c.card);
        // Written for every case because the section outlives the loop pass. Otherwise the 3 of
        // the dual-link row would still apply to the cards after it.
        DefSection->SetInt("SDILink", c.sdiLink);
        CBlackMagicVideo video(0);
        char text[256] = {};
        video.StatusString(text, sizeof text);
        EXPECT_STREQ(text, "N/A");
        EXPECT_EQ(video.OpenDevice(), c.result) << c.card;
        video.StatusString(text, sizeof text);
        EXPECT_STREQ(text, c.status) << c.card;
        video.CloseDevice();
    }
    // An empty description leaves no cards, so opening number 2 fails and the status text names
    // the number that was asked for.
    Configure("");
    CBlackMagicVideo none(2);
    EXPECT_EQ(none.OpenDevice(), -1);
    char text[256] = {};
    none.StatusString(text, sizeof text);
    EXPECT_STREQ(text, "No BM Card with numver 2");
}

// The rate is in thousandths of a frame per second: 59940 is 59.94 and 50000 is 50. Sampling
// follows the encoding, 4:4:4 for RGB and 4:2:2 otherwise.
VideoFmt Format(int w, int h, int rate, bool interlaced, int bits, EColorEncoding enc)
{
    VideoFmt f;
    f.width = w, f.height = h, f.rate = rate, f.interlaced = interlaced, f.bits = bits, f.encoding = enc;
    f.sampling = enc == ENCODING_RGB ? SAMPLING_444 : SAMPLING_422;
    f.space = SPACE_REC709;
    f.range = RANGE_NARROW;
    return f;
}

TEST_F(DeckLinkSim, FormatsChosenForTheCard)
{
    struct Case {
        const char* card;
        VideoFmt want;
        // These columns hold what the driver settles on, which may be less than the request.
        // 12-bit YCbCr comes out as 10-bit, and 12-bit RGB stays at 12 unless the card's format
        // list offers only the 10-bit RGB layout.
        int bits;
        EColorEncoding enc;
        uint32_t pixel;
        int height;
    } cases[] = {
        {"card A connections=1", Format(1920, 1080, 59940, false, 8, ENCODING_YCC), 8, ENCODING_YCC, bmd::Fmt8BitYUV, 1080},
        {"card A connections=1", Format(1920, 1080, 59940, false, 12, ENCODING_YCC), 10, ENCODING_YCC, bmd::Fmt10BitYUV, 1080},
        {"card A connections=1", Format(3840, 2160, 50000, false, 12, ENCODING_RGB), 12, ENCODING_RGB, bmd::Fmt12BitRGBLE, 2160},
        {"card A connections=1 formats=2vuy,v210,R10l", Format(3840, 2160, 50000, false, 12, ENCODING_RGB), 10,
         ENCODING_RGB, bmd::Fmt10BitRGBXLE, 2160},
        // no RGB format on the card: 10-bit YCbCr when it takes v210, else 8-bit
        {"card A connections=1 formats=2vuy,v210", Format(1920, 1080, 25000, false, 8, ENCODING_RGB), 10, ENCODING_YCC,
         bmd::Fmt10BitYUV, 1080},
        {"card A connections=1 formats=2vuy", Format(1920, 1080, 25000, false, 8, ENCODING_RGB), 8, ENCODING_YCC,
         bmd::Fmt8BitYUV, 1080},
        {"card A connections=1", Format(720, 480, 29970, true, 8, ENCODING_YCC), 8, ENCODING_YCC, bmd::Fmt8BitYUV, 480},
    };
    for (const Case& c : cases) {
        Configure(c.card);
        DefSection->SetInt("SDILink", -1);
        CBlackMagicVideo video(0);
        ASSERT_EQ(video.OpenOutput(c.want, c.want, VideoCapability{}), 0) << c.card;
        EXPECT_EQ(video.OutputFormat().bits, c.bits) << c.card;
        EXPECT_EQ(video.OutputFormat().encoding, c.enc) << c.card;
        EXPECT_EQ(video.PixelFormat(), c.pixel) << c.card;
        // OutputFormat keeps the picture height, so the 480-line row expects 480 here. The 486
        // lines of the card's frame show in DeviceFormat, which the next test checks.
        EXPECT_EQ(video.OutputFormat().height, c.height);
        EXPECT_EQ(video.PoolCount(), CVideoOutputComponent::kPoolSlots);
        video.CloseOutput();
    }
}

TEST_F(DeckLinkSim, NtscFramesHold486LinesWithThePictureFromLine3)
{
    Configure("card A connections=1");
    const VideoFmt want = Format(720, 480, 29970, true, 8, ENCODING_YCC);
    CBlackMagicVideo video(0);
    ASSERT_EQ(video.OpenOutput(want, want, VideoCapability{}), 0);
    EXPECT_EQ(video.DeviceFormat().height, 486);
    VideoOutFrame* f = video.GetEmptyFrame(100);
    ASSERT_NE(f, nullptr);
    // The pool hands out the general frame type. The cast proves that the slot really is a card
    // frame and gives access to its full buffer, border lines included.
    auto* bm = dynamic_cast<CBmFrame*>(f);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->GetHeight(), 486);
    EXPECT_EQ(bm->GetWidth(), 720);
    void* bytes = nullptr;
    bm->GetBytes(&bytes);
    const long row = bm->GetRowBytes();
    // The engine's view starts three rows into the card's buffer, so the decoder writes 480 lines
    // without knowing about the border: 3 above + 480 + 3 below = 486.
    EXPECT_EQ(f->view[0].Y, static_cast<uint8_t*>(bytes) + 3 * row);
    EXPECT_EQ(f->view[0].height, 480);
    // The border rows: 0 to 2 lie above the picture, and 483 (3 + 480) to 485 below it.
    for (int line : {0, 1, 2, 483, 484, 485}) {
        const uint8_t* p = static_cast<uint8_t*>(bytes) + line * row;
        EXPECT_EQ(p[0], 128) << line;  // chroma 128, luma 0
        EXPECT_EQ(p[1], 0) << line;
        // The second byte from the end is a chroma byte again, which shows that the fill reaches
        // the end of the row.
        EXPECT_EQ(p[row - 2], 128) << line;
    }
    video.FrameReturn(f);
    video.CloseOutput();
}

// Feeds frames as the decoder thread does, each with a VITC, an LTC and one ancillary packet.
class Producer {
public:
    // Only a reference is kept, so the output must outlive the producer. The tests declare the
    // producer after the pipeline, and it is therefore destroyed first.
    Producer(CVideoOutputComponent& out, double period) : out_(out), period_(period) {}
    // Usually a second Stop, since the tests stop the producer themselves. The thread has been
    // joined by then, and joinable() prevents another join.
    ~Producer() { Stop(); }
    void Run()
    {
        thread_ = std::thread([this] {
            const auto start = std::chrono::steady_clock::now();
            for (int64_t n = 0; !stop_; ++n) {
                // A wait that brings no frame still advances n through the loop, so the time and
                // time code of that number are left out of the stream.
                VideoOutFrame* f = out_.GetEmptyFrame(50);
                if (!f)
                    continue;
                // Stream time starts at 10 s, not at zero. With a period of 1001/60000, frame 60
                // is stamped 11.001.
                f->time = 10 + double(n) * period_;
                f->state = VideoMedia::READY;
                VideoTimeCode tc;
                // Splits the frame number at 60 frames to the second: n = 3661 gives 0 h, 1 min, 1
                // s, frame 1.
                tc.SetTime(int(n / 3600 / 60) % 24, int(n / 3600) % 60, int(n / 60) % 60, int(n % 60));
                tc.flags = VideoTimeCode::TC_VALID;
                f->view[0].AddTimeCode(tc);
                tc.flags |= 2 << 5;  // LTC
                f->view[0].AddTimeCode(tc);
                VideoAnc anc;
                anc.line = 9, anc.did = 0x41, anc.sdid = 0x07, anc.count = 3;
                // The mask keeps the first word within 10 bits, so frame 1024 carries 0 again.
                anc.data[0] = uint16_t(n & 0x3FF), anc.data[1] = 2, anc.data[2] = 3;
                f->view[0].AddVideoAnc(&anc);
                // Hands the frame over, so its stamp, state, time codes and packet must all be set
                // before this call.
                out_.FrameOut(f, false);
                queued_ = n + 1;
                // Sleeping until a point counted from the start keeps small delays from adding up.
                // A late loop finds its time already past and catches up without sleeping.
                std::this_thread::sleep_until(start + std::chrono::duration<double>(double(n + 1) * period_));
            }
        });
    }
    // The output stops first: a producer may be waiting for an empty frame.
    void Stop()
    {
        out_.StopOutput();
        Halt();
    }
    // The thread alone, the output left as it is (a wait for an empty frame ends within 50 ms).
    void Halt()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    int64_t queued() const { return queued_; }

private:
    CVideoOutputComponent& out_;
    double period_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> queued_{0};
    std::thread thread_;
};

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as empty text, so the minimum counts taken from it fail.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

struct Pipeline {
    explicit Pipeline(const VideoFmt& fmt) : want(fmt) {}
    // The video half opens first because the audio half is created from a pointer to it.
    bool Open()
    {
        if (video.OpenOutput(want, want, VideoCapability::Make(true, 1, false, 0)) != 0)
            return false;
        audio = static_cast<CBlackMagicAudio*>(OpenBmAudio(&video));
        return audio->OpenOutput(DefSection, 48000, 2, want.rate, 0, 2, 256) == 0;
    }
    // The tests run the producer before calling this, so frames are already arriving while the
    // output prebuffers. The prebuffer length has to be set before the video starts, and only the
    // video's result is returned.
    int Start()
    {
        audio->StartOutput();
        video.SetPrebuffer(0.05);
        return video.StartOutput(nullptr);
    }
    // The audio half goes first, as it was made from the video half. Clearing the pointer makes a
    // repeated call skip it. Closing the video then releases the pool and so records
    // freeAtRelease.
    void Close()
    {
        if (audio) {
            audio->CloseOutput();
            delete audio;
            audio = nullptr;
        }
        video.CloseOutput();
    }
    VideoFmt want;
    CountingBm video{0};
    CBlackMagicAudio* audio = nullptr;
};

TEST_F(DeckLinkSim, ScheduledPlaybackKeepsFourOnTheCardAndRecordsWhatItCarried)
{
    const std::string rec = TempDir();
    Configure("records " + rec + "\ncard A connections=3 channels=16\n");
    Pipeline p(Format(1920, 1080, 59940, false, 10, ENCODING_YCC));
    ASSERT_TRUE(p.Open());
    // The card offers 16 channels, but the stream has two, and the count follows the stream.
    EXPECT_EQ(p.audio->DeviceChannels(), 2);
    Producer producer(p.video, 1001.0 / 60000);
    producer.Run();
    ASSERT_EQ(p.Start(), 0);
    // Ninety frames at 59.94 take about 1.5 s. The 20 s limit only keeps a stuck output from
    // hanging the test, and the count is checked again below.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (p.video.Completions() < 90 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Checked while frames are still being fed, before stopping the output can affect the answer.
    EXPECT_FALSE(p.video.IsNeedReopen());
    producer.Stop();
    EXPECT_TRUE(p.audio->PlaybackStarted());
    EXPECT_GE(p.video.Completions(), 90);
    EXPECT_LE(p.video.InFlight(), CBlackMagicVideo::kMaxInFlight);
    p.Close();
    EXPECT_EQ(p.video.freeAtRelease, CVideoOutputComponent::kPoolSlots);

    // Read only after the close, when no further frames are being scheduled.
    const std::string events = ReadFile(rec + "/events.jsonl");
    EXPECT_EQ(Count(events, "\"ev\":\"refused\""), 0);
    EXPECT_GE(Count(events, "\"ev\":\"complete\""), 90);
    // every frame completed after the preroll frame (taken while the engine still rebuffered)
    // carried its two time codes and its packet
    EXPECT_GE(Count(events, "\"format\":\"rpv1\""), 89);
    EXPECT_GE(Count(events, "\"format\":\"rplt\""), 89);
    // The records print the identifiers in decimal: 65 is the producer's 0x41.
    EXPECT_GE(Count(events, "\"did\":65,\"sdid\":7"), 89);
    EXPECT_EQ(Count(events, "\"format\":\"rp12\""), 0);  // progressive, no PsF: no second field
    EXPECT_NE(events.find("\"ev\":\"start\""), std::string::npos);
}

// The faults come in two kinds. Some let the start succeed and show only later through
// IsNeedReopen; others make the start itself fail and leave the reason in the status text. Both
// must end with the whole pool returned, including frames the card took but never completed.
TEST_F(DeckLinkSim, FaultsEndInAReopenRequestWithEveryFrameBack)
{
    struct Case {
        const char* fault;
        bool startFails;
        const char* status;
    } cases[] = {
        {"fault never_start", false, nullptr},
        {"fault stream_time_fails", false, nullptr},
        {"fault no_completions_after 20", false, nullptr},
        {"fault busy_on_enable", true, "BM Card is busy"},
        {"fault preroll_fails", true, "BM Card error"},
    };
    for (const Case& c : cases) {
        Configure(std::string("card A connections=1\n") + c.fault + "\n");
        Pipeline p(Format(1280, 720, 50000, false, 8, ENCODING_YCC));
        ASSERT_TRUE(p.Open()) << c.fault;
        Producer producer(p.video, 0.02);
        producer.Run();
        const int started = p.Start();
        if (c.startFails) {
            EXPECT_NE(started, 0) << c.fault;
            // No frame may be in the producer's hands when the pool is counted at the release.
            producer.Halt();
            p.video.CloseOutput();  // the device is released: the status is the reason
            char text[256] = {};
            p.video.StatusString(text, sizeof text);
            EXPECT_STREQ(text, c.status);
        } else {
            EXPECT_EQ(started, 0) << c.fault;
            bool reopen = false;
            // The request comes some time after a successful start, so it is polled every 50 ms
            // for up to 10 s.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!reopen && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                reopen = p.video.IsNeedReopen();
            }
            EXPECT_TRUE(reopen) << c.fault;
        }
        // After a failed start the thread has already been joined by Halt, and this only stops the
        // output. In the other cases it also ends the thread, so no frame is still in its hands
        // when the pool is counted.
        producer.Stop();
        p.Close();
        EXPECT_EQ(p.video.freeAtRelease, CVideoOutputComponent::kPoolSlots) << c.fault;
    }
}

}  // namespace
