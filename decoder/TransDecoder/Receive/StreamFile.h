// Recorded stream files (".zolt3"): recording the received packets, and the "File Play" thread
// that feeds a recorded file into the receive stack instead of the network.
//
// File: "ZOLT", u32 version, u16 width and u16 height of the stream format (little-endian), then
// records until the end: u8 0xB6, u32 length L (8 + payload), L bytes of packet (header and
// payload).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr char kStreamFileMagic[4] = {'Z', 'O', 'L', 'T'};
constexpr uint32_t kStreamFileVersion = 562177;
constexpr size_t kStreamFileHeader = 12;
constexpr unsigned kStreamFileMaxWidth = 4096;
constexpr unsigned kStreamFileMaxHeight = 2160;
constexpr uint8_t kStreamRecordMark = 0xB6;
constexpr size_t kStreamRecordHead = 5;
constexpr uint32_t kStreamRecordMax = 2000;  // longest packet a record may hold
// The reader pauses while the receive buffer holds this many packets.
constexpr size_t kFilePlayMaxHeld = 65436;

// The playback reader has reached the end of its file: the buffer then releases everything.
extern std::atomic<bool> EndOfVideoFile;
// The open recording file, -1 when none (RecvCS).
extern int StoreFD;

// Opens the recording file when recording is on, none is open and a stream is current (RecvCS is
// taken). A name already taken gets a suffix; nothing is overwritten.
void FileStoreOpen();
// Writes one record of a packet (header and payload), opening the file when none is open. Used
// for the raw packets of receive-only mode and for the packets the frame assembler extracts.
void FileStorePacket(const void* packet, size_t length);
// Closes the recording file (stream drop, transport close); the next stream starts a new one.
void FileStoreClose();

// Reads the records of a recorded file one by one (through the file source), skipping damaged
// ones: a length outside 1..2000 is passed over and the scan for the next record mark goes on.
class CStreamFileReader {
public:
    enum EResult { kRecord, kEnd, kStopped };

    // quit (may be null): the reader stops when it turns true during a read that waits.
    CStreamFileReader(FILE* file, const std::atomic<bool>* quit) : file_(file), quit_(quit) {}
    // The next whole record into packet (kStreamRecordMax bytes): kRecord with its length; kEnd
    // at the end of the file or after a read error (logged); kStopped when the quit flag cut a
    // read short (a download then goes on at the next start).
    EResult Next(uint8_t* packet, uint32_t* length);

private:
    bool Read(void* out, size_t n, EResult* stop);

    FILE* file_;
    const std::atomic<bool>* quit_;
    bool rejected_ = false;  // a bad length was met since the last whole record
};

// Body of the thread "File Play": feeds the records of the playback file (a FILE* of the file
// source) to the receive stack, then sets EndOfVideoFile.
uint32_t FilePlayThread(void* file);
