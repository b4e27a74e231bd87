// Test-only ZOLT5 stream writer: everything a test needs to make coded decision streams,
// sections, frame headers, slice frames and their codec packets. It shares no code with the codec;
// it follows the format's own rules and was checked against a reader of its own
// (tests/tools/zolt5/*Test.cpp).
//
// Decision streams (context decoder round trips):
//
//   zolt5w::CodedDecisions c;
//   zolt5w::EncodeDecisions(zolt5w::MixedSource(1000000, seed), c);
//   // a decoder started on c.bytes (all 1024 contexts clear, limit c.bytes.size()) returns
//   // c.decisions[i].bit when asked with c.decisions[i].context, and has then taken every byte.
//   zolt5w::ArithEncoder enc; enc.EncodeBit(ctx, bit); ...      // by hand (the shared coder)
//
// Sections (3-byte heads: value v, length L = 2v, bit 23 raw):
//
//   zolt5w::Section s;
//   zolt5w::RawSection(id, data, n, s);      // odd strings get a zero byte
//   zolt5w::PackedSection(id, data, n, s);   // s.body: exactly the bytes an unpacker takes, >= 4
//   zolt5w::ArithSection(id, enc, s);        // a coder run, raw
//   zolt5w::EmptySection(id, raw);           // 00 00 80 or 00 00 00
//   // s.content is what a reader of the section sees; s.Occupied() what it occupies.
//   zolt5w::BitWriter bits; bits.PutBits(v, n); // fields read least significant bit first; a
//                                               // reader takes at most 25 bits in one read
//
// Frames:
//
//   zolt5w::FrameHeader h;
//   zolt5w::HeaderFor(zolt5w::kFrameP, 1920, 144, h); // short form when the table has both
//   zolt5w::LongHeader(type, 4096, 576, h);            // or by hand: indices, attributes, type byte
//   zolt5w::SliceFrameBuilder b; b.Start(h);
//   b.AddArith(16, mv0); ... b.AddByteArray(1, quant);   // in the order of the frame type
//   zolt5w::SliceFrame f; b.Build(f);                  // f.bytes: size field first
//   zolt5w::MakeFrameOfSize(h, 510000, f);             // size-limit cases
//   zolt5w::MakeRandomFrame(zolt5w::RandomFrameOptions(), seed, f); // arbitrary sections
//
// Codec packets (short headers: one packet or sub-blocks; long headers: grouped numbering):
//
//   zolt5w::Packetisation p;
//   zolt5w::Packetise(f, zolt5w::PacketOptions(), p);   // fewest packets
//   zolt5w::PacketiseInto(f, 600, o, p);                // exactly 600 (long form: 3 groups)
//   zolt5w::RandomPacketise(f, seed, o, p);             // another path to the same frame
//   o.omit = {4, 5}; o.patchSize = true;                // sections left out
//   // p.expected: the frame a reassembly must rebuild from p.packets, empty when it must fail.
//   zolt5w::PacketList l = p.List();                    // network faults, ZOLT5 numbering
//   l.DropIndex(517); l.Duplicate(0);
//   auto collected = l.InIndexOrder();                  // as a collector hands them over
//   auto ptrs = collected.Pointers(); auto lens = collected.Lengths();
//   zolt5w::BuildPackets(f, handMadePlan, o, p);        // sub-blocks of your own
//
// I frames from 12-bit pictures, with the decoder's picture predicted sample for sample:
//
//   zolt5w::Picture pic = zolt5w::MakeTestPicture(1920, 144, zolt5w::kSampling422, seed, 10);
//   zolt5w::EncodedIntraFrame f;
//   zolt5w::EncodeIntraFrame(pic, zolt5w::IntraOptions(), f); // f.frame, f.model
//   zolt5w::IntraOptions o = zolt5w::IntraOptions::NearLossless(); // every step 1
//   o.scanLength = 1; o.scan = zolt5w::kScanAllField; o.quantIndex = -1; ...
//   zolt5w::EncodeIntraSlices(frame, {144, 144, ...}, o, slices); // one frame per slice
//   zolt5w::WriteIntraFrame(handMadeContent, frame);   // any levels, scan bits, quant indices
//   zolt5w::ReconstructIntra(content, model);          // the decoder's picture of a content
//   zolt5w::BuildQuantTables(a, b, type, tables); zolt5w::QuantSectionBytes(params, bytes);
//   zolt5w::IdctX8 / IdctX4 / IdctDc, ForwardScaled     // the transforms (ScaledTransform.h)
//
// P and R frames, closed loop (InterEncoder.h), with the decoder's pictures predicted sample for
// sample (prediction, spare lines, edge smoothing, residual: InterPrediction.h, InterFrame.h):
//
//   zolt5w::InterEncoder enc; enc.Init(1920, {544, 544}, zolt5w::kSampling422);
//   enc.EncodeI(pic, zolt5w::IntraOptions(), f);       // f.slices[i].frame, f.slices[i].model
//   zolt5w::InterOptions o; o.vectorX = 3; o.prediction = zolt5w::kPredictField;
//   enc.EncodeP(nullptr, o, f);                        // zero residual, every mode
//   o.residual = true; o.maxLevel = 2; enc.EncodeP(&next, o, f);
//   zolt5w::WriteInterFrame(content, recycle, records, frame); // by hand: plans, blocks, levels
//   zolt5w::MotionRecords(plan, g, recycle, records);  // the decoder's records of a plan
//   zolt5w::FetchLuma / FetchChroma / FilterVerL ...    // the kernels (FetchKernels.h)
//
// All functions report through the zolt5w::WriterResult codes (0 success).
#pragma once

#include "CodecPackets.h"
#include "DecisionStream.h"
#include "FetchKernels.h"
#include "FrameHeader.h"
#include "InterEncoder.h"
#include "InterFrame.h"
#include "InterPrediction.h"
#include "IntraFrame.h"
#include "IntraSliceEncoder.h"
#include "MotionBlock.h"
#include "Picture12.h"
#include "RecycleMap.h"
#include "ScaledTransform.h"
#include "SectionWriter.h"
#include "SliceFrame.h"
#include "SparePicture.h"
#include "StepTables.h"
#include "Zolt3Shared.h"
