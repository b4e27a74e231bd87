/*
 * Draws text and bars straight into frame memory by wrapping the planes as CImg images that share
 * it. The public functions pick the 8-bit or 16-bit sample type from IsWide, and the helpers bring
 * the colour into plane order and hand a drawing lambda to PlaneDraw::Run, which applies it to
 * luma and chroma. FramePrintLine adds a layout step: it turns rows and columns into pixels
 * through FrameTextGrid and then calls FramePrintXY.
 */
#include "Modules/FrameText/FrameText.h"

#include <cstring>

// Both have to stand before the include: the first leaves out CImg's window code and its need for
// a display library, the second silences its error messages.
#define cimg_display 0
#define cimg_verbosity 0
#include <CImg.h>

namespace {
using cimg_library::CImg;
using cimg_library::CImgList;

// Drawing on a frame's planes: luma and chroma are wrapped as images that share the plane memory,
// three planes at once when they follow each other, and the draw is called once per wrapped image
// with the components of its planes.
template <class T>
struct PlaneDraw {
    VideoFrame& frame;

    template <class Draw>
    void Run(int x0, int y0, int x1, int y1, const T comp[3], Draw draw) const
    {
        const int s = frame.sampling;
        const int lines = frame.lines > 0 ? frame.lines : frame.height;
        // CImg knows no padding at the end of a row, so an image is made as wide as the pitch in
        // samples.
        const int lumaW = frame.pitch / int(sizeof(T)), chromaW = frame.pitchC / int(sizeof(T));
        T* y = reinterpret_cast<T*>(frame.Y);
        T* u = reinterpret_cast<T*>(frame.U);
        T* v = reinterpret_cast<T*>(frame.V);
        if (!y || lumaW <= 0 || lines <= 0)
            return;
        const size_t lumaBytes = size_t(frame.pitch) * size_t(lines);
        // CImg keeps channels one behind the other, so a single image covers all planes only when
        // U and V start exactly where the plane before ends.
        if (s == SAMPLING_444 && u && v && frame.pitchC == frame.pitch && frame.U == frame.Y + lumaBytes &&
            frame.V == frame.U + lumaBytes) {
            CImg<T> all(y, unsigned(lumaW), unsigned(lines), 1, 3, true);
            draw(all, x0, y0, x1, y1, comp);
            return;
        }
        // Luma and chroma must start on the same spot: x0 = 101 becomes 100 here and 50 in chroma.
        if (s != SAMPLING_444)
            x0 &= ~1, x1 &= ~1;
        if (s == SAMPLING_420)
            y0 &= ~1, y1 &= ~1;
        CImg<T> luma(y, unsigned(lumaW), unsigned(lines), 1, 1, true);
        draw(luma, x0, y0, x1, y1, comp);
        if (!u || !v || chromaW <= 0)
            return;
        const int xs = s != SAMPLING_444, ys = s == SAMPLING_420;
        const int cLines = lines >> ys;
        x0 >>= xs, x1 >>= xs, y0 >>= ys, y1 >>= ys;
        if (frame.V == frame.U + size_t(frame.pitchC) * size_t(cLines)) {
            CImg<T> both(u, unsigned(chromaW), unsigned(cLines), 1, 2, true);
            draw(both, x0, y0, x1, y1, comp + 1);
            return;
        }
        CImg<T> cb(u, unsigned(chromaW), unsigned(cLines), 1, 1, true);
        CImg<T> cr(v, unsigned(chromaW), unsigned(cLines), 1, 1, true);
        draw(cb, x0, y0, x1, y1, comp + 1);
        draw(cr, x0, y0, x1, y1, comp + 2);
    }
};

// R, G, B to the plane order G, B, R.
template <class T>
void PlaneOrder(const ColorRGB& c, T out[3])
{
    out[0] = T(c.g), out[1] = T(c.b), out[2] = T(c.r);
}

template <class T>
void PrintAreasXY(VideoFrame& frame, int x, int y, int height, const char* text, const ColorRGB& colour,
                  const ColorRGB* background, double opacity)
{
    const CImgList<T>& font = CImgList<T>::font(unsigned(height), false);
    T fg[3], bg[3];
    PlaneOrder(colour, fg);
    if (background)
        PlaneOrder(*background, bg);
    PlaneDraw<T>{frame}.Run(x, y, x, y, fg, [&](CImg<T>& img, int x0, int y0, int, int, const T* comp) {
        // Run passes fg, fg + 1 or fg + 2 depending on the planes in the image; the distance picks
        // the matching background components.
        const int first = int(comp - fg);
        // the text is an argument, never the format
        img.draw_text(x0, y0, "%s", comp, background ? bg + first : nullptr, float(opacity), &font, text);
    });
}

template <class T>
void DrawBarAreas(VideoFrame& frame, int x0, int y0, int x1, int y1, double opacity, const ColorRGB& colour)
{
    T comp[3];
    PlaneOrder(colour, comp);
    PlaneDraw<T>{frame}.Run(x0, y0, x1, y1, comp, [&](CImg<T>& img, int a, int b, int c, int d, const T* col) {
        img.draw_rectangle(a, b, 0, c, d, 0, col, float(opacity));
    });
}

// Counts the rows the loop in FramePrintLine will go through: "a\nb\n" gives 2.
int LineCount(const char* text)
{
    int n = 1;
    for (const char* p = strchr(text, '\n'); p; p = strchr(p + 1, '\n'))
        n += p[1] != 0;  // a closing newline opens no line
    return n;
}

int LongestLine(const char* text)
{
    int longest = 0;
    for (const char* p = text;;) {
        const size_t n = strcspn(p, "\n");
        longest = n > size_t(longest) ? int(n) : longest;
        if (!p[n])
            return longest;
        p += n + 1;
    }
}

// The left edge of a line of len characters for a reserved column.
int AlignedX(const VideoFrame& f, const TextGrid& g, int x, int len)
{
    // The gap after the last character is not part of the text's width: six characters with
    // advance 178 and gap 3 are 1065 wide, so on a 3840 wide frame they are centred from 1920 -
    // 532 = 1388.
    return x == kTextCentre ? f.width / 2 - (len * g.advance - g.gap) / 2
                            : f.width + g.gap + (g.rest / 2 - g.rest) - len * g.advance;
}
}  // namespace

