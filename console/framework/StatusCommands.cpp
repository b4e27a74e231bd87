#include "StatusCommands.h"

// "abn_status" and "sdi_error" are words of their own, sent without "get::".
const __cmd_type_a _cmd_type_a_list[kStatusCommands] = {
    {"get::inputsignal", "s", 0, "N/A", 0.0},
    {"get::networkmode", "s", 0, "N/A", 0.0},
    {"get::INFO::C-BITRATE", "s", 0, "N/A", 0.0},
    {"get::isStreaming", "i", 0, "", 0.0},
    {"get::isRecording", "i", 0, "", 0.0},
    {"abn_status", "i", 0, "", 0.0},
    {"sdi_error", "i", -1, "", 0.0},
    {"get::INFO::DROP-CAP", "i", -1, "", 0.0},
    {"get::INFO::DROP-ENC", "i", -1, "", 0.0},
    {"get::INFO::QUALITY", "s", 0, "", 0.0},
    {"get::INFO::FRAME-DELAY", "i", 0, "", 0.0},
    {"get::INFO::SHUFFLE", "i", 0, "", 0.0},
    {"get::INFO::BUFFER", "s", 0, "", 0.0},
    {"get::INFO::BYTES", "s", 0, "", 0.0},
    {"get::INFO::PACKETS", "i", 0, "", 0.0},
    {"get::CaptureDolbyRaw", "i", 0, "", 0.0},
    {"get::DolbyInfo_Present", "i", 0, "", 0.0},
    {"get::packetsize", "i", 0, "", 0.0},
    {"get::INFO::D0", "s", 0, "", 0.0},
    {"get::INFO::D1", "s", 0, "", 0.0},
    {"get::INFO::N0", "s", 0, "", 0.0},
    {"get::INFO::N1", "s", 0, "", 0.0},
    {"get::UseMPUDP", "i", 0, "", 0.0},
    {"get::Meta_Network1", "s", 0, "", 0.0},
};
