// The Dolby Vision status the control port reports ("DolbyInfo..." keys), and the readers of the
// metadata that arrives with the stream. Only the first band of a frame writes the status; the
// control port reads it without a lock, so each value is an atomic word of its own.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// 0 no metadata; 1 HDMI-form or embedded metadata; 2 a block built from a content-mapping record
// or embedded into R12L/R10L lines; after DolbyInfoUpdateCMU the record's version byte.
extern std::atomic<int> DolbyInfo_Present;
extern std::atomic<int> DolbyInfo_size;   // bytes of the last metadata
extern std::atomic<int> DolbyInfo_trims;  // trims, or extension blocks of the HDMI form
extern std::atomic<int> DolbyInfo_pq_min, DolbyInfo_pq_max, DolbyInfo_pq_avg;  // 12-bit PQ codes
// Reported by the control port; nothing fills them yet.
extern const char DolbyInfo_SourceIP[];
extern const char DolbyInfo_SourcePort[];

// Clears the status and re-reads the profile key "DolbyPrint" (metadata dumps to standard output).
void DolbyDecoderReset();
// The "DolbyPrint" switch as the last reset read it.
bool DolbyPrintEnabled();

// A content-mapping record: the status takes its version, size, trims and level-1 values.
// Non-zero (nothing changed) for a null record or one shorter than 146 bytes.
int DolbyInfoUpdateCMU(const uint8_t* record, size_t size);
// An HDMI-form display-management block (Dolby_ExtractInfoHDMI).
void DolbyInfoUpdateHdmi(const uint8_t* block, size_t size);
