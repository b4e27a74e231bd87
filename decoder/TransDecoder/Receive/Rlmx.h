// Multi-path reception step of the network input: unwraps RLMX packets, keeps the table of stream
// sources, answers acknowledgements and delivers the selected source's packets to the consumer.
// Everything runs on the thread "IP Receive".
#pragma once
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

// One datagram (at least a stream packet header long) read from a socket slot; the buffer may be
// rewritten (sync-server replies).
void RLMX_Datagram(int slot, uint8_t* data, size_t length, const sockaddr_in& sender);
// Erases sources silent for 10 s, except the selected one while the decoder took data within
// 500 ms (activity in ms).
void IP_Src_EraseDead(int activity);
// Logs the source table.
void IP_Src_Log();
// Forgets the selected source (the table is kept).
void IP_Src_Unselect();
