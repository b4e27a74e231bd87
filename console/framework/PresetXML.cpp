/*
 * Moves presets between an XML file, the list in memory and the encoder service. The table
 * _cname_xmltag_pair ties field keys to element names in both directions: load_file looks up each
 * row's element and binds its text to a field, while put_pfcat captures current values from those
 * fields that have a row. Saving runs the other way, with each preset and each of its entries
 * building its own node for saveto to print. Entries hold plain pointers to fields, so the fields
 * must outlive every preset.
 */
#include "PresetXML.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "FileRead.h"
#include "PFMan.h"
#include "Paths.h"
#include "PrefStore.h"
#include "PresetField.h"

namespace {

constexpr mode_t kPresetFileMode = 0666;

bool IsInt(const PresetField* field)
{
    return field->is_inttype();
}

}  // namespace

// The row order is the order in which load_file stores entries, and so the order of the commands
// setCmds returns for a loaded preset. Key and element differ in three rows, for instance key
// "rlmx-manual" is stored as "rlmx-on", so neither can stand in for the other. Changing an element
// name makes values in existing files count as missing.
const PresetElementName _cname_xmltag_pair[kPresetElements] = {
    {"TargetBitrate", "TargetBitrate"},
    {"VBR", "VBR"},
    {"FEC", "FEC"},
    {"Resolution", "Resolution"},
    {"FrameRate", "FrameRate"},
    {"KeyFrame", "KeyFrame"},
    {"BitDepth", "BitDepth"},
    {"ColorSpace", "ColorSpace"},
    {"NativeColorSpace", "NativeColorSpace"},
    {"PreferQuality", "PreferQuality"},
    {"PreferQualityI", "PreferQualityI"},
    {"PreferQualityP", "PreferQualityP"},
    {"RecycleIntra", "RecycleIntra"},
    {"Deinterlace", "Deinterlace"},
    {"ODCT", "ODCT"},
    {"SoftFilter", "SoftFilter"},
    {"MinmaxFilter", "MinmaxFilter"},
    {"DynamicStatus", "DynamicStatus"},
    {"DynamicRes", "DynamicRes"},
    {"AudioCodec", "AudioCodec"},
    {"AudioChannels", "AudioChannels"},
    {"SampleRate", "SampleRate"},
    {"rlmx-use", "rlmx-use"},
    {"rlmx-manual", "rlmx-on"},
    {"rlmx-cwnd", "rlmx-cwnd"},
    {"rlmx-cwndmin", "rlmx-cwndmin"},
    {"rlmx-cwndmax", "rlmx-cwndmax"},
    {"rlmx-ackto", "rlmx-ackto"},
    {"rlmx-sndto", "rlmx-sndto"},
    {"rlmx-rttm", "rlmx-rttm"},
    {"rlmx-jitter2p", "rlmx-jitter2p"},
    {"rlmx-maxbrt", "rlmx-maxbrt"},
    {"Meta_Network1", "Meta_Network1"},
    {"Meta_Slug", "Meta_Slug"},
    {"Meta_Location", "Meta_Location"},
    {"Meta_Reporter", "Meta_Reporter"},
    {"Meta_Producer", "Meta_Producer"},
    {"multiplex", "multiplex"},
    {"AudioInput", "audio_input"},
    {"VideoInput", "video_source"},
};

// Stored numbers are the control's values (the resolution as its list position), so a file is
// read without the converters that map the service's numbering; applying converts.
PresetXMLField::PresetXMLField(const std::string& element, PresetField* field, const std::string& text)
    : element(element), field(field)
{
    if (IsInt(field))
        int_value = field->parseIntChecked(text);
    else
        text_value = field->parseGet(text, 0);
}

PresetXMLField::PresetXMLField(const std::string& element, PresetField* field) : element(element), field(field)
{
    // The value is copied, so later edits of the field leave the stored preset as it was.
    if (IsInt(field))
        int_value = field->ivalue;
    else
        text_value = field->value;
}

TiXmlElement* PresetXMLField::createElement() const
{
    auto* e = new TiXmlElement(element.c_str());
    std::string text;
    // A field that is neither an integer type nor PFK_STR is written with empty text.
    if (IsInt(field))
        text = std::to_string(int_value);
    else if (field->kind == PFK_STR)
        text = text_value;
    // TinyXML's LinkEndChild takes ownership of the node. The element returned here belongs to the
    // caller until it is linked into a tree in turn.
    e->LinkEndChild(new TiXmlText(text.c_str()));
    return e;
}

void PresetXML::add_field(const std::string& key, const std::string& element, const std::string& value)
{
    PresetField* field = PFMan::get_pf_by_name(key);
    if (!field) {
        printf("#ERR: the PF:%s NOT FOUND!\n", key.c_str());
        return;
    }
    items.emplace_back(element, field, value);
}

void PresetXML::add_field(PresetField* field, const std::string& element)
{
    if (field)
        items.emplace_back(element, field);
}

std::vector<std::string> PresetXML::setCmds() const
{
    std::vector<std::string> commands;
    for (const PresetXMLField& v : items) {
        // The field's type picks the overload, matching the member the constructors filled. One
        // field may yield several commands, which stay together in the result.
        const std::vector<std::string> more = IsInt(v.field) ? v.field->setCmds(v.int_value) : v.field->setCmds(v.text_value);
        commands.insert(commands.end(), more.begin(), more.end());
    }
    return commands;
}

