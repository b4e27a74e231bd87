// What the console's decoder pages rely on of the decoder's control port, as one table of
// requests and checks sent through the console's own client. It runs against the test service's
// decoder profile and, once the decoder serves its control port, against orvel-decoder.
#pragma once
#include <string>
#include <vector>

// Runs every case in order against host:port (it ends with "quit", so the service ends).
// Returns one line per failed case; empty when the service keeps the contract.
std::vector<std::string> RunDecoderContract(const char* host, int port);
