// The LUT setters the control port calls while the pipeline runs: the file is loaded first,
// outside the lock, then installed in the running output converter under DecoderMutex (nothing
// is installed without one); an empty path removes the LUT. 0, or -1 when the file cannot be
// loaded (the current LUT stays).
#pragma once

int OutputLut3D1File(const char* path);  // artistic 3D LUT
int OutputLut3D2File(const char* path);  // calibration 3D LUT
int OutputLut1D1File(const char* path);  // calibration 1D LUT (three curves)
int OutputFCFile(const char* path);      // false-colour table
