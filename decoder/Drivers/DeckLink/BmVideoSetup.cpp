// Display mode, pixel format, card options and the frame pool of the DeckLink video driver.
#include <algorithm>
#include <cmath>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Drivers/DeckLink/BlackMagicVideo.h"
#include "Drivers/DeckLink/BmFormats.h"
#include "Drivers/DeckLink/BmFrame.h"

namespace {
constexpr const char* kBmTag = "BMOU";

// Copies the card's modes into plain values, so that no mode object outlives the loop. The
// iterator and each mode come with a reference that is released here. If the card gives no
// iterator, the list is empty and no mode gets chosen.
CModeList ReadModes(IDeckLinkOutput* output)
{
    CModeList list;
    IDeckLinkDisplayModeIterator* it = nullptr;
    if (output->GetDisplayModeIterator(&it) != BM_S_OK || !it)
        return list;
    IDeckLinkDisplayMode* mode = nullptr;
    while (it->Next(&mode) == BM_S_OK && mode) {
        DisMode m;
        if (mode->GetName(m.name, sizeof m.name) != BM_S_OK)
            m.name[0] = 0;
        m.code = mode->GetDisplayMode();
        mode->GetFrameRate(&m.duration, &m.scale);
        // The rate is scale / duration x 100: 30000 / 1001 gives 2997.
        m.rate = BmModeRate(m.duration, m.scale);
        m.width = int(mode->GetWidth());
        m.height = int(mode->GetHeight());
        m.flags = mode->GetFlags();
        const uint32_t dominance = mode->GetFieldDominance();
        // PsF counts as progressive; a dominance other than these two, unknown ones included,
        // counts as fields.
        m.field = dominance != bmd::DominanceProgressive && dominance != bmd::DominancePsF;
        // The 3D flag is bit 0, so it survives the cut to eight bits.
        m.stereo = m.flags & bmd::ModeSupports3D;
        LogPrint(3, LogTimer(), kBmTag, " %2d. %4dx%4d %c @ %3.2f (%16s) [%s%s%s%s ]", int(list.size()), m.width,
                 m.height, m.field ? 'i' : 'p', m.rate / 100.0, m.name, m.stereo ? " 3D" : "   ",
                 (m.flags & bmd::ModeColorspace601) ? " 601" : "", (m.flags & bmd::ModeColorspace709) ? " 709" : "",
                 (m.flags & bmd::ModeColorspace2020) ? " 2020" : "");
        list.push_back(m);
        mode->Release();
    }
    it->Release();
    return list;
}
}  // namespace

// The length of one frame in seconds, such as 1001 / 30000 = 0.033, or 0 before a mode is chosen.
double CBlackMagicVideo::SchedulingDelay()
{
    return timeScale_ ? double(frameDuration_) / double(timeScale_) : 0;
}

// Turns the wanted format into a mode the card has and writes that mode's size, rate and scan back
// to outputFmt. If no mode is found, it returns with displayMode_ and outputFmt unchanged.
void CBlackMagicVideo::SelectOutDimensions()
{
    LogPrint(3, LogTimer(), kBmTag, "%s", "SelectOutDimensions");
    if (!output_) {
        LogPrint(5, LogTimer(), kBmTag, "%s no deckLinkOutput", "SelectOutDimensions");
        return;
    }
    const int w = outputFmt.width, h = outputFmt.height;
    LogPrint(3, LogTimer(), kBmTag, "SelectOutDimensions for %s", outputFmt.Dim().TextDim());
    // Assigned and not added to, so that 3D or VANC flags of an earlier setup do not stay.
    outputFlags_ = bmd::OutputRP188;
    LogPrint(3, LogTimer(), kBmTag, "Available display modes (looking for %s:", outputFmt.TextBase());
    CModeList list = ReadModes(output_);
    const bool stereoWanted = outputFmt.viewsMinus1 != 0;
    // Flat modes leave the list if the card has at least one 3D mode, as the search itself does
    // not look at stereo. With no 3D mode the whole list stays and the output becomes flat below.
    if (stereoWanted && std::any_of(list.begin(), list.end(), [](const DisMode& m) { return m.stereo; }))
        std::erase_if(list, [](const DisMode& m) { return !m.stereo; });
    const char* how = nullptr;
    const DisMode m = BmChooseMode(list, w, h, outputFmt.rate, outputFmt.interlaced, &how);
    if (!m.IsSet()) {
        LogPrint(5, LogTimer(), kBmTag, "No appropiate Mode found for required %s", outputFmt.Dim().TextDim());
        return;
    }
    if (how)
        LogPrint(3, LogTimer(), kBmTag, "%s", how);
    sstrcpy(displayModeName_, m.name);
    frameDuration_ = m.duration;
    // The 70 % point used by the slot timing, in whole units: 1001 * 7 / 10 = 700.
    frameDuration7_ = m.duration * 7 / 10;
    timeScale_ = m.scale;
    outputFmt.width = m.width;
    outputFmt.height = m.height;
    // Here the rate is x 1000 and comes from the exact fraction, not from m.rate: 30000 / 1001
    // gives 29970 where 2997 would have lost a digit.
    outputFmt.rate = int32_t(std::lround(double(m.scale) / double(m.duration) * 1000));
    outputFmt.interlaced = m.field;
    if (stereoWanted && m.stereo)
        outputFlags_ |= bmd::OutputDualStream3D;
    else
        outputFmt.viewsMinus1 = 0;
    // SD output is limited to 8 audio channels. The limit is only lowered here, so a later HD mode
    // does not raise it again.
    if (VideoTvId(m.width, m.height) == TVID_SD && maxAudioChannels_ > 8)
        maxAudioChannels_ = 8;
    displayMode_ = m.code;
    if (DefSection)
        DefSection->SetInt("BMLastMode", int(m.code));
    LogPrint(3, LogTimer(), kBmTag, "Selected display mode: %s - %dx%d @ %.2f", m.name, m.width, m.height, m.rate / 100.0);
}