TiXmlElement* PresetXML::createElement() const
{
    auto* preset = new TiXmlElement("Preset");
    auto* n = new TiXmlElement("Name");
    n->LinkEndChild(new TiXmlText(name.c_str()));
    preset->LinkEndChild(n);
    for (const PresetXMLField& v : items)
        preset->LinkEndChild(v.createElement());
    return preset;
}

const char* _get_text_el(const TiXmlElement* element, const char* name)
{
    if (!element || !name)
        return nullptr;
    const TiXmlElement* child = element->FirstChildElement(name);
    // GetText gives null unless the element's first child is a text node. The pointer returned
    // belongs to the document and dies with it.
    const char* text = child ? child->GetText() : nullptr;
    return text && *text ? text : nullptr;
}

int PresetXMLMan::load_file(const char* file)
{
    // load() passes path.c_str(), so file may point into the very string assigned next; the copy
    // keeps the source apart from the target. Null becomes an empty path.
    const std::string given = file ? file : "";
    path = given;
    TiXmlDocument doc;
    XmlLoadError error;
    if (!load_xml_file(path, doc, error) || !doc.RootElement()) {
        printf("Failed to load: %s\n", path.c_str());
        return -1;
    }
    items.clear();
    for (const TiXmlElement* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (strcmp(e->Value(), "Preset") != 0) {
            printf("non-preset elm: %s\n", e->Value());
            continue;
        }
        // A preset whose name is missing or empty is skipped without a message.
        const char* name = _get_text_el(e, "Name");
        if (!name)
            continue;
        PresetXML preset(name);
        for (const PresetElementName& row : _cname_xmltag_pair) {
            const char* text = _get_text_el(e, row.element);
            // A file with VideoBits 10 and no BitDepth gives the BitDepth field the text "10". The
            // entry keeps the row's element name, so the next save writes it as BitDepth.
            if (!text && strcmp(row.element, "BitDepth") == 0)
                text = _get_text_el(e, "VideoBits");
            // A missing element still adds an entry, made from empty text, so a loaded preset also
            // sets fields its file does not mention.
            const std::string value = text ? text : "";
            // These two markers leave the field out altogether, so applying the preset sends no
            // command for it.
            if (value == "unknown" || value == "--")
                continue;
            preset.add_field(row.key, row.element, value);
        }
        if (!preset.items.empty())
            items.push_back(std::move(preset));
    }
    printf("#presets loaded: %d\n", size());
    return 0;
}

int PresetXMLMan::load()
{
    return load_file(path.c_str());
}

void PresetXMLMan::saveto(const char* file)
{
    // Null and "" both select the remembered path.
    const std::string target = file && *file ? std::string(file) : path;
    if (target.empty())
        return;
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("Presets");
    root->SetAttribute("platform", "linux");
    // From here the document owns the root and whatever is linked below it, so no node needs a
    // delete.
    doc.LinkEndChild(root);
    for (const PresetXML& p : items)
        root->LinkEndChild(p.createElement());
    TiXmlPrinter printer;
    // The whole text is built in memory first, and a failed print skips the write. Failure is only
    // reported on stderr; the caller gets no result.
    if (!doc.Accept(&printer) || !write_replacing(target, printer.Str(), kPresetFileMode))
        fprintf(stderr, "#ERR: cannot save: %s\n", target.c_str());
}

void PresetXMLMan::put_pfcat(int index, const char* name, int mask)
{
    PFMan registry;
    // Only the list is released at return. The new preset keeps the field pointers, so they must
    // stay valid without it.
    std::unique_ptr<PFList> fields(registry.createPFList(mask));
    if (!fields)
        return;
    // With three presets, index 7 becomes 2 and replaces the last one, while any negative index is
    // left alone and appends.
    if (index >= 0) {
        if (items.empty())
            return;
        if (index >= size())
            index = size() - 1;
    }
    // Without a name, a replaced preset keeps its old one. An appended preset gets an empty name,
    // which load_file skips, so callers that append should pass one.
    PresetXML preset(index >= 0 && !name ? items[size_t(index)].name : std::string(name ? name : ""));
    // Entries follow the order of the field list here, not that of the table; fields without a row
    // are left out.
    for (PresetField* f : *fields) {
        for (const PresetElementName& row : _cname_xmltag_pair)
            if (f->key == row.key)
                preset.add_field(f, row.element);
    }
    if (index < 0)
        items.push_back(std::move(preset));
    else
        items[size_t(index)] = std::move(preset);
}

int PresetXMLMan::remove(int index)
{
    if (index < 0 || index >= size())
        return -1;
    // Later presets move down by one, so indexes held by a caller past this one go stale.
    items.erase(items.begin() + index);
    return 0;
}

PresetXML& PresetXMLMan::operator[](int index)
{
    // The shared blank_ is not part of items: what is written through this reference is never
    // saved.
    if (items.empty())
        return blank_;
    if (index < 0)
        index = 0;
    if (index >= size())
        index = size() - 1;
    return items[size_t(index)];
}

int PresetXMLMan::appendPreset(const PresetXML& preset)
{
    items.push_back(preset);
    return 0;
}

PresetFiles::PresetFiles() : user(_PRESET_FNAME), system(_SYS_PRESET_FNAME) {}
