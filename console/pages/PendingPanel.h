// A notebook page whose page is not part of this build: it keeps the page's place and title in
// the notebook, says so on the page and logs it once per page kind.
#pragma once
#include <string>

#include "framework/BasePanel.h"

class PendingPanel : public BasePanel {
public:
    PendingPanel(wxWindow* parent, const std::string& className);
};
