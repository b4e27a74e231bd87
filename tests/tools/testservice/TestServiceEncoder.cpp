// The encoder profile: what the console asks of an encoder service.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestService.h"
#include "framework/EncOptEscape.h"

namespace testsvc {

namespace {

constexpr int kPresetSlots = 40;
// Action numbers from here on apply a preset, one number per slot: 1510 is slot 0 and 1549 is slot
// 39.
constexpr int kPresetActionFirst = 1510;

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// A number that is the whole text.
bool Number(const std::string& text, long& value)
{
    // The value is written even when the result is false: 0 for an empty text, 12 for "12x".
    // Callers have to test the result before they rely on it.
    char* end = nullptr;
    value = strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == 0;
}

// Empty parts are kept, so "a::b" split at ':' gives "a", "" and "b", and an empty text gives one
// empty part.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

}  // namespace

const char* EncoderDefaults()
{
    // A key has to be listed here or in the seed before a general "set::" accepts it, so the
    // entries with empty values matter as well. The capture lists hang together: a driver id from
    // the first list is part of the device list's key, and driver and device id together form the
    // key of an input list.
    return "inputsignal=1920x1080p50\n"
           "networkmode=UNICAST\n"
           "INFO::C-BITRATE=12000\n"
           "isRecording=0\n"
           "abn_status=0\n"
           "sdi_error=0\n"
           "INFO::DROP-CAP=0\n"
           "INFO::DROP-ENC=0\n"
           "INFO::QUALITY=HIGH\n"
           "INFO::FRAME-DELAY=2\n"
           "INFO::SHUFFLE=0\n"
           "INFO::BUFFER=40ms\n"
           "INFO::BYTES=0\n"
           "INFO::PACKETS=0\n"
           "CaptureDolbyRaw=0\n"
           "DolbyInfo_Present=0\n"
           "packetsize=1400\n"
           "INFO::D0=\n"
           "INFO::D1=\n"
           "INFO::N0=\n"
           "INFO::N1=\n"
           "UseMPUDP=0\n"
           "Meta_Network1=\n"
           "bitrate=12000\n"
           "iframe=200\n"
           "EncryptionKey=\n"
           "CaptureDriverList=drv1[Driver 1]:drv2[Driver 2]\n"
           "CaptureDeviceList::drv1=0[Card]:1[Card 2]\n"
           "CaptureDeviceList::drv2=0[Virtual]\n"
           "CaptureInputList::drv1::0=In1(1):In2(2)\n"
           "CaptureInputList::drv1::1=SDI(0)\n"
           "CaptureInputList::drv2::0=Pattern(7)\n"
           "CaptureDriver=drv1\n"
           "CaptureDevice=0\n"
           "CaptureInputName=In1(1)\n";
}

TestService::Answer TestService::Encoder(const std::string& request)
{
    Answer answer;
    if (StartsWith(request, "get::")) {
        const std::string key = request.substr(5);
        long n;
        // These names are tested before the store, so a seed line for one of them would not be
        // seen. Each range test relies on Number having filled n first. After three pictures,
        // interface 1 reports sent=301 and lost=1. A preset slot that was never saved answers an
        // empty text, not "unknown".
        if (key == "isStreaming")
            answer.text = Result(streaming_ ? "1" : "0");
        else if (key == "audiolevels")
            answer.text = Result(AudioLevels(32));
        else if (key == "stats_int_num")
            answer.text = Result(std::to_string(options_.interfaces));
        else if (StartsWith(key, "stats_int::") && Number(key.substr(11), n) && n >= 0 && n < options_.interfaces)
            answer.text = Result("name=if" + std::to_string(n) + ";addr=10.0.0." + std::to_string(n + 1) +
                                 ";sent=" + std::to_string(frames_ * 100 + uint32_t(n)) + ";lost=" + std::to_string(n));
        else if (StartsWith(key, "presetname::") && Number(key.substr(12), n) && n >= 0 && n < kPresetSlots)
            answer.text = Result(Value("presetname::" + std::to_string(n)));
        else
            answer.text = Result(Known(key) ? Value(key) : "unknown");
        return answer;
    }
    if (StartsWith(request, "set::")) {
        // The search starts after "set::", and only the first separator counts, so a value may
        // hold "::" itself. Without a separator the value is empty.
        const size_t sep = request.find("::", 5);
        const std::string key = request.substr(5, sep == std::string::npos ? std::string::npos : sep - 5);
        const std::string value = sep == std::string::npos ? std::string() : _unescapeEncOpt(request.substr(sep + 2));
        long n = 0;
        if (key == "action") {
            // Action 1512 is answered "DONE" and leaves "2" in "preset_applied", where a test can
            // read it with Value. Whole numbers outside the preset range are answered "DONE" too
            // and change nothing.
            answer.text = Result(Number(value, n) ? "DONE" : "ERR");
            if (n >= kPresetActionFirst && n < kPresetActionFirst + kPresetSlots)
                Store("preset_applied", std::to_string(n - kPresetActionFirst));
        } else if (key == "PresetShortName") {
            // Name and flags are only remembered here; "preset_save" writes them to a slot, so
            // both have to be sent before it. They stay for the next save.
            presetName_ = value;
            answer.text = Result("DONE");
        } else if (key == "PresetPresent") {
            presetFlags_ = Number(value, n) ? int(n) : 0;
            answer.text = Result("DONE");
        } else if (key == "preset_save") {
            const bool slot = Number(value, n) && n >= 0 && n < kPresetSlots;
            // With flags of 0 the slot gets an empty name, which is how a preset is deleted.
            if (slot)
                Store("presetname::" + std::to_string(n), presetFlags_ ? presetName_ : std::string());
            answer.text = Result(slot ? "DONE" : "ERR");
        } else if (key == "CaptureDevice" || key == "CaptureInputName") {
            // "driver::device" and "driver::device::input": the service answers the device id,
            // and the input as its list names it, "name(number)".
            const size_t last = value.rfind("::");
            // For "drv1::0::In2" the name is "In2" and the list key ends in "drv1::0"; its item
            // "In2(2)" is what gets stored. For the device "drv1::1" just "1" is stored.
            const std::string name = last == std::string::npos ? value : value.substr(last + 2);
            std::string stored = name;
            // The "(" in the comparison keeps "In1" from matching an item such as "In10(3)".
            // Without a matching item the name is stored as it came.
            if (key == "CaptureInputName" && last != std::string::npos)
                for (const std::string& item : Split(Value("CaptureInputList::" + value.substr(0, last)), ':'))
                    if (item.compare(0, name.size() + 1, name + "(") == 0)
                        stored = item;
            Store(key, stored);
            answer.text = Result("DONE");
        } else if (Known(key)) {
            // Only existing keys can be set, so a misspelt name shows up as "unknown" and creates
            // no entry.
            Store(key, value);
            answer.text = Result("DONE");
        } else {
            answer.text = Result("unknown");
        }
        return answer;
    }
    if (request == "restart") {
        // A second restart moves the end further out. Other commands are answered as usual in the
        // meantime.
        restartEnd_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.restartMs);
        answer.text = Result("1");
    } else if (request == "isrestarting") {
        answer.text = Result(Restarting() ? "1" : "0");
    } else if (request == "start" || request == "stop") {
        streaming_ = request == "start";
        answer.text = Result("1");
    } else if (request == "quit") {
        answer.text = Result("1");
        // Only raises the flag for WaitQuit; the service goes on answering until Stop is called.
        if (!options_.ignoreQuit)
            quit_ = true;
    } else if (request == "getbmp" || request == "getjpg") {
        // Sent as the bare image, without "result=".
        answer.text = Picture(request == "getbmp");
    } else {
        // A stored key can be read without "get::", but the computed ones such as "isStreaming"
        // cannot, and a missing key is "unsupported" here where a get says "unknown".
        answer.text = Result(Known(request) ? Value(request) : "unsupported");
    }
    return answer;
}

}  // namespace testsvc
