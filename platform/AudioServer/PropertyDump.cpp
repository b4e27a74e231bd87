#include "PropertyDump.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

enum class Kind { U32, Code, IDs, Text, Url, F32, F64, Ranges, Format, RangedFormats, Layout, Custom };

struct Known {
    const char* name;
    Kind kind;
    bool qualified = false;  // needs a qualifier or an input value: dumped as present only
};

// Every property the host knows how to show.
const Known kKnown[] = {
    {"bcls", Kind::Code}, {"clas", Kind::Code}, {"stdv", Kind::U32}, {"lnam", Kind::Text}, {"lmod", Kind::Text},
    {"lmak", Kind::Text}, {"lchn", Kind::Text}, {"ownd", Kind::IDs}, {"iden", Kind::U32}, {"snum", Kind::Text},
    {"fwvn", Kind::Text}, {"cust", Kind::Custom}, {"box#", Kind::IDs}, {"uidb", Kind::U32, true},
    {"dev#", Kind::IDs}, {"uidd", Kind::U32, true}, {"rsrc", Kind::Text}, {"buid", Kind::Text},
    {"tran", Kind::Code}, {"bhau", Kind::U32}, {"bhvi", Kind::U32}, {"bhmi", Kind::U32}, {"bpro", Kind::U32},
    {"bxon", Kind::U32}, {"bxof", Kind::U32}, {"bdv#", Kind::IDs}, {"uid ", Kind::Text}, {"muid", Kind::Text},
    {"akin", Kind::IDs}, {"clkd", Kind::U32}, {"livn", Kind::U32}, {"goin", Kind::U32}, {"hidn", Kind::U32},
    {"dflt", Kind::U32}, {"sflt", Kind::U32}, {"ltnc", Kind::U32}, {"saft", Kind::U32}, {"dch2", Kind::IDs},
    {"srnd", Kind::Layout}, {"stm#", Kind::IDs}, {"ctrl", Kind::IDs}, {"nsrt", Kind::F64}, {"nsr#", Kind::Ranges},
    {"ring", Kind::U32}, {"icon", Kind::Url}, {"sact", Kind::U32}, {"sdir", Kind::U32}, {"term", Kind::Code},
    {"schn", Kind::U32}, {"pft ", Kind::Format}, {"pfta", Kind::RangedFormats}, {"sfmt", Kind::Format},
    {"sfma", Kind::RangedFormats}, {"cscp", Kind::Code}, {"celm", Kind::U32}, {"lcsv", Kind::F32},
    {"lcdv", Kind::F32}, {"lcdr", Kind::Ranges}, {"lcsd", Kind::F32, true}, {"lcds", Kind::F32, true},
    {"bcvl", Kind::U32}, {"PCst", Kind::Text, true},
};

UInt32 Code(const char* n)
{
    return UInt32(uint8_t(n[0])) << 24 | UInt32(uint8_t(n[1])) << 16 | UInt32(uint8_t(n[2])) << 8 | uint8_t(n[3]);
}

const Known* KnownOf(UInt32 selector)
{
    for (const Known& k : kKnown)
        if (Code(k.name) == selector)
            return &k;
    return nullptr;
}

std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string Number(double v)
{
    char text[40];
    snprintf(text, sizeof text, "%.9g", v);
    return text;
}

std::string FourText(UInt32 code)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char(code >> shift);
    return s;
}

std::string FormatJson(const AudioStreamBasicDescription& f)
{
    return "{\"rate\":" + Number(f.mSampleRate) + ",\"format\":" + CodeText(f.mFormatID) +
           ",\"flags\":" + std::to_string(f.mFormatFlags) + ",\"bytesPerPacket\":" + std::to_string(f.mBytesPerPacket) +
           ",\"framesPerPacket\":" + std::to_string(f.mFramesPerPacket) +
           ",\"bytesPerFrame\":" + std::to_string(f.mBytesPerFrame) + ",\"channels\":" +
           std::to_string(f.mChannelsPerFrame) + ",\"bits\":" + std::to_string(f.mBitsPerChannel) + "}";
}

template <class T>
T At(const std::vector<uint8_t>& data, size_t offset)
{
    T v{};
    if (offset + sizeof v <= data.size())
        memcpy(&v, data.data() + offset, sizeof v);
    return v;
}

