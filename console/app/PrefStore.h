// Small XML configuration files saved after every change: a section element below the root, a
// key element below the section and the key's text. PersistentPref is the user's preference file
// (encoder generation, session history, session lifetime, LUT slots).
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "FileRead.h"

// Why a file could not be used: its reading, or the parser's row, column and text.
struct XmlLoadError {
    FileRead read = FileRead::Ok;
    int row = 0;
    int col = 0;
    std::string desc;
};

// Parses a small XML file (preference, relay-server, preset files) into doc; false with the
// reason in error, doc then empty.
bool load_xml_file(const std::string& path, TiXmlDocument& doc, XmlLoadError& error);

class BaseXmlConf {
public:
    BaseXmlConf();
    virtual ~BaseXmlConf();
    BaseXmlConf(const BaseXmlConf&) = delete;
    BaseXmlConf& operator=(const BaseXmlConf&) = delete;

    // Parses the file (the remembered one for a null or empty path, which a non-empty path
    // replaces). A file that fails to load is, with create, replaced by a new empty document that
    // is saved at once; a damaged file is first kept beside it as "<name>.damaged". 0 when the
    // document was loaded or created, -1 otherwise.
    virtual int loadxml(const char* path, bool create);
    // Writes the document (to path, which becomes the remembered one, or to the remembered one)
    // through a new file that replaces the old one only when complete; files are private to the
    // user. 0 when saved.
    virtual int saveto(const char* path);
    virtual int _save();

    // The root's first child element of that name; with create a missing one is appended.
    TiXmlElement* getTopE(const char* name, bool create);
    // The parent's first child element of that name; with create one holding an empty text is
    // appended.
    TiXmlElement* getEChild(TiXmlElement* parent, const char* name, bool create);
    static TiXmlElement* nextSib(TiXmlElement* element, const char* name);
    // A new unattached element, with one text child when text is given (also "").
    static TiXmlElement* createElement(const char* name, const char* text);
    static void setText(TiXmlElement* element, const char* text);
    static const char* getECText(TiXmlElement* parent, const char* name);
    // Non-zero when the name holds one of "</ \t>".
    int check_illegal_tagname(const char* name) const;

    // The key's text as a decimal number, else def. Reading adds a missing section in memory.
    int getIntParam(const char* section, const char* key, int def);
    // The key's text, else def (null taken as "").
    std::string getStrParam(const char* section, const char* key, const char* def);
    // Store the value and save at once. A section or key name with an illegal character is
    // reported and nothing is stored: the element would make the whole file unreadable.
    int setIntParam(const char* section, const char* key, int value);
    int setStrParam(const char* section, const char* key, const char* text);

    // Leading white space, an optional sign and digits; the first other character ends the number,
    // no digits give 0, values beyond an int are held at its limits.
    static int decimal(const char* text);

    const std::string& path() const { return path_; }
    TiXmlDocument& doc() { return doc_; }
    void setVerbose(bool on) { verbose_ = on; }

protected:
    // Loads path into the document; on failure with create makes a new document (standalone
    // declaration or not) and saves it there. Reports as loadxml says; 0 on success.
    int loadOrCreate(const std::string& path, bool create, bool standalone);

    TiXmlDocument doc_;
    std::string path_;
    std::string rootName_ = "conf";
    mode_t fileMode_ = 0600;
    bool verbose_ = true;
    const char* illegal_ = "</ \t>";

private:
    bool parseFile(const std::string& path, bool& missing);
    void reportError(const char* what, const std::string& path) const;
    bool namesOk(const char* section, const char* key) const;

    int errRow_ = 0;
    int errCol_ = 0;
    std::string errDesc_;
    // Elements handed out while the document has no root: they belong to no document.
    std::vector<std::unique_ptr<TiXmlElement>> orphans_;
};

class PersistentPref : public BaseXmlConf {
public:
    // Parses exactly the given path and remembers it only when the file was loaded or created;
    // a new file's declaration has no standalone attribute.
    int loadxml(const char* path, bool create) override;

    // Encoder generation to start (bgEncoder/ZOLTVer), -1 when none is stored.
    int getBGEncVer();
    void setBGEncVer(int generation);

    // Session identifiers, oldest first.
    std::vector<std::string> getDRMs();
    // Records the identifier as the newest entry (each identifier once, at most keep) and saves.
    void pushDRM(const char* identifier, int keep);
    void removeDRM(const char* identifier);
    void _shrinkDRM(int keep);
};

extern PersistentPref ppref;
