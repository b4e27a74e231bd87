// STAND-IN until file playback is built: the "File Play" thread reads nothing and reports the end
// of the file at once.
#include "Common/Log.h"
#include "TransDecoder/Receive/StreamFile.h"

uint32_t FilePlayThread(void*)
{
    EndOfVideoFile = true;
    LogPrint(3, LogTimer(), "NETS", "END OF FILE, exit %s", "FilePlayThread");
    return 0;
}