template <class T, class F>
std::string List(const std::vector<uint8_t>& data, F each)
{
    std::string s = "[";
    for (size_t at = 0; at + sizeof(T) <= data.size(); at += sizeof(T))
        s += (at ? "," : "") + each(At<T>(data, at));
    return s + "]";
}

// A value as JSON; object values (texts, URLs) are released here.
std::string ValueJson(Kind kind, const std::vector<uint8_t>& data)
{
    switch (kind) {
    case Kind::U32: return std::to_string(At<UInt32>(data, 0));
    case Kind::Code: return CodeText(At<UInt32>(data, 0));
    case Kind::IDs: return List<UInt32>(data, [](UInt32 v) { return std::to_string(v); });
    case Kind::F32: return Number(At<Float32>(data, 0));
    case Kind::F64: return Number(At<Float64>(data, 0));
    case Kind::Text:
    case Kind::Url: {
        CFTypeRef object = At<CFTypeRef>(data, 0);
        if (!object)
            return "null";
        CFStringRef text = kind == Kind::Url ? CFURLGetString(static_cast<CFURLRef>(object))
                                             : static_cast<CFStringRef>(object);
        const char* chars = CFStringGetCStringPtr(text, kCFStringEncodingUTF8);
        std::string s = chars ? Quote(chars) : "null";
        CFRelease(object);
        return s;
    }
    case Kind::Ranges:
        return List<AudioValueRange>(data, [](const AudioValueRange& r) {
            return "[" + Number(r.mMinimum) + "," + Number(r.mMaximum) + "]";
        });
    case Kind::Format: return FormatJson(At<AudioStreamBasicDescription>(data, 0));
    case Kind::RangedFormats:
        return List<AudioStreamRangedDescription>(data, [](const AudioStreamRangedDescription& r) {
            return "{\"format\":" + FormatJson(r.mFormat) + ",\"min\":" + Number(r.mSampleRateRange.mMinimum) +
                   ",\"max\":" + Number(r.mSampleRateRange.mMaximum) + "}";
        });
    case Kind::Custom:
        return List<AudioServerPlugInCustomPropertyInfo>(data, [](const AudioServerPlugInCustomPropertyInfo& c) {
            return "{\"selector\":" + CodeText(c.mSelector) + ",\"data\":" + CodeText(c.mPropertyDataType) +
                   ",\"qualifier\":" + CodeText(c.mQualifierDataType) + "}";
        });
    case Kind::Layout: {
        const size_t head = offsetof(AudioChannelLayout, mChannelDescriptions);
        UInt32 count = At<UInt32>(data, 8);
        std::string s = "{\"tag\":" + std::to_string(At<UInt32>(data, 0)) + ",\"bitmap\":" +
                        std::to_string(At<UInt32>(data, 4)) + ",\"descriptions\":[";
        for (UInt32 i = 0; i < count && head + (i + 1) * sizeof(AudioChannelDescription) <= data.size(); ++i) {
            auto d = At<AudioChannelDescription>(data, head + i * sizeof(AudioChannelDescription));
            s += std::string(i ? "," : "") + "{\"label\":" + std::to_string(d.mChannelLabel) +
                 ",\"flags\":" + std::to_string(d.mChannelFlags) + ",\"coordinates\":[" + Number(d.mCoordinates[0]) +
                 "," + Number(d.mCoordinates[1]) + "," + Number(d.mCoordinates[2]) + "]}";
        }
        return s + "]}";
    }
    }
    return "null";
}

std::string AddressJson(AudioObjectID object, const AudioObjectPropertyAddress& a)
{
    return "\"obj\":" + std::to_string(object) + ",\"sel\":" + Quote(FourText(a.mSelector)) +
           ",\"scope\":" + Quote(FourText(a.mScope)) + ",\"elem\":" + std::to_string(a.mElement);
}

