/*
 * Keeps a black 1024 by 1024 bitmap and copies it to the window on each paint; drawing into
 * picture() shows up only with the next repaint.
 */
#include "PreviewPane.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>

PreviewPane::PreviewPane(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
    : wxPanel(parent, id, position, size, wxBORDER_NONE | wxTAB_TRAVERSAL),
      picture_(kPictureSize, kPictureSize, 32)
{
    // wxBufferedPaintDC needs this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxBLACK);
    {
        wxMemoryDC dc(picture_);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
    }
    Bind(wxEVT_PAINT, &PreviewPane::onPaint, this);
}

void PreviewPane::onPaint(wxPaintEvent&)
{
    wxBufferedPaintDC dc(this);
    dc.DrawBitmap(picture_, 0, 0, false);
}
