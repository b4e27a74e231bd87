/*
 * Chooses a DeckLink card, opens it and describes its state. The choice yields only a card number,
 * from the settings or from a search for the first card with outputs, and OpenDevice later fetches
 * the card by that number. It then gathers the card's interfaces, reading the attributes before
 * the link configuration they limit; when a later step fails, ReleaseInterfaces gives back what
 * was obtained. DeckLink objects are reference counted, so whoever gets one from an iterator or a
 * query must release it. Notifications from the card are logged and change no state.
 */
#include "Drivers/DeckLink/BlackMagicVideo.h"

#include <bit>
#include <cstring>

#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Drivers/BlackMagic.h"
#include "Drivers/DeckLink/BmFormats.h"
#include "Drivers/DeckLink/BmQuery.h"
#include "Drivers/DeckLink/DeckLinkDispatch.h"

namespace {
constexpr const char* kBmTag = "BMOU";
constexpr int kApiMajor = 10, kApiMinor = 11;

// With no settings section loaded, each key yields its default.
int ProfInt(const char* key, int def) { return DefSection ? DefSection->GetInt(key, def) : def; }

void LogDriverVersion(int level)
{
    IDeckLinkAPIInformation* info = CreateDeckLinkAPIInformationInstance();
    int64_t v = 0;
    // The version is packed one part per byte below bit 32: 0x0A0B0100 prints as 10.11.1.
    if (info && info->GetInt(bmd::ApiVersion, &v) == BM_S_OK)
        LogPrint(3, LogTimer(), kBmTag, "DeckLink Driver: v.%d.%d.%d", int((v >> 24) & 0xFF), int((v >> 16) & 0xFF),
                 int((v >> 8) & 0xFF));
    else
        LogPrint(unsigned(level), LogTimer(), kBmTag, "DeckLink Driver: No version Info");
    BmRelease(info);
}
}  // namespace

CBmOut BmOut;

namespace {
// Must stay below BmOut: statics of one file are initialised in order, so the descriptor exists by
// the time it is registered.
[[maybe_unused]] const int registered = OutputDriverRegister(&BmOut);
}  // namespace

// ---- card choice ----

IDeckLink* CBlackMagicVideo::GetDeviceNo(int n)
{
    IDeckLinkIterator* it = CreateDeckLinkIteratorInstance();
    if (!it) {
        LogPrint(5, LogTimer(), kBmTag, "ERROR: No DeckLink drivers installed!");
        return nullptr;
    }
    IDeckLink* card = nullptr;
    // Cards before number n are released as they are passed. The match leaves the loop still
    // holding its reference, which goes to the caller to release. A negative n skips the walk.
    for (int i = 0; n >= 0 && it->Next(&card) == BM_S_OK && card; ++i) {
        if (i == n)
            break;
        BmRelease(card);
    }
    it->Release();
    if (!card)
        LogPrint(4, LogTimer(), kBmTag, "Unable to get DeckLink device #%d", n);
    return card;
}

int BmCountOfOutputs(IDeckLink* card, bool digitalOnly)
{
    char name[256] = "!null!";
    if (card->GetModelName(name, sizeof name) != BM_S_OK)
        sstrcpy(name, "!null!");
    auto* attr = BmQuery<IDeckLinkAttributes>(card, IID_BmAttributes);
    // Without attributes the count is 0, so such a card is not chosen.
    if (!attr) {
        LogPrint(5, LogTimer(), kBmTag, "Cannot access to Attributes API of device %s (%p).", name,
                 static_cast<void*>(card));
        return 0;
    }
    int64_t conn = 0;
    if (attr->GetInt(bmd::AttrVideoOutputConnections, &conn) != BM_S_OK)
        conn = 0;
    attr->Release();
    // Each set bit stands for one kind of connector, so this counts kinds, not sockets. A mask
    // with SDI, HDMI and one analog bit gives a total of 3 and a digital count of 2.
    const int total = std::popcount(uint64_t(conn));
    const int digital =
        std::popcount(uint64_t(conn) & uint64_t(bmd::ConnSDI | bmd::ConnHDMI | bmd::ConnOpticalSDI));
    LogPrint(3, LogTimer(), kBmTag, "Card \"%s\" Outputs: Digital=%i Total=%i", name, digital, total);
    return digitalOnly ? digital : total;
}

