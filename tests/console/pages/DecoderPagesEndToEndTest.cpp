// The decoder-side pages against the real orvel-decoder on loopback (null outputs): showing a page
// asks each of its keys once and the decoder knows every one; changing every row sends each key
// once, the decoder takes it and its profile holds the value afterwards; a LUT whose path holds
// ':' and '%' travels escaped and loads.
#include <sys/socket.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>

#include <cstdlib>
#include <map>
#include <set>

#include "DecPageSupport.h"
#include "FieldTable.h"
#include "LoopbackPort.h"
#include "Paths.h"
#include "Settings.h"
#include "decoder/TransDecoder/App/DecoderProcess.h"
#include "framework/EncOptEscape.h"
#include "pages/OrvelEncryptPanel.h"
#include "pages/OrvelNetworkPanel.h"
#include "pages/OrvelOutputPanel.h"
#include "pages/SystemPanel.h"

namespace {

using namespace pagetest;

struct Request {
    std::string command, answer;
    bool answered = false;
};

// One decoder for the whole program: its control port, stream and side ports free loopback
// ports, its outputs the null ones, every request and answer in its log.
class RealDecoder {
public:
    RealDecoder()
        : port_(streamsender::FreeLoopbackPort(SOCK_STREAM)),
          udp_(streamsender::FreeLoopbackPort(SOCK_DGRAM)),
          process_({"-xml", "decoder.xml"}, {}, {{"decoder.xml", ProfileText(port_, udp_)}})
    {
        ok_ = process_.WaitFor("socket prepared on port " + std::to_string(port_), 20000);
    }
    static RealDecoder& Get()
    {
        static RealDecoder decoder;
        return decoder;
    }
    bool ok() const { return ok_; }
    int port() const { return port_; }
    std::string Out() const { return process_.Out(); }
    size_t Mark() const { return Out().size(); }
    // The requests from a mark on with their answers, in order (one server thread answers them).
    std::vector<Request> Since(size_t mark) const
    {
        const std::string out = Out();
        std::vector<Request> got;
        size_t at = std::min(mark, out.size());
        while (at < out.size()) {
            size_t end = out.find('\n', at);
            if (end == std::string::npos)
                break;  // a line still being written
            const std::string line = out.substr(at, end - at);
            at = end + 1;
            static const std::string kRequest = "PHPP: request: ", kAnswer = "PHPP: answer: result=";
            if (size_t p = line.find(kRequest); p != std::string::npos)
                got.push_back({line.substr(p + kRequest.size()), std::string(), false});
            else if (size_t q = line.find(kAnswer); q != std::string::npos && !got.empty() && !got.back().answered)
                got.back() = {got.back().command, line.substr(q + kAnswer.size()), true};
        }
        return got;
    }
    // An attribute of the decoder's profile section as the decoder stored it ("<absent>" if none).
    std::string Profile() const { return testutil::ReadFile(process_.Home() + "/decoder.xml"); }
    std::string Stored(const std::string& name) const
    {
        const std::string text = Profile();
        const size_t at = text.find(" " + name + "=\"");
        if (at == std::string::npos)
            return "<absent>";
        const size_t from = at + name.size() + 3;
        const size_t end = text.find('"', from);
        std::string value = text.substr(from, end == std::string::npos ? 0 : end - from);
        static const std::pair<const char*, const char*> kEntities[] = {
            {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
        for (const auto& [entity, ch] : kEntities)
            for (size_t p = value.find(entity); p != std::string::npos; p = value.find(entity, p + 1))
                value.replace(p, strlen(entity), ch);
        return value;
    }

private:
    static std::string ProfileText(int port, int udp)
    {
        auto free = [] { return std::to_string(streamsender::FreeLoopbackPort(SOCK_STREAM)); };
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<root>\n <DA_4Z_OROZUZA PHPDECODER=\"" +
               std::to_string(port) + "\" TargetPort=\"" + std::to_string(udp) + "\" httpport=\"" + free() +
               "\" PortCalMAN=\"" + free() +
               "\" RelayServers=\"L,localhost,127.0.0.1,this computer\" RelayDomain=\"\" EnableDebugPHP=\"1\""
               " OutputDriver=\"FAKE\"/>\n</root>\n";
    }

    int port_, udp_;
    testutil::DecoderProcess process_;
    bool ok_ = false;
};

// The key of a get or set request ("set::a::b::v" -> "a::b" for the keys the pages use).
std::string KeyOf(const std::string& command)
{
    std::string rest = command.substr(5);
    const size_t sep = rest.find("::");
    if (sep == std::string::npos)
        return rest;
    // Keys of two parts the pages use: "network::autojitter", "INFO::x", "action::n".
    for (const char* two : {"network::", "INFO::", "action::"})
        if (rest.rfind(two, 0) == 0) {
            const size_t second = rest.find("::", strlen(two));
            return rest.substr(0, second);
        }
    return rest.substr(0, sep);
}

std::string ValueOf(const std::string& command)
{
    const std::string key = KeyOf(command);
    return command.size() > 5 + key.size() + 2 ? command.substr(5 + key.size() + 2) : std::string();
}

template <class Page>
class OnTheDecoder : public PageTest<Page> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(decoder.ok()) << decoder.Out().substr(0, 20000);
        this->Build();
    }
    // Shows the page and returns what it asked; every key once, every answer a value the
    // decoder has (answers in `unknownToo` may be "unknown").
    std::vector<Request> ShowAndCheckReads(const Strings& keys, const std::set<std::string>& unknownToo = {})
    {
        const size_t mark = decoder.Mark();
        this->Show();
        EXPECT_TRUE(this->WaitIdle());
        std::vector<Request> got;
        EXPECT_TRUE(PumpUntil([&] {
            got = decoder.Since(mark);
            return got.size() >= keys.size() && got.back().answered;
        }));
        Pump(200);  // nothing more comes
        got = decoder.Since(mark);
        Strings asked;
        for (const Request& r : got) {
            asked.push_back(r.command);
            if (!unknownToo.count(r.command)) {
                for (const char* refusal : {"unknown", "unsupported", "ERR", "INVALID"})
                    EXPECT_NE(r.answer, refusal) << r.command;
            }
        }
        EXPECT_EQ(asked, keys);
        return got;
    }
    // The writes from a mark on, each key once, each taken by the decoder; key -> value sent.
    std::map<std::string, std::string> Writes(size_t mark, size_t count)
    {
        std::vector<Request> got;
        EXPECT_TRUE(PumpUntil([&] {
            got.clear();
            for (const Request& r : decoder.Since(mark))
                if (r.command.rfind("set::", 0) == 0)
                    got.push_back(r);
            return got.size() >= count && got.back().answered;
        }, 20000));
        std::map<std::string, std::string> sent;
        for (const Request& r : got) {
            EXPECT_TRUE(sent.emplace(KeyOf(r.command), ValueOf(r.command)).second) << "sent twice: " << r.command;
            EXPECT_TRUE(r.answer == "DONE" || r.answer == "NONE" || r.answer == "ON" || r.answer == "OFF")
                << r.command << " -> " << r.answer;
        }
        EXPECT_EQ(sent.size(), count);
        return sent;
    }

