// STAND-IN until recording and file playback are built: nothing is recorded and no file ends.
#include "TransDecoder/Receive/StreamFile.h"

std::atomic<bool> EndOfVideoFile{false};

void FileStorePacket(const void*, size_t) {}
void FileStoreClose() {}
