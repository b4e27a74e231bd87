/*
 * Picks the card display mode that best fits a wanted size, rate and field type. Rates are
 * compared as whole hundredths of a frame per second, which BmModeRate and BmWantedRate both
 * produce. BmChooseMode runs the searches from strict to loose over one shared result; a search
 * leaves a result that is already set alone, so the first hit wins.
 */
#include "Drivers/DeckLink/BmModeSearch.h"

#include <cmath>
#include <cstdlib>

int BmModeRate(int64_t duration, int64_t scale)
{
    // Scale 30000 and duration 1001 give 2997; a duration of zero or less gives 0 instead of
    // dividing.
    return duration > 0 ? int(std::lround(100.0 * double(scale) / double(duration))) : 0;
}

int BmWantedRate(int rate1000, int* alternative)
{
    double r = rate1000 / 1000.0;
    // A fractional rate is snapped to N * 1000 / 1001: 23976 becomes 24 * 1000 / 1001, and f ends
    // as 2398, the same as BmModeRate(1001, 24000). The alternative is double up to about 30 fps
    // and half above.
    if (rate1000 % 1000)
        r = std::ceil(r) * (1000.0 / 1001.0);
    const long v = std::lround(r * 1000);
    const int f = int((v + 5) / 10);
    *alternative = v < 30005 ? f * 2 : f / 2;
    return f;
}

namespace {
// One hundredth absorbs rounding, as when 2398 doubles to 4796 but the mode is 4795, yet keeps
// 2997 and 3000 apart.
bool RateNear(const DisMode& m, int f) { return std::abs(m.rate - f) <= 1; }
}  // namespace

void SearchExact(const CModeList& list, int w, int h, int f, bool field, DisMode* result)
{
    if (result->IsSet())
        return;
    bool found = false;
    for (const DisMode& m : list) {
        // The 16-pixel tolerance lets a 480-line picture match a 486-line mode.
        if (!RateNear(m, f) || std::abs(m.width - w) > 16 || std::abs(m.height - h) > 16)
            continue;
        // The first match stands in until one with the wanted field type replaces it, so a wrong
        // field type is still accepted.
        if (!found || m.field == uint8_t(field))
            *result = m;
        found = true;
    }
}

void SearchMoreDim(const CModeList& list, int w, int h, int f, bool field, DisMode* result)
{
    if (result->IsSet())
        return;
    bool found = false;
    for (const DisMode& m : list) {
        if (!RateNear(m, f) || m.width < w || m.height < h)
            continue;
        // Among modes that hold the whole picture, a smaller width or height replaces the current
        // choice; at equal size the field type decides.
        if (!found || m.width < result->width || m.height < result->height ||
            (m.width == result->width && m.height == result->height && m.field == uint8_t(field)))
            *result = m;
        found = true;
    }
}

void SearchNearest(const CModeList& list, int w, int h, int f, DisMode* result)
{
    if (result->IsSet())
        return;
    bool found = false;
    for (const DisMode& m : list) {
        const int dr = std::abs(f - m.rate), dh = std::abs(h - m.height), dw = std::abs(w - m.width);
        const int cr = std::abs(f - result->rate), ch = std::abs(h - result->height), cw = std::abs(w - result->width);
        // Rate counts first, then height, then width; a full tie keeps the earlier mode, and the
        // field type is not considered.
        if (!found || dr < cr || (dr == cr && (dh < ch || (dh == ch && dw < cw))))
            *result = m;
        found = true;
    }
}

DisMode BmChooseMode(const CModeList& list, int w, int h, int rate1000, bool field, const char** how)
{
    int f2 = 0;
    const int f = BmWantedRate(rate1000, &f2);
    DisMode m;
    *how = nullptr;
    struct Step {
        int w, h, f;
        bool moreDim;
        const char* text;
    };
    // Order is preference. A 3840x2160 request on a list with only 1920x1080 modes at that rate
    // reaches the fourth step and halves the size. The null text marks a direct match.
    const Step steps[] = {
        {w, h, f, false, nullptr},
        {w, h, f2, false, "selected twice more or less FPS"},
        {2 * w, 2 * h, f, false, "selected twice more Dim"},
        {w / 2, h / 2, f, false, "selected twice less Dim"},
        {w, h, f, true, "selected same FPS but more Dim"},
        {w, h, f2, true, "selected twice more or less FPS but more Dim"},
    };
    for (const Step& s : steps) {
        if (s.moreDim)
            SearchMoreDim(list, s.w, s.h, s.f, field, &m);
        else
            SearchExact(list, s.w, s.h, s.f, field, &m);
        if (m.IsSet()) {
            *how = s.text;
            return m;
        }
    }
    SearchNearest(list, w, h, f, &m);
    if (m.IsSet()) {
        *how = "selected NEAREST";
        return m;
    }
    // An empty list skips this too, returning an unset mode with a null text, so callers need to
    // check IsSet().
    if (!list.empty()) {
        *how = "selected first";
        m = list.front();
    }
    return m;
}
