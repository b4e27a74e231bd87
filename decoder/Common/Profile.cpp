#include "Common/Profile.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Common/Emergency.h"
#include "Common/Log.h"
#include "Common/StrUtils.h"
#include "Common/SysFiles.h"

namespace {

constexpr size_t kKeySize = 64;
constexpr size_t kFullKeySize = 1024;
constexpr off_t kEmptyFile = 20;  // a file this small holds no profile (the engine loads it empty)

CProfSect NoProfileSection(REG_NAME, nullptr);

bool KeyChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':' || c == '_';
}

// Every operation uses the same key: cut to 63 characters, anything but letters, digits, "-", ".",
// ":" and "_" replaced by "_". Returns the first replaced character, or 0.
char CleanKey(const char* key, char (&out)[kKeySize])
{
    sstrcpy(out, key);
    char first = 0;
    for (char* p = out; *p; ++p) {
        if (!KeyChar(*p)) {
            if (!first)
                first = *p;
            *p = '_';
        }
    }
    return first;
}

bool Intact(const XML& doc) { return doc.ParseStatus() == 0 && doc.IntegrityTest(); }

// Creates the missing folders above path (mode 0700: the profile holds keys). A folder that
// cannot be made is reported with its cause: every later save of the profile fails for it.
void EnsureFolder(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return;
    std::string dir = path.substr(0, slash);
    struct stat st;
    if (stat(dir.c_str(), &st) == 0)
        return;
    for (size_t p = dir.find('/', 1);; p = dir.find('/', p + 1)) {
        std::string part = dir.substr(0, p);
        if (mkdir(part.c_str(), 0700) == 0) {
            LogPrint(3, LogTimer(), "PROF", "Folder %s created", part.c_str());
        } else if (errno != EEXIST) {
            int e = errno;
            LogPrint(5, LogTimer(), "PROF", "Can't create folder %s for the profile: %s", part.c_str(), strerror(e));
            return;
        }
        if (p == std::string::npos)
            break;
    }
}

enum class FileKind { kNone, kRegular, kOther };

// kNone also for a file too small to hold a profile (the engine loads it as an empty document).
FileKind KindOf(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return FileKind::kNone;
    if (!S_ISREG(st.st_mode))
        return FileKind::kOther;
    return st.st_size > kEmptyFile ? FileKind::kRegular : FileKind::kNone;
}

// Moves what stands at path under a name of its own beside it (".damaged-" and the local time), so
// that no save overwrites it. False when it could not be moved.
bool KeepAside(const std::string& path)
{
    char stamp[32];
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string aside = path + ".damaged-" + stamp;
    struct stat st;
    bool taken;
    for (int n = 2; (taken = lstat(aside.c_str(), &st) == 0) && n < 100; ++n)
        aside = path + ".damaged-" + stamp + "-" + std::to_string(n);
    int e = taken ? EEXIST : rename(path.c_str(), aside.c_str()) == 0 ? 0 : errno;
    if (e) {
        LogPrint(5, LogTimer(), "PROF", "Can't keep the damaged profile %s aside: %s", path.c_str(), strerror(e));
        return false;
    }
    LogPrint(4, LogTimer(), "PROF", "Damaged profile kept as %s", aside.c_str());
    return true;
}

}  // namespace

XmlProfile* DefProfile = nullptr;
CProfSect* DefSection = &NoProfileSection;
std::atomic<int> ProfOpened{0};

// ---- XmlProfile ----

XmlProfile::XmlProfile(const char* path, const char* section, bool humanReadable)
    : bakPath_(std::string(path ? path : "") + ".bak"),
      path_(path ? path : ""),
      section_(section ? section : ""),
      humanReadable_(humanReadable)
{
    Open(true);
}

XmlProfile::~XmlProfile() { Close(true); }

bool XmlProfile::IsOpened()
{
    PosixLock lock(mutex_);
    return doc_ != nullptr;
}

bool XmlProfile::IsReadOnly()
{
    PosixLock lock(mutex_);
    return doc_ && readOnly_;
}

