#include "TransDecoder/Output/Banners.h"

#include <cstring>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Convert/OutputConverter.h"
#include "Convert/FrameConvert.h"
#include "Crypto/StreamCrypto.h"
#include "TransDecoder/Base/AllowedIp.h"
#include "TransDecoder/Base/DolbyState.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Base/ResourcePath.h"
#include "TransDecoder/Output/AVOutput.h"
#include "TransDecoder/Output/DefaultHdr.h"
#include "TransDecoder/Output/OutputHooks.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "Video/CodecLibs.h"

MutexObj BannMux;
VideoFrame BannerFrame;
VideoFrame OrgFile;
char AppFolderFirst[256] = "./";
char AppFolder[1024];

namespace {
constexpr const char* kTag = "PATT";
constexpr size_t kPathMax = 264;  // folder and name, 263 bytes at most

MutexObj TextMux;
BannerTexts Texts;

struct ErrorText {
    const char* banner;
    const char* preview;  // %s: the session identifier
};
const ErrorText kNetworkErrors[] = {
    {"Network initialization error\n", "NETWORK INITIALIZATION ERROR\n"},
    {"Session not started\n", "SESSION %s NOT STARTED\n"},
    {"Session does not exist\n", "SESSION %s DOES NOT EXIST\n"},
    {"Session expired\n", "SESSION %s EXPIRED\n"},
    {"Broker session not registered\n", "BROKER SESSION %s\n NOT REGISTERED\n"},
    {"Quillmark Broker service unavailable\n", "BROKER SERVICE UNAVAILABLE\n"},
    {"Incorrect Live Server\n", "INCORRECT LIVE SERVER\n"},
};

const char* const kPatterns[] = {"smpte",  "fullbars", "eiabars", "rvsbars", "testpat", "redref",
                                 "mburst", "tpulse",   "modramp", "10step",  "5step"};

void ReadBannerFolder()
{
    DefSection->GetStr("BannerPath", AppFolderFirst, "./");
    if (!AppFolderFirst[0])
        sstrcpy(AppFolderFirst, "./");
    ResourceFile("", AppFolder, sizeof AppFolder);
}

// Loads folder + name into OrgFile; true when it loaded.
bool LoadFile(const char* folder, const char* name)
{
    char path[kPathMax];
    slprintf(path, "%s%s", folder, name);
    OrgFile.Free();
    const bool ok = MonFileLoad(path, OrgFile, 0) == 0 && OrgFile.Y;
    LogPrint(3, LogTimer(), kTag, "Load file %s - %s", path, ok ? "SUCCESS" : "FAILS");
    if (!ok)
        OrgFile.Free();
    return ok;
}

bool LoadFromFolders(const char* name) { return LoadFile(AppFolderFirst, name) || LoadFile(AppFolder, name); }

// BannerFrame from the loaded picture, or black of the stream's size.
VideoFrame* BuildBanner(bool loaded)
{
    if (loaded && OrgFile.Y && BannerFrame.Realloc(OrgFile.Fmt(), false)) {
        BannerFrame.InsertSlice(OrgFile, OrgFile.Dim(), VideoDim{});
        return &BannerFrame;
    }
    LogPrint(3, LogTimer(), kTag, "Black banner");
    VideoFmt black;
    black.width = StreamFmt.width > 0 ? StreamFmt.width : 1920;
    black.height = StreamFmt.height > 0 ? StreamFmt.height : 1080;
    black.sampling = SAMPLING_444;
    black.bits = 8;
    black.encoding = ENCODING_RGB;
    black.space = SPACE_REC709;
    black.range = RANGE_FULL;
    black.rate = StreamFmt.rate;
    if (!BannerFrame.Realloc(black, true))
        return nullptr;
    return &BannerFrame;
}

// Appends with the bound of the texts.
void Append(char* dst, const char* text)
{
    const size_t n = strlen(dst);
    if (n + 1 < sizeof BannerTexts::err)
        sstrcpy(dst + n, text, sizeof BannerTexts::err - n);
}

bool StoreText(char* stored, const char* built)
{
    if (strcmp(stored, built) == 0)
        return false;
    sstrcpy(stored, built, sizeof BannerTexts::err);
    return true;
}

void PreviewErrorPicture(const char* text)
{
    VideoFmt f;
    f.width = 960;
    f.height = 540;
    f.sampling = SAMPLING_444;
    f.bits = 8;
    f.encoding = ENCODING_RGB;
    f.range = RANGE_FULL;
    f.space = SPACE_REC709;
    VideoFrame picture(f);
    if (!picture.Realloc(true))
        return;
    // planes G, B, R: the colour (0, 0, 224)
    memset(picture.U, 224, size_t(picture.pitchC) * size_t(picture.height));
    const int lines = linecount(text);
    int row = 7 - lines / 2;
    char line[1024];
    for (const char* p = text; *p; ++row) {
        const char* end = strchr(p, '\n');
        const size_t n = end ? size_t(end - p) : strlen(p);
        sstrcpy(line, p, n + 1 < sizeof line ? n + 1 : sizeof line);
        MonFramePrintLine(picture, -1000, row, 16, line, ColorRGB{224, 224, 0});
        p += n + (end ? 1 : 0);
    }
    MonPreviewImage(picture, double(f.width) / f.height);
    picture.Free();
}
}  // namespace