// Returns the number of a card with usable outputs, or -1. A card number in the settings is
// checked alone: if that card has no usable outputs, no search for another follows.
int GetBmCardNo()
{
    const bool digitalOnly = ProfInt("BMDigitalOnly", 1) != 0;
    const int last = ProfInt("BMLastDevice", -1);
    int chosen = -1;
    if (last < 0) {
        LogPrint(3, LogTimer(), kBmTag, "Card not specified, try to search");
        IDeckLinkIterator* it = CreateDeckLinkIteratorInstance();
        if (!it) {
            LogPrint(5, LogTimer(), kBmTag, "ERROR: No DeckLink drivers installed!");
        } else {
            IDeckLink* card = nullptr;
            // Testing chosen before Next ends the search at the first fit. The fitting card is
            // released like the others, since only its number is kept.
            for (int i = 0; chosen < 0 && it->Next(&card) == BM_S_OK && card; ++i) {
                LogPrint(3, LogTimer(), kBmTag, "Check BM dev %i", i);
                if (BmCountOfOutputs(card, digitalOnly)) {
                    chosen = i;
                    LogPrint(3, LogTimer(), kBmTag, "CardNo #%i selected", i);
                }
                BmRelease(card);
            }
            it->Release();
        }
    } else {
        LogPrint(3, LogTimer(), kBmTag, "CardNo #%i specified, check it", last);
        if (IDeckLink* card = CBlackMagicVideo::GetDeviceNo(last)) {
            if (BmCountOfOutputs(card, digitalOnly))
                chosen = last;
            card->Release();
        }
    }
    if (chosen < 0)
        LogPrint(3, LogTimer(), kBmTag, "No BM Output cards found");
    return chosen;
}

// The settings and cards are looked at afresh on each call, as no earlier choice is remembered.
bool IsBmPresent() { return GetBmCardNo() >= 0; }

CVideoOutputComponent* OpenBlackMagic()
{
    LogPrint(3, LogTimer(), kBmTag, "OpenBlackMagic");
    const int n = GetBmCardNo();
    return n >= 0 ? new CBlackMagicVideo(n) : nullptr;
}

// ---- descriptor ----

int CBmOut::Probe(CProfSect*)
{
    LogPrint(3, LogTimer(), kBmTag, "DeckLink API v.%i.%i", kApiMajor, kApiMinor);
    LogPrint(3, LogTimer(), kBmTag, "Create DeckLinkAPIInformation instance");
    // The information object can be created only when the DeckLink driver is installed, so this
    // tests for the driver and not for a card.
    if (IDeckLinkAPIInformation* info = CreateDeckLinkAPIInformationInstance()) {
        info->Release();
        active_ = true;
        LogDriverVersion(6);
    }
    return active_;
}

void CBmOut::UpdateDevices()
{
    const bool digitalOnly = ProfInt("BMDigitalOnly", 1) != 0;
    // Zeroed before the iterator is asked for, so a missing driver leaves a count of 0.
    deviceCount_ = 0;
    IDeckLinkIterator* it = CreateDeckLinkIteratorInstance();
    if (!it) {
        LogPrint(5, LogTimer(), kBmTag, "ERROR: No DeckLink drivers installed!");
        return;
    }
    IDeckLink* card = nullptr;
    for (int i = 0; it->Next(&card) == BM_S_OK && card; ++i) {
        LogPrint(3, LogTimer(), kBmTag, "Check BM dev %i", i);
        // Adds up outputs rather than cards: one card with SDI and HDMI counts as 2.
        deviceCount_ += BmCountOfOutputs(card, digitalOnly);
        BmRelease(card);
    }
    it->Release();
}

// ---- the driver ----

CBlackMagicVideo::CBlackMagicVideo(int cardNo) : cardNo_(cardNo)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive, so a thread that already holds the lock can take it again in a nested call
    // without blocking itself.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&driverLock_, &attr);
    pthread_mutexattr_destroy(&attr);
    usePsf_ = ProfInt("UsePSF", 0) != 0;
    hdr10Out = false;
    drvReportsPlayback = true;
    framesInBuffer = 2;
    LogPrint(3, LogTimer(), kBmTag, "CBlackMagicVideo");
}

CBlackMagicVideo::~CBlackMagicVideo()
{
    LogPrint(3, LogTimer(), kBmTag, "~CBlackMagicVideo");
    CloseOutput();
    CloseDevice();
    // Destroyed last, because closing the device may still need the lock and the card's callbacks
    // have to be unhooked first.
    pthread_mutex_destroy(&driverLock_);
}