    RealDecoder& decoder = RealDecoder::Get();
    Setting<int> decoderPort{ENC_PORT, decoder.port()};
    OwnPrefFile pref;
};

// A changed value of a row as the user makes it: the next entry of a choice, the other state of
// a box, one more in a spin box, the given text entered.
void ChangeRow(ConfGadget& g, const std::string& text = std::string())
{
    wxControl* c = g.control;
    if (auto* choice = dynamic_cast<wxChoice*>(c)) {
        Choose(choice, (choice->GetSelection() + 1) % int(choice->GetCount()));
    } else if (auto* check = dynamic_cast<wxCheckBox*>(c)) {
        Tick(check, !check->GetValue());
    } else if (auto* spin = dynamic_cast<wxSpinCtrl*>(c)) {
        spin->SetValue(spin->GetValue() + 1);
    } else if (auto* box = dynamic_cast<wxTextCtrl*>(c)) {
        box->ChangeValue(text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, box->GetId());
        enter.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(enter);
    }
}

// Where the decoder keeps each key the pages write (the same name where absent).
const std::map<std::string, std::string> kProfileName = {
    {"standby_video", "EnableStandByImage"}, {"latency", "EnableLatencyControl"}, {"show_audio", "ShowAudioLevel"},
    {"DownmixType", "SwapRC"},
    {"jitter", "NETWORK_JITTER"}, {"jitter2", "NETWORK_JITTER2"}, {"autojittertimeout", "AUTOJITTERTIMEOUT"},
    {"port", "TargetPort"}, {"network::autojitter", "AUTOJITTER"}};

std::string ProfileName(const std::string& key)
{
    auto it = kProfileName.find(key);
    return it == kProfileName.end() ? key : it->second;
}

using OutputOnTheDecoder = OnTheDecoder<OrvelOutputPanel>;

TEST_F(OutputOnTheDecoder, EveryRowIsReadOnceWrittenOnceAndStoredAndALutWithAColonLoads)
{
    // A 3D and a 1D LUT in a folder whose name holds ':' and '%'.
    const std::string folder = pref.dir.file("Grade:A 100%");
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    const std::string look = folder + "/look:1.cube", curve = folder + "/curve.cube";
    std::string cube = "TITLE \"look\"\nLUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i)
        cube += std::to_string(i & 1) + " " + std::to_string((i >> 1) & 1) + " " + std::to_string(i >> 2) + "\n";
    testutil::WriteFile(look, cube);
    testutil::WriteFile(curve, "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
    Close();
    {
        LUT_man slots;
        slots.set_fname(0, 1, look);
        slots.set_fname(1, 0, look);
        slots.set_fname(2, 2, curve);
    }
    Setting<bool> lutConfig{ENABLE_3D_LUT_CONFIG, true};
    Setting<int> lutStyle{USE_RADIO_3D_LUT_CONF, 1};
    Setting<bool> hideDolby{HIDE_DOLBY_VISION_OUTPUT, false};
    Setting<bool> audioTimer{ENABLE_SHOW_AUDIOTIMER_SWICH, true};
    Build();

    Strings reads = kOutputFieldPolls;
    reads.insert(reads.begin() + 3, {"get::show_audio", "get::show_timer"});
    reads.insert(reads.end(), kOutputLutPolls.begin(), kOutputLutPolls.end());
    ShowAndCheckReads(reads);

    // Every row once, then every LUT row once.
    const size_t mark = decoder.Mark();
    size_t rows = 0;
    for (ConfGadgetList* list : {&page->general, &page->video, &page->hdmi, &page->noMeta, &page->override_})
        for (ConfGadget& g : list->items) {
            ChangeRow(g, g.field == &pf_ForceMasterMin ? "0.0001" : "1000");
            ++rows;
        }
    const int entries[LUT_man::kRows] = {2, 1, 3, 0};  // the look in two rows, the curve, none
    for (int r = 0; r < LUT_man::kRows; ++r) {
        page->radioBoxes[r]->SetSelection(entries[r]);
        wxCommandEvent e(wxEVT_RADIOBOX, page->radioBoxes[r]->GetId());
        e.SetInt(entries[r]);
        page->radioBoxes[r]->GetEventHandler()->ProcessEvent(e);
    }
    ASSERT_TRUE(WaitIdle());
    const std::map<std::string, std::string> sent = Writes(mark, rows + LUT_man::kRows);

    // The paths went escaped and came out whole: stored, and loaded (a file the reader refuses
    // answers -1, not DONE).
    EXPECT_EQ(sent.at("LUT_3d1_file"), _escapeEncOpt(look));
    EXPECT_NE(sent.at("LUT_3d1_file").find("%3A"), std::string::npos);
    EXPECT_EQ(sent.at("LUT_1d1_file"), _escapeEncOpt(curve));
    const std::map<std::string, std::string> lutStored = {
        {"LUT_3d1_file", look}, {"LUT_3d2_file", look}, {"LUT_1d1_file", curve}, {"LUT_fc_file", ""}};
    for (const auto& [key, path] : lutStored)
        EXPECT_EQ(decoder.Stored(key), path) << key;
    // The standby delay goes as the menu action of its choice; the profile holds its seconds.
    const std::string delay = Row<wxChoice>(page->general, 1)->GetStringSelection().utf8_string();
    EXPECT_EQ(decoder.Stored("StandbyDelayTimeSec"), std::to_string(atoi(delay.c_str()))) << delay;
    for (const auto& [key, value] : sent) {
        // The timer overlay is a running state only: read back below.
        const bool elsewhere = key.rfind("LUT_", 0) == 0 || key.rfind("action::", 0) == 0 || key == "show_timer";
        EXPECT_TRUE(elsewhere || decoder.Stored(ProfileName(key)) == value) << key << " " << value;
    }

    // Shown again: the page reads what it wrote, and the LUT rows show their slots.
    Close();
    Build();
    const std::vector<Request> again = ShowAndCheckReads(reads);
    auto timer = std::find_if(again.begin(), again.end(), [](const Request& r) { return r.command == "get::show_timer"; });
    ASSERT_NE(timer, again.end());
    EXPECT_EQ(timer->answer, sent.at("show_timer"));
    for (int r = 0; r < LUT_man::kRows; ++r)
        EXPECT_EQ(page->radioBoxes[r]->GetSelection(), entries[r]) << r;
    EXPECT_EQ(Text(page->noMeta.items[3].control), "0.0001");
}

class NetworkOnTheDecoder : public OnTheDecoder<OrvelNetworkPanel> {
protected:
    void SetUp() override
    {
        OnTheDecoder::SetUp();
        ASSERT_TRUE(PumpUntil([&] { return !page->ports.empty(); }));  // the file task is done
    }
    Setting<std::string> portFile{portlist_file, pref.dir.file("portlist.xml")};
    Setting<std::string> pullFile{pulldec_file, pref.dir.file("PULL_DEC.xml")};
};

TEST_F(NetworkOnTheDecoder, EveryRowIsReadOnceWrittenOnceAndStored)
{
    using P = OrvelNetworkPanel;
    // The decoder has no IP mode key of that name: the page leaves the row alone.
    ShowAndCheckReads(kNetworkPolls, {"get::dec_net"});

    // Apply with every reception row changed, the automatic jitter after it (it locks the
    // jitter rows), then a pull connection started.
    const size_t mark = decoder.Mark();
    page->network.setText(P::kMulticast, "239.4.5.6");
    for (int row : {P::kTimeout, P::kJitter, P::kJitter2, P::kTargetPort})
        ChangeRow(page->network.items[size_t(row)]);
    // Counted before the click: the read-back may arrive while the commands drain.
    const int passesBefore = passes;
    Click(ButtonLabelled(page, "Apply"));
    ASSERT_TRUE(WaitIdle());
    auto* automatic = Row<wxCheckBox>(page->network, P::kAutoJitter);
    ASSERT_TRUE(PumpUntil([&] { return passes > passesBefore; }));  // read back after Apply
    Tick(automatic, !automatic->GetValue());
    ASSERT_TRUE(WaitIdle());
    page->pull.setText(P::kIpv4, "127.0.0.1");
    page->pull.setText(P::kLogin, "cam:1");
    page->pull.setText(P::kPassword, "p%w:d");
    page->pull.setText(P::kProducer, "R&D <2>");
    DialogAnswer answer([](wxDialog*) { return wxID_OK; });
    Click(page->startButton);
    ASSERT_TRUE(WaitIdle());
    const std::map<std::string, std::string> sent = Writes(mark, 8);

    for (const char* key : {"MulticastIP", "autojittertimeout", "jitter", "jitter2", "port"})
        EXPECT_EQ(decoder.Stored(ProfileName(key)), sent.at(key)) << key;
    EXPECT_EQ(decoder.Stored("AUTOJITTER"), sent.at("network::autojitter") == "ON" ? "1" : "0");
    EXPECT_EQ(sent.at("IpMode"), "2");
    EXPECT_EQ(decoder.Stored("IpMode"), "2");
    // The connection is stored unescaped, the password only as its digest.
    const std::map<std::string, std::string> live = {
        {"LiveIp", "127.0.0.1"}, {"LiveLogin", "cam:1"}, {"LiveNet2", "R&D <2>"}};
    for (const auto& [name, value] : live)
        EXPECT_EQ(decoder.Stored(name), value) << name;
    const std::string digest = decoder.Stored("LivePass");
    EXPECT_EQ(digest.size(), 32u);
    // Read back after Start: the digest never came over the wire nor into the box.
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<Request> got = decoder.Since(mark);
        return !got.empty() && got.back().command == "get::IpLiveConn" && got.back().answered;
    }));
    Pump(100);
    for (const Request& r : decoder.Since(mark))
        EXPECT_EQ(r.answer.find(digest), std::string::npos) << r.command;
    EXPECT_EQ(Text(page->pull.items[P::kPassword].control), "");
    EXPECT_EQ(Text(page->pull.items[P::kProducer].control), "R&D <2>");
    EXPECT_EQ(decoder.Profile().find("p%w:d"), std::string::npos);
    EXPECT_EQ(decoder.Out().find("p%w:d"), std::string::npos);  // masked in the decoder's log too
}

