// Local addresses the profile allows (owned by the main program).
#pragma once

class CProfSect;

// The n-th (from 0) local IPv4 address that the profile does not exclude, written into out
// (16 bytes); "N/A" and false when there is none. A null sect means DefSection.
bool GetAllowedIntIP(int n, char* out, CProfSect* sect = nullptr);
