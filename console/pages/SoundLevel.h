// The audio level meter of the status pages: one vertical bar per channel on a 0..255 scale,
// showing the last "get::audiolevels" answer as it came (no peak hold, no smoothing).
#pragma once
#include <string>

#include <wx/panel.h>

class wxDC;

class SoundLevel : public wxPanel {
public:
    SoundLevel(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size);

    virtual void onPaint(wxPaintEvent& event);
    // Scale, channel numbers and bars for the panel's client size.
    virtual void draw1(wxDC& dc);
    // One answer "N:l1:...:lN": the count and the levels (all 0 when the levels do not follow the
    // count); a negative count changes nothing. Callers ignore the result.
    virtual int getEncAudioStr(const std::string& text);

    int channels() const { return count_; }
    int level(int channel) const { return channel >= 0 && channel < kMaxChannels ? levels_[channel] : 0; }

    // Channels beyond this are not shown.
    static constexpr int kMaxChannels = 32;

private:
    int count_ = 4;
    int levels_[kMaxChannels] = {};
};
