#include "Video/Zolt51/Kernels.h"

namespace zolt5 {

ClearBlockFunc Clear64Short = C_Clear64Short;
DequantFunc DequantFull = C_DequantBlock<8, 8>;
DequantFunc DequantShort = C_DequantBlock<4, 4>;
TransformFunc IDCT_NT_X8 = C_AAN_IDCT_NTQ_X8;
TransformFunc IDCT_NT_X4 = C_AAN_IDCT_NTQ_X4;
DcTransformFunc IDCT_NT_DC = C_AAN_IDCT_DC;
ClipFunc ClipPixels = C_ClipPixels<12>;
AddResidualFunc Add8x8Residual = C_Add8x8Residual<12>;
BlockTransformFunc IdctIntraX8 = C_IdctIntraX8;
BlockTransformFunc IdctIntraX4 = C_IdctIntraX4;
BlockTransformFunc IdctInterX8 = C_IdctInterX8;
BlockTransformFunc IdctInterX4 = C_IdctInterX4;
DcBlockFunc IdctIntraDC = C_IdctIntraDC;
DcBlockFunc IdctInterDC = C_IdctInterDC;

}  // namespace zolt5
