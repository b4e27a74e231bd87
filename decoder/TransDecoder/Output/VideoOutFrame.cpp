/*
 * Clears a frame's contents for its next borrower and keeps a copy of the view layout, which
 * SaveLayout must take before the first RestoreLayout.
 */
#include "TransDecoder/Output/VideoOutFrame.h"

VideoOutFrame::VideoOutFrame() { Reset(); }

void VideoOutFrame::Reset()
{
    state = EMPTY;
    time = 0;
    ClearAnc();
    line21.Clear();
}

void VideoOutFrame::SaveLayout()
{
    savedFmt_ = view[0].Fmt();
    for (int i = 0; i < savedFmt_.Views() && i < MAX_VIEWS; ++i) {
        saved_[i].field = view[i].Field();
        saved_[i].odd = view[i].odd;
        saved_[i].pack = view[i].pack;
    }
}

void VideoOutFrame::RestoreLayout()
{
    // Uses the saved view count, since the borrower may have changed the format.
    for (int i = 0; i < savedFmt_.Views() && i < MAX_VIEWS; ++i) {
        view[i].Fmt() = savedFmt_;
        view[i].Field() = saved_[i].field;
        view[i].odd = saved_[i].odd;
        view[i].pack = saved_[i].pack;
    }
}
