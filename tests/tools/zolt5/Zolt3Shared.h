// What the ZOLT5 writer takes over unchanged from the ZOLT3 writer: the adaptive binary coder (the
// two generations decode with one model, one count update and one 24-bit renormalisation), the
// least-significant-bit-first bit writer, the slice geometry (planes, blocks, macroblocks, field
// lines), the zig-zag scan, the frame types with their section orders, which of those sections are byte arrays,
// the result codes, and the codec packet with its header writer and its list of network faults.
#pragma once

#include "ArithEncoder.h"
#include "ArithTables.h"
#include "BitWriter.h"
#include "FrameWriter.h"
#include "Geometry.h"
#include "Packetiser.h"
#include "RandomFrame.h"
#include "ScanOrder.h"
#include "WriterResult.h"

namespace zolt5w {

using zolt3w::ArithEncoder;
using zolt3w::BitWriter;
using zolt3w::CodecPacket;
using zolt3w::IsByteArraySection;
using zolt3w::PacketHeader;
using zolt3w::PacketList;
using zolt3w::WritePacketHeader;
using zolt3w::SectionOrder;

using zolt3w::FrameType;
using zolt3w::kFrameI;
using zolt3w::kFrameP;
using zolt3w::kFrameR;
using zolt3w::kFrameS;

using zolt3w::ByteArrayForm;
using zolt3w::kFormPacked;
using zolt3w::kFormShorter;
using zolt3w::kFormStored;

using zolt3w::WriterResult;
using zolt3w::kWriterBadArgument;
using zolt3w::kWriterBadDimension;
using zolt3w::kWriterBadOrder;
using zolt3w::kWriterOk;
using zolt3w::kWriterTooLong;
using zolt3w::kWriterTooManyPackets;

using zolt3w::kDefaultMaxPacketBytes;
using zolt3w::kPacketHeaderBytes;

using zolt3w::BlockLine;
using zolt3w::Geometry;
using zolt3w::kSampling420;
using zolt3w::kSampling422;
using zolt3w::kSampling444;

using zolt3w::kInvZigZag;
using zolt3w::kZigZag;

} // namespace zolt5w