// Needs both a successful call and a positive answer; a mode the card reaches by conversion counts
// as usable. displayMode_ must be chosen before.
bool CBlackMagicVideo::FormatUsable(uint32_t fmt, uint32_t flags)
{
    int32_t result = bmd::ModeNotSupported;
    return output_->DoesSupportVideoMode(displayMode_, fmt, flags, &result, nullptr) == BM_S_OK &&
           (result == bmd::ModeSupported || result == bmd::ModeSupportedWithConversion);
}

// Picks the pixel format for the chosen mode, then sets the card options that depend on it.
// outputFmt ends up with the sampling, encoding and depth really used, which can differ from what
// was asked for.
void CBlackMagicVideo::SelectOutputFormat()
{
    LogPrint(3, LogTimer(), kBmTag, "%s", "SelectOutputFormat");
    if (!output_)
        return;
    const int n = outputFmt.bits;
    int b;
    if (capability.Vanc() && supportsVanc_ && n < 10) {
        LogPrint(3, LogTimer(), kBmTag, "Switch to 10b for VANC");
        b = 10;
    } else if (hdr10Out && n < 10) {
        LogPrint(3, LogTimer(), kBmTag, "Switch to 10b due HDR");
        b = 10;
    } else {
        // Depths between the steps go to 10 bits: 9 and 11 both give 10, 8 stays 8, and 12 or more
        // gives 12.
        b = n <= 8 ? 8 : n < 12 ? 10 : 12;
    }
    const bool rgb = outputFmt.encoding == ENCODING_RGB;
    LogPrint(3, LogTimer(), kBmTag, "StreamRGB=%s VideoBits=%d", rgb ? "YES" : "no", b);

    uint32_t fmt = 0;
    int bits = 8;
    if (rgb) {
        struct Try {
            uint32_t fmt;
            int bits;
        };
        static const Try k12[] = {{bmd::Fmt12BitRGBLE, 12}, {bmd::Fmt10BitRGBXLE, 10}, {bmd::Fmt8BitBGRA, 8}};
        // Starts at the wanted depth and only goes down, so 10-bit RGB tries 10 and then 8 but not
        // 12.
        const Try* first = b == 12 ? k12 : b == 10 ? k12 + 1 : k12 + 2;
        for (const Try* t = first; t != k12 + 3 && !fmt; ++t)
            if (FormatUsable(t->fmt, outputFlags_))
                fmt = t->fmt, bits = t->bits;
    }
    if (fmt) {
        outputFmt.sampling = SAMPLING_444;
        outputFmt.encoding = ENCODING_RGB;
    } else {
        // Reached for YCC, and for RGB when the card takes none of the RGB formats. There is no
        // 12-bit choice, so 12-bit YCC becomes 10. The 8-bit format is the last resort and is
        // taken without asking the card.
        if ((rgb || b > 8) && FormatUsable(bmd::Fmt10BitYUV, outputFlags_))
            fmt = bmd::Fmt10BitYUV, bits = 10;
        else
            fmt = bmd::Fmt8BitYUV, bits = 8;
        outputFmt.sampling = SAMPLING_422;
        outputFmt.encoding = ENCODING_YCC;
    }
    outputFmt.bits = bits;
    pixelFormat_ = fmt;

    psfActive_ = false;
    if (config_) {
        const bool on = outputFmt.encoding == ENCODING_RGB;
        // Written for both cases, so that the setting of an earlier RGB output is switched off for
        // YCC.
        if (config_->SetFlag(bmd::Cfg444SdiOutput, on) == BM_S_OK)
            LogPrint(3, LogTimer(), kBmTag, "Config444SDI -> %s", on ? "ON" : "off");
        else
            LogPrint(5, LogTimer(), kBmTag, "Can't set Config444SDI flag!");
        if (outputFmt.height == 1080 && !outputFmt.interlaced) {
            bool psf = false;
            config_->SetFlag(bmd::Cfg1080pAsPsF, usePsf_);
            // Read back after setting: the frames are built for what the card reports, not for
            // what was requested.
            psfActive_ = config_->GetFlag(bmd::Cfg1080pAsPsF, &psf) == BM_S_OK && psf;
        }
    } else {
        LogPrint(5, LogTimer(), kBmTag, "Config API of device %s not initialized (%p).", modelName_,
                 static_cast<void*>(config_));
    }
    if (capability.Vanc()) {
        if (supportsVanc_) {
            // Asked after the format is chosen, as the answer depends on it. The flag is added
            // only on a yes, so a refusal leaves the output usable without VANC.
            if (FormatUsable(pixelFormat_, outputFlags_ | bmd::OutputVANC)) {
                outputFlags_ |= bmd::OutputVANC;
                LogPrint(3, LogTimer(), kBmTag, "VANC Output enabled");
            } else {
                LogPrint(4, LogTimer(), kBmTag, "VANC Output not supported by DisplayMode");
            }
        } else {
            LogPrint(4, LogTimer(), kBmTag, "VANC output not suppoted on BM API %s", "10.11.4");
        }
    }
    LogPrint(3, LogTimer(), kBmTag, "%s: %s (#%X) %s %s %db %s", "SelectOutputFormat", BmFmtName(pixelFormat_),
             pixelFormat_, TextEEncoding(outputFmt.encoding), TextESampling(outputFmt.sampling), outputFmt.bits,
             psfActive_ ? "PsF" : "");
}

