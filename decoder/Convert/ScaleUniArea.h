// The plane scaler of banner and pattern pictures: CScaleUniLine across; down, a doubling of the
// height interpolates (vertical mode 1 two lines, 2 four lines, 3 six lines) and every other ratio
// takes the nearest source line. Used by one thread at a time.
#pragma once
#include <cstdint>

#include "Convert/ScaleUniLine.h"

class CScaleUniArea {
public:
    int verticalMode = 2;  // 1 linear, 2 four-line, 3 six-line

    // Sets the line scaler; the five numbers are kept only when it accepts the widths (and the
    // heights are at least 1).
    void SetDim(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int bits);
    // The band of source lines [firstLine, firstLine + lines) (src points to its first line) into the
    // destination plane (dst at its line 0). With neighbours the source lines just above and below
    // the band are read as well, so that the band's own lines come out as in one whole pass, and the
    // destination lines those neighbours map to are written too.
    void ProcessPart(const uint8_t* src, int srcStride, int firstLine, int lines, uint8_t* dst, int dstStride,
                     bool neighbours);
    void ScaleFull(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride);

    CScaleUniLine& Line() { return line_; }
    int SrcHeight() const { return srcHeight_; }
    int DstHeight() const { return dstHeight_; }

private:
    CScaleUniLine line_;
    int srcWidth_ = 0, srcHeight_ = 0, dstWidth_ = 0, dstHeight_ = 0, bits_ = 0;
};