const char* PatternName(int n) { return n >= 1 && n <= 11 ? kPatterns[n - 1] : nullptr; }

BannerTexts CopyBannerTexts()
{
    PosixLock lock(TextMux);
    return Texts;
}

void ClearBannerTexts()
{
    PosixLock lock(TextMux);
    Texts.err[0] = Texts.inf[0] = Texts.lif[0] = Texts.previewErr[0] = 0;
}

bool UpdateBannerText()
{
    BannerTexts t{};
    {
        PosixLock lock(RecvCS);
        if (Stream.crypt.Alarm()) {
            const int mode = Stream.crypt.Mode() ? Stream.crypt.Mode() : 1;
            slprintf(t.err, "Invalid Decryption Key %s\n", CRYPTO_GetTextMode(uint16_t(mode)));
        }
    }
    sstrcpy(t.previewErr, t.err);
    const unsigned state = IP_ErrorState();
    if (state >= 1 && state <= sizeof kNetworkErrors / sizeof kNetworkErrors[0]) {
        const ErrorText& e = kNetworkErrors[state - 1];
        Append(t.err, e.banner);
        char session[256] = {};
        IP_PrintSessionID(session, sizeof session);
        char preview[1024];
        slprintf(preview, e.preview, session);
        Append(t.previewErr, preview);
    }
    switch (IP_ConnectionState()) {
    case 1: sstrcpy(t.inf, "\nConnecting to server..."); break;
    case 2: sstrcpy(t.inf, "\nInitiating stream..."); break;
    case 3: sstrcpy(t.inf, "\nReceiving video"); break;
    default: break;
    }
    for (int i = 0; i < 3; ++i) {
        char ip[16];
        if (!GetAllowedIntIP(i, ip))
            break;
        char line[64];
        slprintf(line, "LAN%i %15s\n", i + 1, ip);
        Append(t.lif, line);
    }
    PosixLock lock(TextMux);
    if (strcmp(Texts.err, t.err) != 0 && t.err[0])
        LogPrint(4, LogTimer(), kTag, "Banner error text: %s", t.err);
    bool changed = StoreText(Texts.err, t.err);
    changed |= StoreText(Texts.inf, t.inf);
    changed |= StoreText(Texts.lif, t.lif);
    changed |= StoreText(Texts.previewErr, t.previewErr);
    return changed;
}

