// The LUT engine's kernels, run by the compute device stand-in on the processor:
//   "LUT_PACK"   a source frame through the LUTs into one of the engine's output packings;
//   "LUT_INPL"   the same, written back into the frame's own planes;
//   "BLANK_PACK" black rows of an output packing.
// Function constants 0 to 4 (bools) are the flags of LutBlocks.h, constant 5 (unsigned) the source
// sampling. A kernel checks its bindings against the blocks before it reads or writes anything.
//
// What they compute, per pixel: the source sample (chroma of 4:2:2 and 4:2:0 shared by the pixels
// of a pair, and of two rows) to normalised R, G, B by the source block; then the artistic 3D LUT,
// the calibration 1D LUT, the calibration 3D LUT (3D tables over 0..1, tetrahedral), and false
// colour indexed by the source luma as a 12-bit code (R, G, B sources: Rec.709 weights); then the
// pack block's quantisation, for YCbCr outputs after its matrix. Subsampled outputs take the chroma
// of the even pixel of a pair and of the even row.
#pragma once

constexpr char kLutKernelPack[] = "LUT_PACK";
constexpr char kLutKernelInplace[] = "LUT_INPL";
constexpr char kLutKernelBlank[] = "BLANK_PACK";

// Adds the three kernels to the device's default library (once; later calls change nothing).
void LutKernelsRegister();
