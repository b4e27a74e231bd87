/*
 * Keeps one XML document per object in memory and writes the whole of it back to disk after a
 * change. Loading runs from loadxml through loadOrCreate and parseFile to load_xml_file, which
 * reads the complete text before TinyXML parses it. The setters change the tree and end in saveto,
 * which writes to the remembered path and refuses when there is none. Element and text pointers
 * handed out point into that tree, so a new load makes them invalid. removeDRM and _shrinkDRM
 * change only memory; pushDRM calls both and then saves.
 */
#include "PrefStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FileRead.h"
#include "TextUtils.h"

PersistentPref ppref;

namespace {

// Preference, relay-server and preset files are a few kilobytes; a larger file is not read.
constexpr size_t kFileMax = 4 << 20;
// The longest UTF-8 sequence has four bytes, so eight zeros cover a step that begins at the last
// byte of the text.
constexpr size_t kParsePadding = 8;

TiXmlElement* NextNamed(TiXmlNode* from, const char* name)
{
    return from ? from->NextSiblingElement(name) : nullptr;
}

}  // namespace

bool load_xml_file(const std::string& path, TiXmlDocument& doc, XmlLoadError& error)
{
    // Clearing before the read means that a missing or oversized file also leaves doc empty, not
    // holding the previous content.
    doc.Clear();
    error = XmlLoadError();
    std::string text;
    error.read = read_small_file(path, kFileMax, text);
    if (error.read != FileRead::Ok) {
        error.desc = error.read == FileRead::Missing    ? "Failed to open file"
                     : error.read == FileRead::TooLarge ? "File too large"
                                                        : "Failed to read file";
        return false;
    }
    // TinyXML steps over a UTF-8 sequence's bytes by its lead byte, also over the terminating zero
    // of a text cut inside one: zeros behind the text keep every step inside the buffer.
    text.append(kParsePadding, '\0');
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) {
        error.row = doc.ErrorRow();
        error.col = doc.ErrorCol();
        error.desc = doc.ErrorDesc() ? doc.ErrorDesc() : "";
        // Nodes parsed before the error are dropped, so no caller works on half a document.
        doc.Clear();
        return false;
    }
    return true;
}

BaseXmlConf::BaseXmlConf() = default;
BaseXmlConf::~BaseXmlConf() = default;

// A text that scan_int does not accept counts as 0, which a caller cannot tell from a stored 0.
int BaseXmlConf::decimal(const char* text)
{
    int v = 0;
    return scan_int(text, v) ? v : 0;
}

// Dropping the orphans and reparsing doc_ frees elements handed out earlier. missing separates an
// absent file from one that is there but unusable; loadOrCreate relies on this to decide whether
// something must be kept first. The error fields are copied on success too, which resets them.
bool BaseXmlConf::parseFile(const std::string& path, bool& missing)
{
    orphans_.clear();
    XmlLoadError error;
    const bool ok = load_xml_file(path, doc_, error);
    missing = error.read == FileRead::Missing;
    errRow_ = error.row;
    errCol_ = error.col;
    errDesc_ = error.desc;
    return ok;
}

void BaseXmlConf::reportError(const char* what, const std::string& path) const
{
    fprintf(stderr, "%s%s\n", what, path.c_str());
    fprintf(stderr, "%d:%d %s\n", errRow_, errCol_, errDesc_.c_str());
}

// The order protects the user's data: load, then give up unless create is set, then move an
// unusable file aside, and only then build and save a new document. If the move fails, nothing is
// written.
int BaseXmlConf::loadOrCreate(const std::string& path, bool create, bool standalone)
{
    bool missing = false;
    if (parseFile(path, missing)) {
        if (verbose_)
            fprintf(stderr, "--loaded--: %s\n", path.c_str());
        return 0;
    }
    if (!create) {
        reportError("#ERR: Failed to load: ", path);
        return -1;
    }
    if (!missing) {
        // A file that is there but cannot be used is kept for the user, never written over.
        reportError("#ERR: Failed to load: ", path);
        // For "pref.xml" this is "pref.xml.damaged". rename replaces an earlier file of that name,
        // so only the latest damaged one remains.
        const std::string kept = path + ".damaged";
        if (rename(path.c_str(), kept.c_str()) != 0) {
            fprintf(stderr, "#ERR: cannot keep damaged file %s (%s): not replaced\n", path.c_str(), strerror(errno));
            return -1;
        }
        fprintf(stderr, "#ERR: damaged file kept as %s\n", kept.c_str());
    }
    fprintf(stderr, "#create new...\n");
    doc_.Clear();
    // The declaration must come before the root in the output. LinkEndChild passes ownership of
    // both to the document.
    doc_.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", standalone ? "yes" : ""));
    auto* root = new TiXmlElement(rootName_.c_str());
    root->SetAttribute("platform", "macos");
    doc_.LinkEndChild(root);
    // saveto(nullptr) writes to the remembered path, so it has to be set first;
    // PersistentPref::loadxml has not stored it yet.
    path_ = path;
    saveto(nullptr);
    return 0;
}