BMResult CBlackMagicVideo::QueryInterface(BMIid, void** out)
{
    // No further interface is offered, and the cleared pointer keeps the caller from using a stale
    // one.
    if (out)
        *out = nullptr;
    return BM_E_NOINTERFACE;
}

// Fills in what the card can do, with a fallback where a query fails: ID 0, 2 audio channels, no
// connections. It only raises hdmi_ and the link level, so the caller resets them first, and
// without attributes the members stay as they were.
void CBlackMagicVideo::ReadAttributes()
{
    auto* attr = BmQuery<IDeckLinkAttributes>(device_, IID_BmAttributes);
    if (!attr) {
        LogPrint(5, LogTimer(), kBmTag, "Cannot access to Attributes API of device %s (%p).", modelName_,
                 static_cast<void*>(device_));
        return;
    }
    int64_t v = 0;
    if (attr->GetInt(bmd::AttrPersistentId, &v) != BM_S_OK)
        v = 0;
    LogPrint(3, LogTimer(), kBmTag, "Card#%i Persistent ID %0X", cardNo_, unsigned(v));
    if (attr->GetInt(bmd::AttrMaxAudioChannels, &v) != BM_S_OK)
        v = 2;
    maxAudioChannels_ = int(v);
    LogPrint(3, LogTimer(), kBmTag, "Card#%i Maximal count of audio channels %i", cardNo_, maxAudioChannels_);
    int64_t conn = 0;
    if (attr->GetInt(bmd::AttrVideoOutputConnections, &conn) != BM_S_OK)
        conn = 0;
    int taken = 0;
    // Stopping at bit 62 keeps the shift clear of the sign bit of int64_t.
    for (int bit = 0; bit < 63; ++bit) {
        const int64_t kind = int64_t(1) << bit;
        if (!(conn & kind))
            continue;
        if (kind == bmd::ConnHDMI) {
            hdmi_ = true;
            LogPrint(3, LogTimer(), kBmTag, "Card#%i Output #%i - %s", cardNo_, taken++, BmGetConnName(kind));
        } else if (kind == bmd::ConnSDI || kind == bmd::ConnOpticalSDI) {
            // A failed query leaves its flag false.
            bool dual = false, quad = false;
            attr->GetFlag(bmd::AttrDualLinkSdi, &dual);
            attr->GetFlag(bmd::AttrQuadLinkSdi, &quad);
            // Quad wins over dual, and with neither the level stays as it was. The level is the
            // power of two of the link count, so quad is level 2 and mask 1 << 2 = 4, which
            // StatusString shows as SDI-x4.
            linkLevel_ = quad ? 2 : dual ? 1 : linkLevel_;
            linkMask_ = 1u << linkLevel_;
            static const char* const kLinks[] = {"Single", "Dual", "Quad"};
            LogPrint(3, LogTimer(), kBmTag, "Card#%i Output #%i - %s %s", cardNo_, taken++, kLinks[linkLevel_],
                     BmGetConnName(kind));
        } else {
            LogPrint(3, LogTimer(), kBmTag, "Card#%i Input - %s - IGNORED", cardNo_, BmGetConnName(kind));
        }
    }
    if (taken) {
        LogPrint(3, LogTimer(), kBmTag, "Card#%i total #%i Outputs found", cardNo_, taken);
        bool flag = false;
        // A failed query and a plain no both leave hdrMetadata_ false; only the log tells them
        // apart.
        if (attr->GetFlag(bmd::AttrHdrMetadata, &flag) != BM_S_OK) {
            hdrMetadata_ = false;
            LogPrint(4, LogTimer(), kBmTag, "Device does not support transport of HDR metadata");
        } else {
            hdrMetadata_ = flag;
            LogPrint(3, LogTimer(), kBmTag, "HDR metadata is %s", flag ? "Supported" : "Not supported");
        }
        flag = false;
        rec2020_ = attr->GetFlag(bmd::AttrColorspaceMetadata, &flag) == BM_S_OK && flag;
        if (rec2020_)
            LogPrint(3, LogTimer(), kBmTag, "HDR Rec.2020 is supported");
        else
            LogPrint(4, LogTimer(), kBmTag, "HDR Rec.2020 not supported by device. Update to Driver 11.5 or higher");
    } else {
        LogPrint(5, LogTimer(), kBmTag, "Card#%i %s No outputs found (capture only card?", cardNo_, modelName_);
    }
    attr->Release();
}

