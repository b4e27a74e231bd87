// What the status page tests share: a screenshot of a window as the X server shows it, and a
// radio box choice made as a user makes it.
#pragma once
#include <wx/radiobox.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/Watch.h"
#include "support/TestUtil.h"
#include "support/WxEnv.h"

namespace testutil {

struct Grab {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; }
    bool Is(int x, int y, uint8_t r, uint8_t g, uint8_t b) const
    {
        const uint8_t* p = at(x, y);
        return p[0] == r && p[1] == g && p[2] == b;
    }
};

// The window's client area as shown on the screen (ImageMagick's import); empty when it fails.
// Its frame is raised first: other test programs' windows share the display.
inline Grab GrabScreen(wxWindow* window)
{
    wxGetTopLevelParent(window)->Raise();
    window->Refresh(false);
    window->Update();
    const wxPoint at = window->GetScreenPosition();
    const wxSize size = window->GetClientSize();
    TempDir dir;
    const std::string file = dir.path() + "/grab.rgb";
    RunTool("import -window root -crop " + std::to_string(size.x) + "x" + std::to_string(size.y) + "+" +
            std::to_string(at.x) + "+" + std::to_string(at.y) + " -depth 8 'rgb:" + file + "' 2>&1");
    const std::string bytes = ReadFile(file);
    Grab g;
    if (bytes.size() != size_t(size.x) * size_t(size.y) * 3)
        return g;
    g.width = size.x;
    g.height = size.y;
    g.rgb.assign(bytes.begin(), bytes.end());
    return g;
}

// Selects choice i and tells the box's handlers, as a click does.
inline void Choose(wxRadioBox* box, int i)
{
    box->SetSelection(i);
    wxCommandEvent event(wxEVT_RADIOBOX, box->GetId());
    event.SetInt(i);
    event.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(event);
}

// The page's watches end and its frame goes, as at the console's end; both are cleared. A pass
// still running finishes first, while the test's service still answers and before the program
// can end under it.
template <class Page, class Frame>
void ClosePage(Page*& page, Frame*& frame)
{
    if (page)
        page->kill();
    if (frame)
        frame->Destroy();
    page = nullptr;
    frame = nullptr;
    Pump(50);
    EXPECT_TRUE(PumpUntil([] { return BaseWatch::live() == 0; }, 20000)) << BaseWatch::live() << " watches left";
}

inline int Count(const std::vector<std::string>& commands, const std::string& command)
{
    return int(std::count(commands.begin(), commands.end(), command));
}

}  // namespace testutil
