/*
 * Holds the single stream record shared by the receive code.
 */
#include "TransDecoder/Receive/ReceiveStream.h"

CStream Stream;