// The mode comes first because the format questions use displayMode_ and outputFlags_. It returns
// 0 even when no mode was found; PoolAlloc and StartDevice test for that themselves.
int CBlackMagicVideo::SetupDevice()
{
    LogPrint(3, LogTimer(), kBmTag, "%s Stream %dx%d -> Required %dx%d", "SetupDevice", streamFmt.width,
             streamFmt.height, outputFmt.width, outputFmt.height);
    SelectOutDimensions();
    SelectOutputFormat();
    // HDR10 output needs an HDR transfer curve: HLG and PQ are kept, anything else becomes PQ.
    if (hdr10Out && outputFmt.eotf != OTF_PQ && outputFmt.eotf != OTF_HLG)
        outputFmt.eotf = OTF_PQ;
    LogPrint(3, LogTimer(), kBmTag, "HDR10 mode %s EOTF = %s", hdr10Out ? "ON" : "off", TextEOtf(outputFmt.eotf));
    // Copied before the height changes, so deviceFmt keeps the card's 486 lines while outputFmt,
    // from which the frames are made, goes on with 480.
    deviceFmt = outputFmt;
    if (outputFmt.height == 486)
        outputFmt.height = 480;
    return 0;
}

// Fills the slots from 0 and stops at the first frame that fails, keeping those already made. The
// return value can therefore be less than count, which must be expected by the caller.
int CBlackMagicVideo::PoolAlloc(int count)
{
    LogPrint(3, LogTimer(), kBmTag, "%s for OutFmt %s", "PoolAlloc", outputFmt.TextFull());
    if (displayMode_ == bmd::ModeUnknown) {
        LogPrint(5, LogTimer(), kBmTag, "ERROR displayMode undefined!!!");
        return 0;
    }
    const bool invert = capability.InvertFields();
    LogPrint(3, LogTimer(), kBmTag, "InverfSdFields = %i", int(invert));
    int made = 0;
    for (int i = 0; i < count && i < kPoolSlots; ++i) {
        auto* frame = new CBmFrame(output_, outputFmt, psfActive_, invert);
        // A stereo frame without its right eye is of no use and counts as a failure.
        if (!frame->HasCardFrame() || (frame->IsStereo() && !frame->HasRightEye())) {
            frame->Release();
            break;
        }
        // Wide-gamut pictures are marked Rec. 2020 only if rec2020_ is set, otherwise Rec. 709.
        const uint32_t carried = rec2020_ ? bmd::Space2020 : bmd::Space709;
        if (hdr10Out) {
            frame->hdrFlag = true;
            frame->colourSpace = carried;
        } else {
            switch (outputFmt.space) {
            case SPACE_P3D65:
            case SPACE_P3D63:
            case SPACE_REC2020: frame->colourSpace = carried; break;
            case SPACE_REC601: frame->colourSpace = bmd::Space601; break;
            default: frame->colourSpace = bmd::Space709; break;
            }
        }
        pool[i] = frame;
        ++made;
    }
    if (made < count)
        LogPrint(5, LogTimer(), kBmTag, "Can't CreateVideoFrame #%i (need %i, insufficient memory?", made, count);
    LogPrint(3, LogTimer(), kBmTag, "Total %i frames alloced", made);
    return made;
}

void CBlackMagicVideo::PoolRelease()
{
    for (VideoOutFrame*& frame : pool) {
        // Frames are counted objects, so the pool gives up its reference instead of deleting them.
        // The slot is cleared afterwards, which makes a second call harmless.
        if (frame)
            static_cast<CBmFrame*>(frame)->Release();
        frame = nullptr;
    }
}
