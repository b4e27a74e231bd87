// Test-only ZOLT3 stream writer: everything a test needs to make slice frames and codec packets.
//
//   zolt3w::ArithEncoder dc;                       // context-coded stream, all contexts clear
//   dc.EncodeBit(1023, 1); ...
//   zolt3w::SliceFrameBuilder b;
//   b.Start(zolt3w::kFrameI, 720, 576);            // or StartIndices() for any table entry
//   b.AddByteArray(1, quant);                      // byte arrays: stored or packed, the shorter
//   b.AddArith(5, dc);                             // streams: stored, from the encoder's run
//   ...                                            // sections in the order of the frame type
//   zolt3w::SliceFrame frame;
//   b.Build(frame);                                // frame.bytes is the slice frame
//
//   std::vector<zolt3w::CodecPacket> packets;
//   zolt3w::Packetise(frame, zolt3w::PacketOptions(), packets);   // or PacketiseInto(frame, n, ...)
//   zolt3w::PacketList list(packets);
//   list.DropIndex(2); list.Duplicate(0);          // network faults
//   auto collected = list.InIndexOrder();          // as a slice collector hands them over
//   auto ptrs = collected.Pointers(); auto lens = collected.Lengths();
//
// I frames from pictures, with the decoder's picture predicted sample for sample:
//
//   zolt3w::Picture pic = zolt3w::MakeTestPicture(352, 288, zolt3w::kSampling420, seed);
//   zolt3w::EncodedIFrame f;
//   zolt3w::MakeIFrame(pic, zolt3w::IFrameOptions(), f); // f.frame.bytes, f.decoded
//   zolt3w::MakeFlatIFrame(64, 48, zolt3w::kSampling422, y, cb, cr, f);
//   zolt3w::IntraEncoder enc; enc.Init(w, h, s);          // a sequence into one slice decoder
//   enc.Encode(pic, options, f); enc.EncodeContent(handMade, f); enc.EncodeNoCoefficients(f);
//
// Sequences of I, P, R and skip frames over the slices of a picture, closed loop, with each
// slice's decoded picture predicted by the writer's own model of a decoder (InterEncoder.h):
//
//   zolt3w::InterEncoder enc; enc.Init(1920, {144, 144, ...}, zolt3w::kSampling422);
//   zolt3w::EncodedFrame f;
//   enc.EncodeI(picture, zolt3w::IFrameOptions(), f);
//   zolt3w::InterOptions o; o.vectorX = 3; o.residual = zolt3w::kResidualCoded;
//   enc.EncodeInter(&next, o, f);                 // f.slices[i].frame.bytes, .decoded
//   enc.EncodeSkip(f);
//
// Lower layers: WriteIFrame (IFrameWriter.h) from per-block DCs and coefficients,
// WriteInterFrame (PFrameWriter.h) from motion units, macroblocks and blocks, WriteMotion
// (MotionWriter.h), the refresh map (RefreshMap.h), EncodeDc / EncodeAc (CoefficientWriter.h),
// QuantSectionBytes (QuantTables.h); the model: SliceModel.h (pictures, margins, rotation),
// Prediction.h, Reconstruction.h, BlockFilters.h.
//
// All functions report through zolt3w::WriterResult codes.
#pragma once

#include "ArithEncoder.h"
#include "ArithTables.h"
#include "BitWriter.h"
#include "BlockFilters.h"
#include "BlockQuantiser.h"
#include "CoefficientWriter.h"
#include "FrameWriter.h"
#include "Geometry.h"
#include "IFrameWriter.h"
#include "InterEncoder.h"
#include "IntraEncoder.h"
#include "MotionRecord.h"
#include "MotionWriter.h"
#include "Packetiser.h"
#include "PFrameWriter.h"
#include "Picture.h"
#include "Prediction.h"
#include "QuantTables.h"
#include "RandomFrame.h"
#include "Reconstruction.h"
#include "RefreshMap.h"
#include "ScanOrder.h"
#include "Sections.h"
#include "SliceModel.h"
#include "SliceState.h"
#include "Transform.h"
#include "WriterResult.h"