// Without create, a failed load still remembers the path, but the document has no root and saveto
// refuses to write it. With create, a failure forgets the path, so later saves return -1.
int BaseXmlConf::loadxml(const char* path, bool create)
{
    if (path && *path)
        path_ = path;
    if (path_.empty())
        return -1;
    const int result = loadOrCreate(path_, create, true);
    if (result != 0 && create)
        path_.clear();  // the damaged file stays as it is
    return result;
}

// A given path is remembered even when the write then fails.
int BaseXmlConf::saveto(const char* path)
{
    if (path && *path)
        path_ = path;
    if (path_.empty())
        return -1;
    // A document without root is what a failed load leaves: writing it would empty the file.
    TiXmlPrinter printer;
    // The tests run from left to right: the file is touched only after a root was found and the
    // whole document was printed to memory.
    if (!doc_.RootElement() || !doc_.Accept(&printer) || !write_replacing(path_, printer.Str(), fileMode_)) {
        fprintf(stderr, "#ERR: cannot save: %s\n", path_.c_str());
        return -1;
    }
    if (verbose_)
        fprintf(stderr, "saved: %s\n", path_.c_str());
    return 0;
}

int BaseXmlConf::_save()
{
    return saveto(nullptr);
}

// With create the result is null only for a null name. Callers such as setBGEncVer depend on this
// and use the result unchecked.
TiXmlElement* BaseXmlConf::getTopE(const char* name, bool create)
{
    if (!name)
        return nullptr;
    TiXmlElement* root = doc_.RootElement();
    if (!root) {
        fprintf(stderr, "no root? %d:%d %s\n", errRow_, errCol_, errDesc_.c_str());
        if (!create)
            return nullptr;
        fprintf(stderr, "## NULL Root Element\n");
        // Without a root the element lives here until the next parse. Values set in it can be read
        // through the pointer but never reach the file.
        orphans_.push_back(std::make_unique<TiXmlElement>(name));
        return orphans_.back().get();
    }
    if (TiXmlElement* e = root->FirstChildElement(name))
        return e;
    return create ? static_cast<TiXmlElement*>(root->LinkEndChild(new TiXmlElement(name))) : nullptr;
}

// A null parent is passed through as null, so the result of getTopE can be given directly. The new
// element already has a text child, which setText then fills.
TiXmlElement* BaseXmlConf::getEChild(TiXmlElement* parent, const char* name, bool create)
{
    if (!parent || !name)
        return nullptr;
    if (TiXmlElement* e = parent->FirstChildElement(name))
        return e;
    return create ? static_cast<TiXmlElement*>(parent->LinkEndChild(createElement(name, ""))) : nullptr;
}

TiXmlElement* BaseXmlConf::nextSib(TiXmlElement* element, const char* name)
{
    return name ? NextNamed(element, name) : nullptr;
}

TiXmlElement* BaseXmlConf::createElement(const char* name, const char* text)
{
    auto* e = new TiXmlElement(name);
    if (text)
        e->LinkEndChild(new TiXmlText(text));
    return e;
}

// Only the first text child is replaced; comments and child elements before it are skipped and
// stay. An element without text gets a new text child.
void BaseXmlConf::setText(TiXmlElement* element, const char* text)
{
    if (!element)
        return;
    for (TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling()) {
        if (TiXmlText* t = child->ToText()) {
            t->SetValue(text ? text : "");
            return;
        }
    }
    element->LinkEndChild(new TiXmlText(text ? text : ""));
}

// The text belongs to the tree: copy it before changing or reloading the document. It is null when
// the element is missing or does not begin with text.
const char* BaseXmlConf::getECText(TiXmlElement* parent, const char* name)
{
    TiXmlElement* e = parent && name ? parent->FirstChildElement(name) : nullptr;
    return e ? e->GetText() : nullptr;
}

int BaseXmlConf::check_illegal_tagname(const char* name) const
{
    return name && strpbrk(name, illegal_) ? 1 : 0;
}

