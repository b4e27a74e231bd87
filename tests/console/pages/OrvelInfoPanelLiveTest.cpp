// The decoder status page against the real orvel-decoder (null outputs) while the test sender
// plays a stream to it over loopback: ZOLT3 pictures made by the test writer and a PCM tone. The
// page asks the decoder's control port as the console does; what it shows must be the stream's.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "LoopbackPort.h"
#include "PageSupport.h"
#include "StreamSender.h"
#include "WriterFrames.h"
#include "app/PrefStore.h"
#include "app/Settings.h"
#include "decoder/TransDecoder/App/DecoderProcess.h"
#include "pages/OrvelInfoPanel.h"
#include "pages/PreviewPane.h"
#include "pages/SoundLevel.h"
#include "support/WxEnv.h"

namespace {

using testutil::Pump;
using testutil::PumpUntil;

auto* const g_gui = ::testing::AddGlobalTestEnvironment(new testutil::WxGuiEnv);

constexpr int kRate = 25000;  // frames per second x 1000
constexpr int kWidth = 1920, kHeight = 1080, kSlices = 2;
const char* const kTitle = "Harbour live 7";

// The profile holds the stream's format (so the pipeline does not restart when it arrives), the
// control port and a relay list that names no outside host.
std::string Profile(int controlPort)
{
    char xml[1024];
    snprintf(xml, sizeof xml,
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<root>\n <DA_4Z_OROZUZA PHPDECODER=\"%d\" "
             "RelayServers=\"L,localhost,127.0.0.1,x\" RelayDomain=\"\" ResW=\"%d\" ResH=\"%d\" StreamRate=\"%d\" "
             "StreamLaced=\"0\" StreamStereo=\"0\" StreamBits=\"8\" ColorSpace=\"1\" StreamMode=\"0\" StreamSpace=\"1\" "
             "StreamRange=\"1\" StreamEotf=\"0\" OrgW=\"%d\" OrgH=\"%d\" OrgSpace=\"1\" OrgMode=\"0\" "
             "StandbyDelayTimeSec=\"2\"/>\n</root>\n",
             controlPort, kWidth, kHeight, kRate, kWidth, kHeight);
    return xml;
}

// Sends writer-made frames in real time on its own thread until stopped; the rate it achieved.
class LiveSender {
public:
    bool Start(int port, std::string* why)
    {
        if (!frames_.Init(kWidth, kHeight, kSlices, 1, 15, 4, 1400, why))
            return false;
        streamsender::SenderOptions o;
        o.port = uint16_t(port);
        o.format.rate = kRate;
        o.slices = kSlices;
        o.pcmTone = true;
        o.title = kTitle;
        o.buffer.bitrate = uint16_t(frames_.FrameBytes(0) * 8 * kRate / 1000 / 1000);
        sender_ = std::make_unique<streamsender::CStreamSender>(o);
        if (!sender_->Open(why))
            return false;
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (sender_)
            sender_->Close();
    }
    ~LiveSender() { Stop(); }
    // Mbit/s (2^20 bits) of every packet sent so far, as the decoder counts them.
    double MbitPerSecond() const
    {
        const double seconds = double(elapsedUs_.load()) / 1e6;
        return seconds > 0 ? double(bytes_.load()) * 8 / seconds / (1024.0 * 1024.0) : 0;
    }

private:
    void Run()
    {
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t f = 0; !stop_; ++f) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(double(f) * 1e9 / kRate)));
            sender_->SendFrame(&frames_.Frame(f));
            bytes_ = sender_->stats().bytes;
            elapsedUs_ = uint64_t(
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
        }
    }

    streamsender::CWriterFrames frames_;
    std::unique_ptr<streamsender::CStreamSender> sender_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> bytes_{0}, elapsedUs_{0};
};

