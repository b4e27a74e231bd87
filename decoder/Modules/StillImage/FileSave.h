// Still-image files written from planar frames: PNG (RGB with alpha) and JPEG, by the name's
// extension. Files are regular files with mode 0644, never written through a symbolic link.
#pragma once
#include "Common/VideoFrame.h"

// 0 when saved. -1 no path; -2 a path of fewer than 4 or more than 259 characters, or with
// checkAccess set a file that is not there to be written; -3 no extension; -5 an extension not
// known; else the format's own result.
int FileSave(const char* path, const VideoFrame& frame, int checkAccess);
// 0, -10 no memory, -11 no conversion, else the negated encoder error.
int FileSavePng(const char* path, const VideoFrame& frame);
// 0 when compressed (a file that cannot be written is only logged), 1 when compression failed,
// -10 no memory, -11 no conversion.
int FileSaveJpg(const char* path, const VideoFrame& frame, int quality);