// def is used only when there is no text. A stored "abc" gives 0 through decimal, not def.
int BaseXmlConf::getIntParam(const char* section, const char* key, int def)
{
    if (!section || !key)
        return def;
    const char* text = getECText(getTopE(section, true), key);
    return text ? decimal(text) : def;
}

std::string BaseXmlConf::getStrParam(const char* section, const char* key, const char* def)
{
    const char* text = section && key ? getECText(getTopE(section, true), key) : nullptr;
    return text ? text : def ? def : "";
}

bool BaseXmlConf::namesOk(const char* section, const char* key) const
{
    bool ok = true;
    // Both names are checked without stopping at the first bad one, so each is reported. A null
    // name passes here; setStrParam has refused it before.
    for (const char* name : {section, key}) {
        if (check_illegal_tagname(name)) {
            fprintf(stderr, "##Warn: :\"%s\" contains illegal tagname\n", name);
            ok = false;
        }
    }
    return ok;
}

int BaseXmlConf::setStrParam(const char* section, const char* key, const char* text)
{
    if (!section || !key || !namesOk(section, key))
        return -1;
    // The names were checked before this point, so a refused call leaves the tree unchanged.
    // Without a root the text goes into an orphan and the save returns -1.
    setText(getEChild(getTopE(section, true), key, true), text);
    return saveto(nullptr);
}

int BaseXmlConf::setIntParam(const char* section, const char* key, int value)
{
    return setStrParam(section, key, std::to_string(value).c_str());
}

int PersistentPref::loadxml(const char* path, bool create)
{
    if (!path || !*path)
        return -1;
    // After a failure path_ keeps its former value, but the document has lost its root, so a later
    // save cannot overwrite that former file with nothing.
    return loadOrCreate(path, create, false) == 0 ? (path_ = path, 0) : -1;
}

int PersistentPref::getBGEncVer()
{
    return getIntParam("bgEncoder", "ZOLTVer", -1);
}

void PersistentPref::setBGEncVer(int generation)
{
    TiXmlElement* section = getTopE("bgEncoder", true);
    // RemoveChild deletes the element, so each round asks for the first one again. Duplicates from
    // an edited file go too, leaving one value.
    while (TiXmlElement* old = section->FirstChildElement("ZOLTVer"))
        section->RemoveChild(old);
    section->LinkEndChild(createElement("ZOLTVer", std::to_string(generation).c_str()));
    _save();
}

std::vector<std::string> PersistentPref::getDRMs()
{
    std::vector<std::string> ids;
    TiXmlElement* section = getTopE("DRMEntryHist", false);
    // An entry without text gives an empty string, so the list has as many items as the section
    // has entries.
    for (TiXmlElement* e = section ? section->FirstChildElement("entry") : nullptr; e; e = nextSib(e, "entry"))
        ids.emplace_back(e->GetText() ? e->GetText() : "");
    return ids;
}

void PersistentPref::removeDRM(const char* identifier)
{
    TiXmlElement* section = identifier ? getTopE("DRMEntryHist", false) : nullptr;
    for (TiXmlElement* e = section ? section->FirstChildElement("entry") : nullptr; e;) {
        // The next entry is fetched before the removal, because RemoveChild frees e and its links.
        TiXmlElement* next = nextSib(e, "entry");
        if (e->GetText() && strcmp(e->GetText(), identifier) == 0)
            section->RemoveChild(e);
        e = next;
    }
}

void PersistentPref::_shrinkDRM(int keep)
{
    TiXmlElement* section = getTopE("DRMEntryHist", false);
    if (!section)
        return;
    int count = 0;
    for (TiXmlElement* e = section->FirstChildElement("entry"); e; e = nextSib(e, "entry"))
        ++count;
    // New entries are appended, so the first is the oldest. With 5 entries and keep 3, two rounds
    // remove the two oldest; a keep of 0 or less empties the list.
    for (; count > keep && count > 0; --count)
        section->RemoveChild(section->FirstChildElement("entry"));
}

void PersistentPref::pushDRM(const char* identifier, int keep)
{
    if (!identifier || !*identifier)
        return;
    TiXmlElement* section = getTopE("DRMEntryHist", true);
    // Removing the old entry first moves a repeated identifier to the end and keeps the count
    // right for _shrinkDRM. With A, B, C and keep 3, pushing A gives B, C, A, and pushing D gives
    // B, C, D.
    removeDRM(identifier);
    section->LinkEndChild(createElement("entry", identifier));
    _shrinkDRM(keep);
    fprintf(stderr, "## saveto: %s ...\n", path_.c_str());
    _save();
}