// Reads a property whole: its size, then its value into a buffer of that size (or of `size` when
// given). in is the qualifier; for conversions it is the input value instead.
OSStatus Read(AudioServerPlugInDriverRef d, AudioObjectID object, const AudioObjectPropertyAddress& a,
              const Known* known, const std::string* in, long size, std::vector<uint8_t>* data)
{
    CFStringRef text = nullptr;
    UInt32 qualSize = 0;
    const void* qual = nullptr;
    Float32 input = 0;
    bool conversion = known && known->kind == Kind::F32 && known->qualified;
    if (in && !conversion) {
        text = CFStringCreateWithCString(nullptr, in->c_str(), kCFStringEncodingUTF8);
        qual = &text;
        qualSize = sizeof text;
    } else if (in) {
        input = Float32(strtod(in->c_str(), nullptr));
    }
    UInt32 want = 0;
    OSStatus status = (*d)->GetPropertyDataSize(d, object, 0, &a, qualSize, qual, &want);
    if (status == 0) {
        data->assign(size >= 0 ? size_t(size) : want, 0);
        if (conversion && data->size() >= sizeof input)
            memcpy(data->data(), &input, sizeof input);
        UInt32 got = 0;
        uint8_t none;
        status = (*d)->GetPropertyData(d, object, 0, &a, qualSize, qual, UInt32(data->size()), &got,
                                       data->empty() ? &none : data->data());
        data->resize(status == 0 ? got : 0);
    }
    if (text)
        CFRelease(text);
    return status;
}

struct Spec {
    AudioObjectID object = 0;
    AudioObjectPropertyAddress address{0, kAudioObjectPropertyScopeGlobal, 0};
    std::string qualifier;
    bool hasQualifier = false;
    long size = -1;
    std::string value;
};

bool ParseSpec(const PropOp& op, Spec* s)
{
    std::string text = op.spec;
    if (op.set) {
        size_t eq = text.find('=');
        if (eq == std::string::npos)
            return false;
        s->value = text.substr(eq + 1);
        text.resize(eq);
    }
    // "#N" after the address (a selector may itself hold '#', as "dev#" does)
    if (size_t hash = text.rfind('#');
        hash != std::string::npos && hash + 1 < text.size() && text.find_first_not_of("0123456789", hash + 1) == std::string::npos) {
        s->size = strtol(text.c_str() + hash + 1, nullptr, 10);
        text.resize(hash);
    }
    if (size_t q = text.find('?'); q != std::string::npos) {
        s->qualifier = text.substr(q + 1);
        s->hasQualifier = true;
        text.resize(q);
    }
    std::vector<std::string> parts;
    for (size_t at = 0; at <= text.size();) {
        size_t slash = text.find('/', at);
        if (slash == std::string::npos)
            slash = text.size();
        parts.push_back(text.substr(at, slash - at));
        at = slash + 1;
    }
    if (parts.size() < 2 || parts.size() > 4 || parts[1].size() != 4)
        return false;
    s->object = AudioObjectID(strtoul(parts[0].c_str(), nullptr, 10));
    s->address.mSelector = Code(parts[1].c_str());
    if (parts.size() > 2) {
        if (parts[2].size() != 4)
            return false;
        s->address.mScope = Code(parts[2].c_str());
    }
    if (parts.size() > 3)
        s->address.mElement = UInt32(strtoul(parts[3].c_str(), nullptr, 10));
    return true;
}

// The bytes of a value to set, by the property's kind.
bool SetData(const Known* known, const std::string& text, std::vector<uint8_t>* data, CFStringRef* made)
{
    auto put = [data](const void* p, size_t n) { data->assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    Kind kind = known ? known->kind : Kind::U32;
    if (kind == Kind::Text) {
        *made = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
        put(made, sizeof *made);
    } else if (kind == Kind::F32) {
        Float32 v = Float32(strtod(text.c_str(), nullptr));
        put(&v, sizeof v);
    } else if (kind == Kind::F64) {
        Float64 v = strtod(text.c_str(), nullptr);
        put(&v, sizeof v);
    } else if (kind == Kind::Format) {
        double rate = 0;
        unsigned channels = 0;
        if (sscanf(text.c_str(), "%lf/%u", &rate, &channels) != 2)
            return false;
        AudioStreamBasicDescription f{rate, kAudioFormatLinearPCM, kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked,
                                      channels * 4, 1, channels * 4, channels, 32, 0};
        put(&f, sizeof f);
    } else {
        UInt32 v = text.size() == 6 && text.front() == '\'' && text.back() == '\'' ? Code(text.c_str() + 1)
                                                                                    : UInt32(strtoul(text.c_str(), nullptr, 0));
        put(&v, sizeof v);
    }
    return true;
}

}  // namespace

std::string CodeText(UInt32 code)
{
    if (code == 0)
        return "\"ok\"";
    std::string s = FourText(code);
    for (char c : s)
        if (c < 0x20 || c > 0x7e)
            return std::to_string(int32_t(code));
    return Quote(s);
}