// Loads path into the document when it is intact (a fresh empty document counts only with allowFresh).
bool XmlProfile::LoadIntact(const char* path, bool allowFresh)
{
    auto doc = std::make_unique<XML>(path, XML_LOAD_FILE);
    if (!Intact(*doc) || (doc->IsFresh() && !allowFresh))
        return false;
    doc_ = std::move(doc);
    return true;
}

void XmlProfile::Open(bool store)
{
    PosixLock lock(mutex_);
    if (doc_)
        Close(store);
    backupSafe_ = false;
    int access = GetAccessTo(path_.c_str());
    readOnly_ = access && !(access & 4);
    if (readOnly_) {
        // Read, never written: a damaged file is read from its backup, in memory only.
        LogPrint(5, LogTimer(), "PROF", "Cant access to %s, write protected", path_.c_str());
        if (!LoadIntact(path_.c_str(), false) && !LoadIntact(bakPath_.c_str(), false))
            doc_ = std::make_unique<XML>(path_.c_str(), XML_LOAD_FILE);
    } else {
        OpenWritable();
    }
    if (humanReadable_)
        doc_->SetExportFormatting(format_);
    LogPrint(3, LogTimer(), "PROF", "Profile %s opened", path_.c_str());
}

void XmlProfile::OpenWritable()
{
    EnsureFolder(path_);
    LogPrint(3, LogTimer(), "PROF", "Open XML %s", path_.c_str());
    const FileKind kind = KindOf(path_);
    std::unique_ptr<XML> damaged;
    if (kind == FileKind::kRegular) {
        auto loaded = std::make_unique<XML>(path_.c_str(), XML_LOAD_FILE);
        if (Intact(*loaded) && !loaded->IsFresh()) {
            doc_ = std::move(loaded);
            backupSafe_ = true;
            BackUp();
            return;
        }
        LogPrint(5, LogTimer(), "PROF", "Corrupted XML, will rewritten");
        damaged = std::move(loaded);
    } else if (kind == FileKind::kOther) {
        LogPrint(5, LogTimer(), "PROF", "Profile %s is not a file", path_.c_str());
    }
    if (kind != FileKind::kNone && !KeepAside(path_)) {
        // What cannot be moved is never overwritten: the store is read from memory only.
        readOnly_ = true;
        if (!LoadIntact(bakPath_.c_str(), false))
            doc_ = damaged ? std::move(damaged) : std::make_unique<XML>();
        return;
    }
    if (RestoreFromBackup())
        return;
    // A damaged backup is left for recovery by hand; without one there is nothing to lose.
    backupSafe_ = KindOf(bakPath_) == FileKind::kNone;
    if (damaged) {
        doc_ = std::move(damaged);  // used as far as it parsed, stored afresh by the next write
        return;
    }
    doc_ = std::make_unique<XML>();
    if (backupSafe_) {
        LogPrint(6, LogTimer(), "PROF", "No profile at %s yet: a new profile is created", path_.c_str());
        BackUp();
    }
}

// An intact backup restores the file. True when the document holds the backup's settings; only a
// restore that was read back from the file lets the document replace the backup later.
bool XmlProfile::RestoreFromBackup()
{
    if (KindOf(bakPath_) != FileKind::kRegular)
        return false;
    auto backup = std::make_unique<XML>(bakPath_.c_str(), XML_LOAD_FILE);
    if (!Intact(*backup) || backup->IsFresh()) {
        LogPrint(5, LogTimer(), "PROF", "Backup %s is damaged, not used", bakPath_.c_str());
        return false;
    }
    if (humanReadable_)
        backup->SetExportFormatting(format_);
    if (backup->Save(path_.c_str()) && LoadIntact(path_.c_str(), false)) {
        LogPrint(3, LogTimer(), "PROF", "Restored from backup");
        backupSafe_ = true;
        return true;
    }
    LogPrint(5, LogTimer(), "PROF",
             "Restore from backup failed: %s not written, the backup's settings are used from memory", path_.c_str());
    doc_ = std::move(backup);
    return true;
}