// One decoder and one stream for the whole suite: each test opens its own page on them.
class DecoderLive : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        controlPort_ = streamsender::FreeLoopbackPort(SOCK_STREAM);
        const int streamPort = streamsender::FreeLoopbackPort(SOCK_DGRAM);
        decoder_ = new testutil::DecoderProcess({"-xml", "decoder.xml", "-p", std::to_string(streamPort)}, {},
                                                {{"decoder.xml", Profile(controlPort_)}});
        if (!decoder_->WaitFor("socket prepared on port " + std::to_string(controlPort_), 20000) ||
            !decoder_->WaitFor("DecoderThread started!", 20000)) {
            setupFault_ = "the decoder did not start:\n" + decoder_->Out();
            return;
        }
        sender_ = new LiveSender;
        std::string why;
        if (!sender_->Start(streamPort, &why))
            setupFault_ = "the sender did not start: " + why;
    }
    static void TearDownTestSuite()
    {
        delete sender_;
        sender_ = nullptr;
        if (decoder_ && !decoder_->Exited()) {
            decoder_->Signal(SIGINT);
            decoder_->Wait(15000);
        }
        delete decoder_;
        decoder_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(setupFault_.empty()) << setupFault_;
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
            wxInitAllImageHandlers();
        app_mode = 2;
        PREVIEW_FPS_LABELS.clear();
        PREVIEW_FPS = -1;
        ASSERT_EQ(ppref.loadxml((dir_.path() + "/orvel_pref.xml").c_str(), true), 0);
        oldPort_ = ENC_PORT;
        ENC_PORT = controlPort_;
        frame_ = new wxFrame(nullptr, wxID_ANY, "decoder live", wxDefaultPosition, wxSize(760, 700));
        page_ = new OrvelInfoPanel(frame_);
        frame_->Show();
        page_->startAllWatch();
    }
    void TearDown() override
    {
        testutil::ClosePage(page_, frame_);
        ENC_PORT = oldPort_;
        PREVIEW_FPS_LABELS.clear();
        PREVIEW_FPS = -1;
        app_mode = 1;
    }

    std::string Field(int i) const { return page_->column(i / 8).items[size_t(i % 8)].control->GetLabel().utf8_string(); }

    static testutil::DecoderProcess* decoder_;
    static LiveSender* sender_;
    static int controlPort_;
    static std::string setupFault_;

    testutil::TempDir dir_;
    int oldPort_ = 0;
    wxFrame* frame_ = nullptr;
    OrvelInfoPanel* page_ = nullptr;
};

testutil::DecoderProcess* DecoderLive::decoder_ = nullptr;
LiveSender* DecoderLive::sender_ = nullptr;
int DecoderLive::controlPort_ = 0;
std::string DecoderLive::setupFault_;

// Status columns: the stream's format, rate, codec, audio and title; the bit rate the decoder
// measured, near what was sent. The meter shows the tone on both channels.
TEST_F(DecoderLive, StatusShowsTheStreamsFormatAndBitRate)
{
    // The decoder's rate window fills over its first seconds: wait for a figure near the sent one.
    double shown = 0;
    const bool near = PumpUntil(
        [&] {
            const std::string text = Field(20);
            if (text.size() < 5 || text.compare(text.size() - 4, 4, "Mbps") != 0)
                return false;
            shown = atof(text.c_str());
            const double sent = sender_->MbitPerSecond();
            return sent > 1 && shown > sent * 0.7 && shown < sent * 1.3;
        },
        30000);
    EXPECT_TRUE(near) << "shown " << Field(20) << " (" << shown << "), sent " << sender_->MbitPerSecond()
                      << " Mbit/s\n"
                      << decoder_->Out();
    EXPECT_EQ(Field(0), "1080p25");
    EXPECT_EQ(Field(2), "25 fps");
    EXPECT_EQ(Field(7), "PCM 2CH");
    EXPECT_EQ(Field(12), "ZOLT3");
    EXPECT_EQ(Field(14), "No");       // not encrypted
    EXPECT_EQ(Field(15), "Unicast");  // IP mode 1
    EXPECT_EQ(Field(16), kTitle);
    EXPECT_EQ(page_->ipMode(), 1);

    // The meter follows the decoder's levels of the tone: two channels, both well above silence.
    EXPECT_TRUE(PumpUntil([&] {
        return page_->meter()->channels() == 2 && page_->meter()->level(0) > 50 &&
               page_->meter()->level(0) == page_->meter()->level(1);
    }, 10000)) << page_->meter()->channels() << " " << page_->meter()->level(0) << " " << page_->meter()->level(1);
}

// The preview shows the decoder's pictures as they come. A decoder built without its preview
// module answers preview requests with nothing and says so once in its log.
TEST_F(DecoderLive, PreviewIsLive)
{
    PumpUntil([&] { return decoder_->Out().find("preview images are not available") != std::string::npos; }, 3000);
    if (decoder_->Out().find("preview images are not available") != std::string::npos) {
        // Nothing drawn from empty answers: the pane keeps its picture.
        EXPECT_EQ(page_->previewsShown(), 0);
        GTEST_SKIP() << "this decoder has no preview module";
    }
    const long first = page_->previewsShown();
    ASSERT_TRUE(PumpUntil([&] { return page_->previewsShown() >= first + 5; }, 15000)) << decoder_->Out();
    // The pane shows a picture, not a flat fill.
    testutil::Grab g;
    ASSERT_TRUE(PumpUntil([&] {
        g = testutil::GrabScreen(page_->previewPane());
        return g.width > 0;
    }));
    bool varies = false;
    for (int y = 0; y < g.height && !varies; y += 7)
        for (int x = 0; x < g.width && !varies; x += 7)
            varies = !g.Is(x, y, g.at(0, 0)[0], g.at(0, 0)[1], g.at(0, 0)[2]);
    EXPECT_TRUE(varies);
}

}  // namespace
