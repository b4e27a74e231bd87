// Banners (no signal, standby, audio only, ABN) and test patterns: their pictures from the banner
// and resources folders, the three banner text rows, and the output frame that shows them.
#pragma once
#include "Common/MutexObj.h"
#include "Common/VideoFrame.h"

class VideoOutFrame;

// The texts (1024 bytes each): error lines, connection line, local address lines, and the error
// lines in capitals for the preview. Read them through CopyBannerTexts.
struct BannerTexts {
    char err[1024];
    char inf[1024];
    char lif[1024];
    char previewErr[1024];
};
BannerTexts CopyBannerTexts();
void ClearBannerTexts();
// Rebuilds the texts from the receive stack's state; true when any of them changed.
bool UpdateBannerText();

// BannerFrame (the picture of the current banner or pattern) and OrgFile (the picture last loaded
// from a file) under BannMux.
extern MutexObj BannMux;
extern VideoFrame BannerFrame;
extern VideoFrame OrgFile;
// The banner folder (key BannerPath, default "./") and the shipped pictures' folder.
extern char AppFolderFirst[256];
extern char AppFolder[1024];

// Kinds: 0 none, 1 black, 2 standby, 3 audio only, 4 ABN. Null name: by kind only.
VideoFrame* LoadBannerImage(int kind, const char* name);
// Patterns 1-11 by their names, other numbers by name; BannMux held by the caller.
VideoFrame* LoadPatternImage(int n, const char* name);
void CheckFreeBanners();

// An output frame of the current video output holding the banner or pattern, or null.
VideoOutFrame* PrepareBanner(int kind, bool pattern);

// The file names of the test patterns 1-11 (null for any other number).
const char* PatternName(int n);