void CBlackMagicVideo::ReadConfiguration()
{
    int sdiLink = ProfInt("SDILink", -1);
    // At this point linkLevel_ still holds the most the attributes allow, so ReadAttributes must
    // have run. A setting of 2 on a dual-link card is cut to 1, while -1 passes through and means
    // that the card's own setting is kept.
    if (sdiLink > linkLevel_ || sdiLink < -1) {
        sdiLink = linkLevel_;
        LogPrint(4, LogTimer(), kBmTag, "SDILink parameter limited by %d", linkLevel_);
    }
    int64_t link = 0;
    // From here on linkLevel_ means the link in use, no longer the limit, which is why the setting
    // was checked against it first. An unrecognised value or a failed read leaves the limit in
    // place.
    if (config_->GetInt(bmd::CfgSdiLinkConfiguration, &link) == BM_S_OK) {
        if (link == bmd::LinkSingle)
            linkLevel_ = 0;
        else if (link == bmd::LinkDual)
            linkLevel_ = 1;
        else if (link == bmd::LinkQuad)
            linkLevel_ = 2;
        linkMask_ = 1u << linkLevel_;
    } else {
        LogPrint(5, LogTimer(), kBmTag, "Can't Get SDI Link configuration");
    }
    // Nothing is written when no link was asked for or the card already uses it.
    if (sdiLink == -1 || sdiLink == linkLevel_)
        return;
    const uint32_t value = sdiLink == 1 ? bmd::LinkDual : sdiLink == 2 ? bmd::LinkQuad : bmd::LinkSingle;
    LogPrint(3, LogTimer(), kBmTag, "%s",
             sdiLink == 1   ? "set DUAL SDI Link"
             : sdiLink == 2 ? "set QUAD SDI Link"
                            : "set SINGLE SDI Link");
    if (config_->SetInt(bmd::CfgSdiLinkConfiguration, value) != BM_S_OK) {
        LogPrint(5, LogTimer(), kBmTag, "Can't Set SDI Link configuration");
    } else {
        // Level and mask follow only a successful write, so the status text does not announce a
        // link the card refused.
        linkLevel_ = sdiLink;
        linkMask_ = 1u << sdiLink;
    }
    int64_t active = 0;
    config_->GetInt(bmd::AttrVideoOutputConnections, &active);
    LogPrint(3, LogTimer(), kBmTag, "Active conn Mask %X", unsigned(active));
}

