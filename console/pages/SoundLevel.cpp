#include "SoundLevel.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kFullScale = 255;

// A run of digits at text[at], read with saturation; the index behind it, or npos for none.
size_t ReadDigits(const std::string& text, size_t at, unsigned& value)
{
    size_t end = at;
    unsigned long long v = 0;
    while (end < text.size() && isdigit(static_cast<unsigned char>(text[end]))) {
        v = std::min<unsigned long long>(v * 10 + unsigned(text[end] - '0'), UINT_MAX);
        ++end;
    }
    if (end == at)
        return std::string::npos;
    value = unsigned(v);
    return end;
}

// The first place where a number is followed by n times ':' and a number: the n numbers after the
// first (the count), or false. Read left to right in one pass per candidate, so an announced
// count costs nothing more than the text it reads.
bool FindLevels(const std::string& text, long n, std::vector<unsigned>& out)
{
    for (size_t start = 0; start < text.size(); ++start) {
        if (!isdigit(static_cast<unsigned char>(text[start])) ||
            (start > 0 && isdigit(static_cast<unsigned char>(text[start - 1]))))
            continue;
        unsigned value;
        size_t at = ReadDigits(text, start, value);
        out.clear();
        for (long i = 0; i < n && at != std::string::npos; ++i) {
            if (at >= text.size() || text[at] != ':') {
                at = std::string::npos;
                break;
            }
            at = ReadDigits(text, at + 1, value);
            if (at != std::string::npos && out.size() < size_t(SoundLevel::kMaxChannels))
                out.push_back(value);
        }
        if (at != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

SoundLevel::SoundLevel(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
    : wxPanel(parent, id, position, size, wxBORDER_NONE | wxTAB_TRAVERSAL)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxBLACK);
    Bind(wxEVT_PAINT, &SoundLevel::onPaint, this);
}

void SoundLevel::onPaint(wxPaintEvent&)
{
    wxBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    draw1(dc);
}

int SoundLevel::getEncAudioStr(const std::string& text)
{
    const long n = strtol(text.c_str(), nullptr, 10);
    std::fill(std::begin(levels_), std::end(levels_), 0);
    if (n < 0)
        return 0;
    // More channels than the meter holds: the first ones are shown.
    count_ = int(std::min<long>(n, kMaxChannels));
    std::vector<unsigned> levels;
    if (FindLevels(text, n, levels))
        for (size_t i = 0; i < levels.size(); ++i)
            levels_[i] = int(std::min<unsigned>(levels[i], INT_MAX));
    Refresh();
    return 0;
}

void SoundLevel::draw1(wxDC& dc)
{
    const wxSize size = GetClientSize();
    const int h = size.GetHeight();
    // Pixel-exact ticks and bars: no smoothed line ends.
    if (wxGraphicsContext* gc = dc.GetGraphicsContext())
        gc->SetAntialiasMode(wxANTIALIAS_NONE);
    dc.Clear();
    dc.SetFont(wxFont(4, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    dc.SetTextForeground(*wxWHITE);
    for (int i = 0; i < count_; ++i)
        dc.DrawText(wxString::Format("%02d", i + 1), 7 * i + 6, h - 10);

    const wxPen grey(wxColour(122, 122, 122), 1, wxPENSTYLE_SOLID);
    dc.SetPen(grey);
    for (int p = 0; p <= 10; ++p) {
        const int y = (h - 16) * p / 10 + 3;
        dc.DrawLine(1, y, p % 5 == 0 ? 6 : 3, y);
    }
    // Each bar: a grey outline around its green inside; drawn as two rectangles so that the
    // inside shows on every drawing back end.
    const wxBrush green(wxColour(24, 255, 24), wxBRUSHSTYLE_SOLID);
    for (int i = 0; i < count_; ++i) {
        const int b = (h - 16) * std::min(levels_[i], kFullScale) / kFullScale;
        if (b <= 0)
            continue;
        const int x = 7 * i + 8, y = h - b - 12;
        dc.SetPen(grey);
        dc.SetBrush(wxBrush(grey.GetColour()));
        dc.DrawRectangle(x, y, 3, b);
        if (b > 2) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(green);
            dc.DrawRectangle(x + 1, y + 1, 1, b - 2);
        }
    }
    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
}