VideoFrame* LoadBannerImage(int kind, const char* name)
{
    LogPrint(3, LogTimer(), kTag, "%s Banner #%i or name \"%s\"", "LoadBannerImage", kind, name ? name : "");
    if (kind < 2 || kind > 4)
        return BuildBanner(false);
    ReadBannerFolder();
    bool loaded = false;
    char file[1024];
    DefSection->GetStr("BannerFile", file, "");
    if (file[0])
        loaded = LoadFile("", file);
    const unsigned gen = ZoltLibVerGen();
    const char* const byGeneration = gen == 4 ? "qm-zolt4-hd-bmp.bmp" : gen == 3 ? "pelion2k3.bmp" : "pelion2k.bmp";
    const char* const names[] = {kind == 3 ? "qm-audio-only-bmp.bmp" : nullptr,
                                 StreamFmt.viewsMinus1 >= 1 ? "qm-3d-bmp.bmp" : nullptr,
                                 "pelion2k35plus.bmp",
                                 byGeneration,
                                 "1080-splash.bmp",
                                 "qm-4k-bmp.bmp",
                                 "qm-hd-bmp.bmp"};
    for (const char* n : names)
        if (!loaded && n)
            loaded = LoadFromFolders(n);
    return BuildBanner(loaded);
}

VideoFrame* LoadPatternImage(int n, const char* name)
{
    LogPrint(3, LogTimer(), kTag, "%s Pattern #%i or name \"%s\"", "LoadPatternImage", n, name ? name : "");
    ReadBannerFolder();
    const char* file = PatternName(n) ? PatternName(n) : name;
    bool loaded = false;
    if (file && file[0]) {
        char path[kPathMax];
        slprintf(path, "patterns/%s.bmp", file);
        LogPrint(3, LogTimer(), kTag, "Loading test pattern: %s", path);
        loaded = LoadFromFolders(path);
    }
    return BuildBanner(loaded);
}

void CheckFreeBanners()
{
    PosixLock lock(BannMux);
    BannerFrame.Free();
    OrgFile.Free();
}

VideoOutFrame* PrepareBanner(int kind, bool pattern)
{
    if (!VideoOut)
        return nullptr;
    VideoOutFrame* frame = OutConvert ? VideoOut->GetEmptyFrame(-1) : nullptr;
    if (MonCalmanBanner()) {
        LogPrint(3, LogTimer(), kTag, "Set Banner CalMAN");
        VideoMedia* picture = MonCalmanExportMedia(ExportFmt);
        if (picture && DecoderLivePreview)
            MonPreviewMedia(picture, 16.0 / 9.0);
        if (frame && picture) {
            OutConvert->PackMedia(frame, picture, &picture->hdr);
            return frame;
        }
        if (frame)
            VideoOut->FrameReturn(frame);
        return nullptr;
    }
    LogPrint(3, LogTimer(), kTag, "Set %s #%i", pattern ? "Pattern" : "Banner", kind);
    PosixLock lock(BannMux);
    VideoFrame* picture = pattern ? LoadPatternImage(kind, nullptr) : LoadBannerImage(kind, nullptr);
    UpdateBannerText();
    const BannerTexts texts = CopyBannerTexts();
    if (DecoderLivePreview) {
        if (texts.previewErr[0]) {
            PreviewErrorPicture(texts.previewErr);
        } else if (CheckVideoOutput && picture) {
            MonFramePrintLine(*picture, -1000, 7, 16, "Blackmagic not connected", ColorRGB{224, 32, 32});
            MonPreviewImage(*picture, 16.0 / 9.0);
        }
    }
    if (!frame)
        return nullptr;
    const bool text = !pattern && ShowTextInfo;
    OutConvert->ScreenErr(text ? texts.err : "", 5);
    OutConvert->ScreenServ(text ? texts.inf : "", 16);
    OutConvert->ScreenInfo(text ? texts.lif : "", 27);
    const VideoHdrMeta hdr = GetDefaultHdr();
    VideoFrame* converted = nullptr;
    if (picture && (frame->view[0].eotf == OTF_PQ || (DolbyOutput && hdr.eotf == OTF_PQ)))
        converted = FrameConvertPQ(*picture, nullptr);
    frame->hdr = hdr;
    OutConvert->PackBanner(frame, converted ? converted : picture, &hdr, true);
    if (converted) {
        converted->Free();
        delete converted;
    }
    return frame;
}