TextGrid FrameTextGrid(int width, int height, int rows)
{
    TextGrid g;
    if (rows <= 0 || width <= 0 || height <= 0)
        return g;
    g.height = height / rows;
    g.gap = g.height <= 64 ? 1 : g.height <= 128 ? 2 : 3;
    // At 3840x2160 and 10 rows: height 216, gap 3, advance int(175.5 + 3) = 178 and (3840 + 3) /
    // 178 = 21 columns. The gap is at least 1, so the division below never meets a zero advance.
    g.advance = int(g.height * 0.8125 + g.gap);
    g.columns = (width + g.gap) / g.advance;
    g.rest = g.columns > 0 ? width % g.columns : 0;
    return g;
}

void FramePrintXY(VideoFrame& frame, int x, int y, int height, const char* text, const ColorRGB& colour,
                  const ColorRGB* background, double opacity)
{
    if (!text || !*text || height <= 0)
        return;
    if (frame.IsWide())
        PrintAreasXY<uint16_t>(frame, x, y, height, text, colour, background, opacity);
    else
        PrintAreasXY<uint8_t>(frame, x, y, height, text, colour, background, opacity);
}

void FramePrintLine(VideoFrame& frame, int x, int row, int rows, const char* text, const ColorRGB& colour,
                    const ColorRGB* background, double opacity)
{
    if (!text || frame.sampling != SAMPLING_444)
        return;
    const TextGrid g = FrameTextGrid(frame.width, frame.height, rows);
    if (g.height <= 0 || g.columns <= 0)
        return;
    const int lines = LineCount(text);
    // Centred or right-aligned lines each have their own left edge, so they are placed one by one;
    // a text in a plain column goes out in one draw.
    if (lines >= 2 && (x == kTextCentre || x == kTextRight)) {
        // With 10 rows and 3 lines the text starts at row 7 for kTextBottom and at 5 - 1 = 4 for
        // kTextCentre; lines outside the grid are skipped below.
        int i = row == kTextBottom ? rows - lines : row == kTextCentre ? rows / 2 - lines / 2 : row;
        char line[1024];
        for (const char* p = text; *p; ++i) {
            const size_t n = strcspn(p, "\n");
            if (i >= 0 && i < rows) {
                const size_t kept = n < sizeof line ? n : sizeof line - 1;
                memcpy(line, p, kept);
                line[kept] = 0;
                FramePrintXY(frame, AlignedX(frame, g, x, int(n)), i * g.height, g.height, line, colour, background,
                             opacity);
            }
            p += n + (p[n] ? 1 : 0);
        }
        return;
    }
    const int m = LongestLine(text);
    if (m == 0)
        return;
    const int px = x == kTextCentre || x == kTextRight ? AlignedX(frame, g, x, m) : x * g.advance + g.Margin();
    FramePrintXY(frame, px, row * g.height, g.height, text, colour, background, opacity);
}


void FrameDrawBar(VideoFrame& frame, int x0, int y0, int x1, int y1, const ColorRGB& colour, double opacity)
{
    if (frame.IsWide())
        DrawBarAreas<uint16_t>(frame, x0, y0, x1, y1, opacity, colour);
    else
        DrawBarAreas<uint8_t>(frame, x0, y0, x1, y1, opacity, colour);
}