bool XmlProfile::BackUp()
{
    PosixLock lock(mutex_);
    if (!doc_ || readOnly_ || !backupSafe_)
        return false;
    bool ok = doc_->Save(bakPath_.c_str()) != 0;
    if (ok)
        LogPrint(3, LogTimer(), "PROF", "BackUp XmlProfile complete");
    else
        LogPrint(5, LogTimer(), "PROF", "BackUp XmlProfile FAIL");
    return ok;
}

bool XmlProfile::Close(bool store)
{
    PosixLock lock(mutex_);
    if (!doc_)
        return true;
    bool ok = true;
    if (!readOnly_) {
        if (store) {
            LogPrint(3, LogTimer(), "PROF", "Store before close");
            ok = doc_->Save(path_.c_str()) != 0;
        } else {
            LogPrint(4, LogTimer(), "PROF", "NO Store before close");
        }
        BackUp();
    }
    doc_.reset();
    readOnly_ = false;
    if (ok)
        LogPrint(3, LogTimer(), "PROF", "Close XmlProfile complete");
    else
        LogPrint(5, LogTimer(), "PROF", "Close XmlProfile FAIL");
    return ok;
}

bool XmlProfile::WriteProfileString(const char* section, const char* key, const char* value)
{
    PosixLock lock(mutex_);
    if (!doc_ || readOnly_ || !key)
        return false;
    char clean[kKeySize];
    if (char bad = CleanKey(key, clean))
        LogPrint(4, LogTimer(), "PROF", "Forbidden symbol in XML key name - '%c' key name %s", bad, key);
    if (!clean[0])
        return false;
    XMLSetString(section, clean, value, nullptr, doc_.get());
    // The value stays in memory either way; a failed save is reported so that no caller says "done".
    return doc_->Save(path_.c_str()) != 0;
}

// Full length of the value, or -1 when it is missing or no file is open.
int XmlProfile::ReadValue(const char* section, const char* key, char* dst, size_t size)
{
    if (dst && size)
        dst[0] = 0;
    if (!key)
        return -1;
    PosixLock lock(mutex_);
    if (!doc_)
        return -1;
    char clean[kKeySize];
    CleanKey(key, clean);
    return doc_->XMLGetValue(section, clean, dst, size);
}

int XmlProfile::GetProfileString(const char* section, const char* key, const char* def, char* dst, size_t size)
{
    if (!dst || !key) {
        LogPrint(5, LogTimer(), "PROF", "XML REQUEST ERROR !!! id or result=NULL!!!");
        return 0;
    }
    if (!size)
        return 0;
    if (ReadValue(section, key, dst, size) < 0)
        sstrcpy(dst, def ? def : "", size);
    return int(strlen(dst));
}

int XmlProfile::GetProfileInt(const char* section, const char* key, int def)
{
    char buf[32];
    int n = ReadValue(section, key, buf, sizeof buf);
    if (n <= 0 || size_t(n) >= sizeof buf)
        return def;
    errno = 0;
    char* end = nullptr;
    long v = strtol(buf, &end, 0);
    // Wholly numeric; 32-bit patterns written in hex ("0xFFFFFFFF") keep their bits.
    if (end == buf || *end || errno == ERANGE || v < INT_MIN || v > long(UINT32_MAX))
        return def;
    return int(v);
}

double XmlProfile::GetProfileDouble(const char* section, const char* key, double def)
{
    char buf[32];
    int n = ReadValue(section, key, buf, sizeof buf);
    if (n <= 0 || size_t(n) >= sizeof buf)
        return def;
    char* end = nullptr;
    double v = strtod(buf, &end);
    if (end == buf || *end || !std::isfinite(v))
        return def;
    return v;
}

bool XmlProfile::IsProfileContains(const char* section, const char* key)
{
    if (!key) {
        LogPrint(5, LogTimer(), "PROF", "XML REQUEST ERROR !!! keyName=NULL!!!");
        return false;
    }
    return ReadValue(section, key, nullptr, 0) >= 0;
}

