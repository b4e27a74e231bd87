// The command channel to the service program: one TCP connection per command. The client sends
// the command text, reads the reply until the service closes the connection, and closes. Any
// thread may call it; a silent or stalled service holds the caller no longer than the limits below.
#pragma once
#include <cstddef>
#include <string>

// The service's address (dotted IPv4, host names are not resolved) and port, set at start from
// the INI file and the command line, read at every call.
constexpr size_t ENC_HOST_SIZE = 112;  // at most 111 characters and the terminator
extern char ENC_HOST[ENC_HOST_SIZE];
extern int ENC_PORT;

// Flags of one call.
enum : int {
    ENCCMD_RAW = 1,           // raw bytes (a preview image): copied unchanged, larger receive buffer
    ENCCMD_STRIP_RESULT = 2,  // only the text after the last "result=" (all of it when it holds none)
    ENCCMD_QUIET = 4,         // without an output buffer the reply is not printed
};

// Limits of one call.
constexpr int kEncConnectTimeoutMs = 2000;  // a host that does not answer the connection
constexpr int kEncReplyDeadlineMs = 5000;   // from the connection to the end of the reply
constexpr int kEncWaitStepMs = 800;         // one wait for data
constexpr int kEncWorkBufferMin = 819200;   // replies are read into at least this much
constexpr int kEncRawReceiveBuffer = 400000;
constexpr int kEncDefaultCapacity = 163840;  // the capacity of _send_cmd_to_enc

extern "C" {

// Sends cmd to host:port. Stores at most capacity - 1 reply bytes in out and a closing zero; with
// out null prints the reply to standard output unless ENCCMD_QUIET is set; a capacity of 0 or
// less makes one read step and stores nothing. "msleep:N" with N > 0 pauses N ms and sends
// nothing. Returns the bytes stored (0 also for a pause or a null out), -1 when the socket, the
// connection or the work buffer fails.
int _send_cmd_to_enc3(const char* cmd, const char* host, int port, char* out, int capacity, int flags);
int _send_cmd_to_enc2(const char* cmd, const char* host, int port, bool raw, bool strip, char* out, int capacity);
// Capacity kEncDefaultCapacity: out holds at least that much, or is null.
int _send_cmd_to_enc(const char* cmd, const char* host, int port, bool raw, bool strip, char* out);

// The socket library needs no start or end here; both return 0.
int _enccmd3_init_winsock();
int _enccmd3_end_winsock();

}  // extern "C"

// The same to ENC_HOST:ENC_PORT.
int getEncParam(const std::string& cmd, char* out, bool raw, bool strip);
int getEncParam2(const std::string& cmd, char* out, int capacity, bool raw, bool strip);
int getEncParam3(const std::string& cmd, char* out, int capacity, int flags);