using SystemOnTheDecoder = OnTheDecoder<SystemPanel>;

TEST_F(SystemOnTheDecoder, TheDecoderRowsAreReadOnce)
{
    Close();
    Setting<int> mode{app_mode, 2};
    Build();
    // The decoder keeps no kit name: the row says so.
    const std::vector<Request> got = ShowAndCheckReads(kSystemPolls, {"get::Meta_KitName"});
    ASSERT_EQ(got.size(), kSystemPolls.size());
    EXPECT_EQ(Text(page->info.items[1].control), got[0].answer);  // the decoder's version
    EXPECT_EQ(Text(page->info.items[4].control), got[2].answer);  // its address
}

using EncryptOnTheDecoder = OnTheDecoder<OrvelEncryptPanel>;

TEST_F(EncryptOnTheDecoder, ATypedKeyIsWrittenOnceAndKeptOnlyAsItsDigests)
{
    const std::vector<Request> read = ShowAndCheckReads({"get::EncryptionKey"});
    ASSERT_EQ(read.size(), 1u);
    // The answer is a state for the label, never a key in the box; an empty Apply sends nothing.
    EXPECT_EQ(page->stateText->GetLabel(), OrvelEncryptPanel::keyState(read[0].answer));
    EXPECT_EQ(page->keyBox->GetValue(), "");
    const std::string before = decoder.Stored("DecryptionKey1");
    const size_t mark = decoder.Mark();
    Click(page->applyButton);
    ASSERT_TRUE(WaitIdle());
    Pump(100);
    EXPECT_TRUE(decoder.Since(mark).empty());
    page->keyBox->ChangeValue("n3w pass");
    Click(page->applyButton);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Writes(mark, 1).count("EncryptionKey"), 1u);
    EXPECT_NE(decoder.Stored("DecryptionKey1"), before);
    EXPECT_EQ(decoder.Stored("DecryptionKey1").size(), 32u);
    EXPECT_EQ(decoder.Profile().find("n3w pass"), std::string::npos);
}

}  // namespace
