// The LUT setters of a running pipeline, called by the control port when a LUT file setting
// changes. Each loads its file outside the lock, then installs it on the output converter under
// DecoderMutex; an empty path removes that LUT. 0 on success, and when no converter runs (the next
// one loads the stored path); -1 when the file does not load (the current LUT stays) or the
// converter did not take it (no LUT engine).
#pragma once

int OutputLut3D1File(const char* path);  // artistic 3D LUT
int OutputLut3D2File(const char* path);  // calibration 3D LUT
int OutputLut1D1File(const char* path);  // calibration 1D LUT of three curves
int OutputFCFile(const char* path);      // false colour