std::string PerformPropOp(AudioServerPlugInDriverRef d, const PropOp& op)
{
    Spec s;
    std::string head = std::string("{\"op\":\"") + (op.set ? "set" : "get") + "\",";
    if (!ParseSpec(op, &s))
        return head + "\"spec\":" + Quote(op.spec) + ",\"status\":\"unreadable\"}";
    const Known* known = KnownOf(s.address.mSelector);
    std::string line = head + AddressJson(s.object, s.address);
    if (!op.set) {
        std::vector<uint8_t> data;
        OSStatus status = Read(d, s.object, s.address, known, s.hasQualifier ? &s.qualifier : nullptr, s.size, &data);
        line += ",\"status\":" + CodeText(UInt32(status));
        if (status == 0)
            line += ",\"size\":" + std::to_string(data.size()) +
                    ",\"value\":" + (known ? ValueJson(known->kind, data) : std::string("null"));
        return line + "}";
    }
    std::vector<uint8_t> data;
    CFStringRef made = nullptr;
    if (!SetData(known, s.value, &data, &made))
        return line + ",\"status\":\"unreadable\"}";
    CFStringRef qual = s.hasQualifier ? CFStringCreateWithCString(nullptr, s.qualifier.c_str(), kCFStringEncodingUTF8)
                                      : nullptr;
    UInt32 size = s.size >= 0 ? UInt32(s.size) : UInt32(data.size());
    data.resize(std::max<size_t>(data.size(), size));
    OSStatus status = (*d)->SetPropertyData(d, s.object, 0, &s.address, qual ? sizeof qual : 0, qual ? &qual : nullptr,
                                            size, data.data());
    if (qual)
        CFRelease(qual);
    if (made)
        CFRelease(made);
    return line + ",\"status\":" + CodeText(UInt32(status)) + "}";
}

std::vector<std::string> DumpObjects(AudioServerPlugInDriverRef d)
{
    // The object tree, from the plug-in down its owned-object lists.
    std::vector<AudioObjectID> objects{kAudioObjectPlugInObject};
    std::set<AudioObjectID> seen{kAudioObjectPlugInObject};
    for (size_t i = 0; i < objects.size(); ++i) {
        AudioObjectPropertyAddress owned{Code("ownd"), kAudioObjectPropertyScopeGlobal, 0};
        std::vector<uint8_t> data;
        if (Read(d, objects[i], owned, nullptr, nullptr, -1, &data) != 0)
            continue;
        for (size_t at = 0; at + 4 <= data.size(); at += 4) {
            AudioObjectID id = At<UInt32>(data, at);
            if (seen.insert(id).second)
                objects.push_back(id);
        }
    }

    std::vector<std::string> lines;
    std::string list;
    for (AudioObjectID id : objects)
        list += (list.empty() ? "" : ",") + std::to_string(id);
    lines.push_back("{\"objects\":[" + list + "]}");
    for (AudioObjectID id : objects) {
        // Scopes matter for the device; its element names exist for elements 0 to 2.
        std::vector<UInt32> scopes{kAudioObjectPropertyScopeGlobal};
        if (id == 3)
            scopes = {kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyScopeInput, kAudioObjectPropertyScopeOutput};
        for (const Known& k : kKnown)
            for (UInt32 scope : scopes)
                for (UInt32 elem = 0; elem < (Code(k.name) == Code("lchn") ? 4u : 1u); ++elem) {
                    AudioObjectPropertyAddress a{Code(k.name), scope, elem};
                    if (!(*d)->HasProperty(d, id, 0, &a))
                        continue;
                    Boolean settable = false;
                    (*d)->IsPropertySettable(d, id, 0, &a, &settable);
                    std::string line = "{" + AddressJson(id, a) + ",\"settable\":" + (settable ? "true" : "false");
                    if (k.qualified) {
                        lines.push_back(line + ",\"qualified\":true}");
                        continue;
                    }
                    std::vector<uint8_t> data;
                    OSStatus status = Read(d, id, a, &k, nullptr, -1, &data);
                    line += ",\"status\":" + CodeText(UInt32(status));
                    if (status == 0)
                        line += ",\"size\":" + std::to_string(data.size()) + ",\"value\":" + ValueJson(k.kind, data);
                    lines.push_back(line + "}");
                }
    }
    return lines;
}
