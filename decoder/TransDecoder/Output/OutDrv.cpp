/*
 * Appends driver descriptors to a fixed table in call order, without checking for duplicates.
 */
#include "TransDecoder/Output/OutDrv.h"

constinit COutDrv* OutDrv[kOutDrvMax] = {};
constinit int OutDrvCount = 0;

int OutputDriverRegister(COutDrv* descriptor)
{
    if (!descriptor || OutDrvCount >= kOutDrvMax)
        return 0;
    OutDrv[OutDrvCount++] = descriptor;
    return 1;
}
