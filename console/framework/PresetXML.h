// Presets kept by the console: named sets of encoder parameter values in an XML file, read and
// written with TinyXML. The user's and the system's preset files have a manager each, so the
// presets of one file can never be saved into the other.
#pragma once
#include <string>
#include <vector>

class PresetField;
class TiXmlElement;

// One stored value bound to its field.
struct PresetXMLField {
    // The text read from a file: a text field keeps it, an integer field takes the number when
    // the field accepts it (within its limits, in its list) and its default otherwise.
    PresetXMLField(const std::string& element, PresetField* field, const std::string& text);
    // The field's current value.
    PresetXMLField(const std::string& element, PresetField* field);

    TiXmlElement* createElement() const;

    std::string element;
    PresetField* field;
    int int_value = 0;
    std::string text_value;
};

class PresetXML {
public:
    explicit PresetXML(const std::string& name = std::string()) : name(name) {}

    // Looks the field up by key; a key without a field is reported and adds nothing.
    void add_field(const std::string& key, const std::string& element, const std::string& value);
    void add_field(PresetField* field, const std::string& element);
    // The service commands that apply the preset, in storage order.
    std::vector<std::string> setCmds() const;
    TiXmlElement* createElement() const;

    std::string name;
    std::vector<PresetXMLField> items;
};

class PresetXMLMan {
public:
    explicit PresetXMLMan(const std::string& path = std::string()) : path(path) {}

    // 0 after a successful read (the presets replaced), -1 when the file cannot be read or
    // parsed (the presets kept). The path is remembered either way.
    int load_file(const char* path);
    // The manager's own file.
    int load();
    // Writes all presets to path, or to the remembered path; nothing without either. The file
    // is replaced whole, made readable and writable by everybody the umask allows.
    void saveto(const char* path);
    // A preset of the fields of a category mask with their current values, appended (index < 0)
    // or put in place of preset index (the last one for an index beyond it; none while the list
    // is empty).
    void put_pfcat(int index, const char* name, int mask);
    int remove(int index);
    int size() const { return int(items.size()); }
    // Clamped to the list; the list must not be empty.
    PresetXML& operator[](int index);
    int appendPreset(const PresetXML& preset);

    std::vector<PresetXML> items;
    std::string path;

private:
    PresetXML blank_;
};

// The text of the first child element of that name, or null when it is missing or empty.
const char* _get_text_el(const TiXmlElement* element, const char* name);

// The 40 stored values: field key and element name, in storage order.
struct PresetElementName {
    const char* key;
    const char* element;
};
constexpr int kPresetElements = 40;
extern const PresetElementName _cname_xmltag_pair[kPresetElements];

// The presets page's two files, each with its own manager.
struct PresetFiles {
    PresetFiles();

    PresetXMLMan user;    // "userpresets.xml" in the user's configuration folder
    PresetXMLMan system;  // "systempresets.xml" in the program-data folder
};
