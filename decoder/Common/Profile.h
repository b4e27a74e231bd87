// The settings store: text values kept as attributes of one section element in an XML file.
// Every write stores the whole file; a ".bak" copy restores the file when it is found damaged.
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "Common/MutexObj.h"
#include "Common/Xml.h"

#define REG_NAME "DA_4Z_OROZUZA"

class CProfile {
public:
    // False when the value could not be stored (no file open, read-only, or the save failed).
    virtual bool WriteProfileString(const char* section, const char* key, const char* value) = 0;
    // Length of the text placed in dst (at most size - 1 bytes, terminated).
    virtual int GetProfileString(const char* section, const char* key, const char* def, char* dst,
                                 size_t size) = 0;
    virtual int GetProfileInt(const char* section, const char* key, int def) = 0;
    virtual double GetProfileDouble(const char* section, const char* key, double def) = 0;
    virtual bool IsProfileContains(const char* section, const char* key) = 0;
    virtual ~CProfile() = default;
};

class XmlProfile : public CProfile {
public:
    XmlProfile(const char* path, const char* section, bool humanReadable);
    ~XmlProfile() override;
    XmlProfile(const XmlProfile&) = delete;
    XmlProfile& operator=(const XmlProfile&) = delete;

    // A damaged file (or anything else that stands in its place) is renamed aside, never overwritten,
    // and the backup restores the file; a restore that does not take is reported and the backup's
    // settings are used from memory.
    void Open(bool store);
    // Refreshes the backup, but only from a document that came from an intact file (or when there
    // was no backup to lose).
    bool BackUp();
    bool IsOpened();
    // The file exists but may not be written, or a damaged one could not be moved aside: it is read,
    // never written.
    bool IsReadOnly();
    bool Close(bool store);

    bool WriteProfileString(const char* section, const char* key, const char* value) override;
    int GetProfileString(const char* section, const char* key, const char* def, char* dst, size_t size) override;
    int GetProfileInt(const char* section, const char* key, int def) override;
    double GetProfileDouble(const char* section, const char* key, double def) override;
    bool IsProfileContains(const char* section, const char* key) override;

    const char* GetSection() const { return section_.c_str(); }
    const char* GetPath() const { return path_.c_str(); }

private:
    void OpenWritable();
    bool RestoreFromBackup();
    bool LoadIntact(const char* path, bool allowFresh);
    int ReadValue(const char* section, const char* key, char* dst, size_t size);

    MutexObj mutex_;
    std::string bakPath_;
    std::string path_;
    std::string section_;
    std::unique_ptr<XML> doc_;
    XMLEXPORTFORMAT format_{1, 0, 1};
    bool humanReadable_;
    bool readOnly_ = false;
    bool backupSafe_ = false;  // the document may replace the backup
};

// A view of one section of a profile; without a profile every read gives its default and every
// write is ignored.
class CProfSect {
public:
    CProfSect(const char* section, CProfile* profile, const char* prefix = nullptr);

    // dst receives the value (or the default) bounded to size - 1 bytes; returns dst.
    char* GetStr(const char* key, char* dst, const char* def, size_t size);
    template <size_t N>
    char* GetStr(const char* key, char (&dst)[N], const char* def)
    {
        return GetStr(key, dst, def, N);
    }
    // A null value removes the key. False when nothing was stored.
    bool SetStr(const char* key, const char* value);
    int GetInt(const char* key, int def);
    bool SetInt(const char* key, int value);
    double GetDouble(const char* key, double def);
    bool IsExist(const char* key);

    const char* GetSectionName() const { return section_.c_str(); }
    CProfile* GetProfile() const { return profile_; }

private:
    std::string FullKey(const char* key) const;

    std::string section_;
    std::string prefix_;
    CProfile* profile_;
};

extern XmlProfile* DefProfile;
// Never null: before ProfileInit and after ProfileClose it is a section without profile.
extern CProfSect* DefSection;
extern std::atomic<int> ProfOpened;

// Only the first call in the process counts (until ProfileClose). dir, file and section all null:
// a section without profile. A null file is "settings.xml"; the folder of the file is created when missing.
void ProfileInit(const char* dir, const char* file, const char* section, bool humanReadable);
void ProfileClose();
void ProfileEmergencyClose();

// $HOME/Library/Application Support/Quillmark/VoltaneUI/decoder.xml; returns the length (0: no $HOME).
size_t ProfileDefaultPath(char* dst, size_t size);
