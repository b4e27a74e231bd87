// The status pages' preview picture: an off-screen picture that the page draws into (preview
// images at their own size, messages) and that the pane shows unscaled from its top-left corner.
#pragma once
#include <wx/bitmap.h>
#include <wx/panel.h>

class PreviewPane : public wxPanel {
public:
    PreviewPane(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size);

    virtual void onPaint(wxPaintEvent& event);

    // Drawn into through a memory drawing context; larger drawings are clipped.
    wxBitmap& picture() { return picture_; }

    static constexpr int kPictureSize = 1024;

private:
    wxBitmap picture_;
};