// ---- CProfSect ----

CProfSect::CProfSect(const char* section, CProfile* profile, const char* prefix)
    : section_(section ? section : ""), prefix_(prefix ? prefix : ""), profile_(profile)
{
}

std::string CProfSect::FullKey(const char* key) const
{
    std::string full = prefix_ + key;
    if (full.size() >= kFullKeySize)
        full.resize(kFullKeySize - 1);
    return full;
}

char* CProfSect::GetStr(const char* key, char* dst, const char* def, size_t size)
{
    if (!dst || !size)
        return dst;
    if (!profile_ || !key)
        sstrcpy(dst, def ? def : "", size);
    else
        profile_->GetProfileString(section_.c_str(), FullKey(key).c_str(), def, dst, size);
    return dst;
}

bool CProfSect::SetStr(const char* key, const char* value)
{
    return profile_ && key && profile_->WriteProfileString(section_.c_str(), FullKey(key).c_str(), value);
}

int CProfSect::GetInt(const char* key, int def)
{
    return profile_ && key ? profile_->GetProfileInt(section_.c_str(), FullKey(key).c_str(), def) : def;
}

bool CProfSect::SetInt(const char* key, int value)
{
    char text[16];
    slprintf(text, "%d", value);
    return SetStr(key, text);
}

double CProfSect::GetDouble(const char* key, double def)
{
    return profile_ && key ? profile_->GetProfileDouble(section_.c_str(), FullKey(key).c_str(), def) : def;
}

bool CProfSect::IsExist(const char* key)
{
    return profile_ && key && profile_->IsProfileContains(section_.c_str(), FullKey(key).c_str());
}

// ---- process-wide store ----

void ProfileInit(const char* dir, const char* file, const char* section, bool humanReadable)
{
    int expected = 0;
    if (!ProfOpened.compare_exchange_strong(expected, 1))
        return;
    if (!dir && !file && !section) {
        DefProfile = nullptr;
        DefSection = new CProfSect("", nullptr);
        return;
    }
    static std::atomic<bool> registered{false};
    if (!registered.exchange(true))
        SystemEmergencyCallRegister(ProfileEmergencyClose);
    // Never cut: a cut path would name another file.
    std::string path = std::string(dir ? dir : "") + (file ? file : "settings.xml");
    LogPrint(3, LogTimer(), "PROF", "Init profile from file \"%s\" Section \"%s\" (HR%i)", path.c_str(),
             section ? section : "", humanReadable ? 1 : 0);
    DefProfile = new XmlProfile(path.c_str(), section, humanReadable);
    DefSection = new CProfSect(DefProfile->GetSection(), DefProfile);
}

void ProfileClose()
{
    XmlProfile* profile = DefProfile;
    CProfSect* section = DefSection;
    if (profile)
        LogPrint(3, LogTimer(), "PROF", "start %s", "ProfileClose");
    DefSection = &NoProfileSection;
    DefProfile = nullptr;
    delete profile;  // stores and closes the file
    if (section != &NoProfileSection)
        delete section;
    ProfOpened = 0;
    if (profile)
        LogPrint(3, LogTimer(), "PROF", "exit %s", "ProfileClose");
}

// At process exit other threads may still hold the section: close the store, keep the objects.
void ProfileEmergencyClose()
{
    XmlProfile* profile = DefProfile;
    if (profile && profile->IsOpened()) {
        LogPrint(5, LogTimer(), "PROF", "ProfileEmergencyClose");
        profile->Close(true);
    }
}

size_t ProfileDefaultPath(char* dst, size_t size)
{
    if (!dst || !size)
        return 0;
    dst[0] = 0;
    const char* home = getenv("HOME");
    if (!home || !*home)
        return 0;
    std::string path = std::string(home) + "/Library/Application Support/Quillmark/VoltaneUI/decoder.xml";
    if (path.size() >= size)  // a cut path would name another file
        return 0;
    return sstrcpy(dst, path.c_str(), size);
}