// Returns 0, or -1 for a missing or busy card, -2 without an output interface and -3 when the
// completion callback is refused. Once the card is held, a failing exit releases everything
// obtained so far. Interfaces already held are kept, so a repeated call does not take a second
// reference to them.
int CBlackMagicVideo::OpenDevice()
{
    PosixLock lock(&driverLock_);
    LogPrint(3, LogTimer(), kBmTag, "%s Accessing blackmagic device #%d", "OpenDevice", cardNo_);
    const bool hdrHdmi = ProfInt("HDR_HDMI", 0) != 0;
    if (!device_)
        device_ = GetDeviceNo(cardNo_);
    if (!device_) {
        LogPrint(5, LogTimer(), kBmTag, "ERROR: Cannot get device #%d", cardNo_);
        snprintf(statusText_, sizeof statusText_, "No BM Card with numver %i", cardNo_);
        return -1;
    }
    if (device_->GetModelName(modelName_, sizeof modelName_) != BM_S_OK)
        sstrcpy(modelName_, "!null!");
    LogPrint(3, LogTimer(), kBmTag, "Device #%i - %s has been opened (%p)", cardNo_, modelName_,
             static_cast<void*>(device_));

    if (!status_)
        status_ = BmQuery<IDeckLinkStatus>(device_, IID_BmStatus);
    if (status_) {
        LogPrint(3, LogTimer(), kBmTag, "Status interface obtained");
        int64_t busy = 0;
        // Only the playback bit refuses the card; other activity does not. The test comes before
        // any setting is written, so a card playing elsewhere keeps its configuration. If the
        // status cannot be read, opening goes on.
        if (status_->GetInt(bmd::StatusBusy, &busy) == BM_S_OK && (busy & bmd::BusyPlayback)) {
            LogPrint(4, LogTimer(), kBmTag,
                     "DeckLink reports Playback is busy now, maybe used by other application. OpenDevice FAILS");
            sstrcpy(statusText_, "BM Card is busy");
            ReleaseInterfaces();
            return -1;
        }
        LogPrint(3, LogTimer(), kBmTag, "Playback capability is free, can be used");
    }
    LogPrint(3, LogTimer(), kBmTag, "DeckLink API v.%i.%i", kApiMajor, kApiMinor);
    LogPrint(3, LogTimer(), kBmTag, "Create DeckLinkAPIInformation instance");
    LogDriverVersion(6);

    // Reset for a reopen: ReadAttributes sets hdmi_ but does not clear it, and keeps the old link
    // level on a card with neither dual nor quad link.
    hdmi_ = false;
    linkLevel_ = 0;
    linkMask_ = 0;
    ReadAttributes();
    if (!config_)
        config_ = BmQuery<IDeckLinkConfiguration>(device_, IID_BmConfiguration);
    if (config_)
        ReadConfiguration();
    else
        LogPrint(5, LogTimer(), kBmTag, "Cannot access to Config API of device %s (%p + %p).", modelName_,
                 static_cast<void*>(device_), static_cast<void*>(config_));

    // Depends on hdmi_ from ReadAttributes. The EDID bytes are not looked at: a non-empty answer
    // is enough to report HDMI as connected.
    if (status_ && hdmi_) {
        uint8_t edid[2048];
        uint32_t size = sizeof edid;
        edid_ = status_->GetBytes(bmd::StatusEdid, edid, &size) == BM_S_OK && size != 0;
    }
    if (!output_)
        output_ = BmQuery<IDeckLinkOutput>(device_, IID_BmOutput);
    if (!output_) {
        LogPrint(5, LogTimer(), kBmTag, "Can't QueryInterface IDeckLinkOutput, FAIL");
        sstrcpy(statusText_, "No access to Output interface");
        ReleaseInterfaces();
        return -2;
    }
    // From here the card can call into this object, so ReleaseInterfaces has to clear the callback
    // before the object goes away.
    if (output_->SetScheduledFrameCompletionCallback(this) != BM_S_OK) {
        sstrcpy(statusText_, "Completion CallbackNo failed");
        LogPrint(5, LogTimer(), kBmTag, "Can't SetScheduledFrameCompletionCallback, FAIL");
        ReleaseInterfaces();
        return -3;
    }
    LogPrint(3, LogTimer(), kBmTag, "VideoScheduled CallBack was set OK");

    if (!discoveryTried_) {
        // Marks the attempt, not its success, so a failed creation is not repeated until
        // ReleaseInterfaces clears the mark.
        discoveryTried_ = true;
        discovery_ = CreateDeckLinkDiscoveryInstance();
        if (discovery_) {
            LogPrint(3, LogTimer(), kBmTag, "DeckLinkDiscovery instanced");
            const BMResult r = discovery_->InstallDeviceNotifications(this);
            if (r == BM_S_OK)
                LogPrint(3, LogTimer(), kBmTag, "Notifications installed");
            else
                LogPrint(5, LogTimer(), kBmTag, "Cant install notifications err=%s", BmError(r));
        } else {
            LogPrint(4, LogTimer(), kBmTag, "DeckLinkDiscovery NOT INSTANCED");
        }
    }
    if (!notification_)
        notification_ = BmQuery<IDeckLinkNotification>(device_, IID_BmNotification);
    // Notifications are optional: without them the open still succeeds, and Notify simply gets no
    // topics from this card.
    if (notification_) {
        notification_->Subscribe(bmd::TopicPreferences, this);
        notification_->Subscribe(bmd::TopicStatus, this);
    } else {
        LogPrint(5, LogTimer(), kBmTag, "Can't QueryInterface IDeckLinkNotification, FAIL");
    }
    // HDR10 needs both the setting and the card's metadata support, so this has to come after
    // ReadAttributes.
    hdr10Out = hdrHdmi && hdrMetadata_;
    failedPlayback_ = 0;
    apiFailure_ = false;
    return 0;
}

