// The decoder's one logging call. Levels: <3 dropped, 3 info, 4 warning "!", 5 error "*", 6 notice ">".
#pragma once
#include <atomic>
#include <cstdint>

#include "Common/StrUtils.h"

extern int LogLevel;  // verbosity callers test before logging detail; LogPrint ignores it

int LogPrint(unsigned level, uint32_t ms, const char* tag, const char* fmt, ...) ORVEL_PRINTF(4, 5);
uint32_t LogTimer();
int LogToFile(const char* path, int append);
int closeLogFile();
int LogSendTo(int socket);
const char* ModelProduct();

// Replaces the millisecond source of LogTimer (tests drive the network-log idle rule with it).
void LogSetTickSource(uint64_t (*ticks)());

// The rate limits of lines that outside input can repeat start afresh whenever this changes, as if
// no line had been written yet (tests that check such lines, whatever ran before them).
extern std::atomic<uint32_t> LogLimitEpoch;
inline void LogLimitRestart() { LogLimitEpoch.fetch_add(1, std::memory_order_relaxed); }