// Serves both a failed open and CloseDevice, so a pointer is tested before anything is called
// through it. Subscriptions and callbacks are taken back while their interface is still held, as
// they could not be afterwards, and the device goes last because the card's other interfaces were
// queried from it.
void CBlackMagicVideo::ReleaseInterfaces()
{
    if (notification_) {
        notification_->Unsubscribe(bmd::TopicPreferences, this);
        notification_->Unsubscribe(bmd::TopicStatus, this);
        BmRelease(notification_);
    }
    if (discovery_) {
        discovery_->UninstallDeviceNotifications();
        BmRelease(discovery_);
    }
    discoveryTried_ = false;
    if (config_) {
        config_->SetFlag(bmd::Cfg444SdiOutput, false);
        BmRelease(config_);
    }
    if (output_) {
        output_->SetScheduledFrameCompletionCallback(nullptr);
        BmRelease(output_);
    }
    BmRelease(status_);
    BmRelease(device_);
}

int CBlackMagicVideo::CloseDevice()
{
    LogPrint(3, LogTimer(), kBmTag, "%s", "CloseDevice");
    StopDevice();  // under the component lock
    // Not under it: the card waits for a completion in progress, which may be waiting for the lock.
    ReleaseInterfaces();
    return 0;
}

int CBlackMagicVideo::StatusString(char* text, size_t size)
{
    if (!text || !size)
        return 0;
    // With no card held the text comes from statusText_, where a failed OpenDevice leaves its
    // reason.
    if (!device_) {
        sstrcpy(text, statusText_, size);
        return 0;
    }
    size_t n = size_t(snprintf(text, size, "%s", modelName_));
    auto append = [&](const char* fmt, auto... args) {
        // snprintf returns the length it wanted, so n can pass size: a 30-character name in a
        // 20-byte buffer gives 30. The test then skips later parts and keeps size - n from
        // wrapping round to a huge length.
        if (n < size)
            n += size_t(snprintf(text + n, size - n, fmt, args...));
    };
    // A mask of 0 means no link was determined, and the SDI part is left out.
    if (linkMask_)
        append(" SDI-x%u", linkMask_);
    if (hdmi_)
        append(" HDMI-%s%s", edid_ ? "connected" : "no EDID", hdr10Out ? " HDR10" : "");
    if (IsOpened())
        append(" %s", deviceFmt.TextBase());
    return 0;
}

// ---- notifications ----

BMResult CBlackMagicVideo::DeckLinkDeviceArrived(IDeckLink*)
{
    LogPrint(6, LogTimer(), kBmTag, "Device arrived");
    return BM_S_OK;
}

BMResult CBlackMagicVideo::DeckLinkDeviceRemoved(IDeckLink* card)
{
    LogPrint(6, LogTimer(), kBmTag, "Device Removed");
    // Both pointers are logged so that a reader can tell whether the removed card is the one in
    // use; the device itself stays held until it is closed.
    LogPrint(4, LogTimer(), kBmTag, "Rem %p", static_cast<void*>(card));
    LogPrint(4, LogTimer(), kBmTag, "Dev %p", static_cast<void*>(device_));
    return BM_S_OK;
}

BMResult CBlackMagicVideo::Notify(uint32_t topic, uint64_t param1, uint64_t)
{
    // Until preroll has started, changes are dropped without a log line, including those that come
    // while the card is being opened.
    if (!prerollStarted_)
        return BM_S_OK;
    if (topic == bmd::TopicStatus) {
        // For the status topic param1 says which value changed, not what it changed to, so the
        // busy case reads the new value back from the card.
        switch (param1) {
        case bmd::StatusBusy: {
            // Starting at 0 makes the log say OFF when the status interface is gone.
            int64_t busy = 0;
            if (status_)
                status_->GetInt(bmd::StatusBusy, &busy);
            LogPrint(4, LogTimer(), kBmTag, "KEPA: Busy flag changed -> %s", (busy & bmd::BusyPlayback) ? "ON" : "OFF");
            break;
        }
        case bmd::StatusOutputFlags: LogPrint(4, LogTimer(), kBmTag, "KEPA: Outp Flagx changed"); break;
        case bmd::StatusOutputMode: LogPrint(4, LogTimer(), kBmTag, "KEPA: Outp Mode changed"); break;
        case bmd::StatusPixelFormat: LogPrint(4, LogTimer(), kBmTag, "KEPA: Pixel format changed"); break;
        default: break;
        }
    } else if (topic == bmd::TopicPreferences) {
        LogPrint(5, LogTimer(), kBmTag, "KEPA: BM PREF CHANGED");
    }
    return BM_S_OK;
}
