// XML text from outside (peers' answers, damaged profiles): parsing never reads out of bounds,
// and whatever the engine writes it reads back into the same text.
#include <cstdint>
#include <cstring>
#include <string>

#include "Common/Xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(strlen(text.c_str()));  // as C callers hand it over

    if (XmlUnescape(text.c_str()).size() > text.size())
        __builtin_trap();

    XML doc(text.c_str(), XML_LOAD_MEMORY);
    doc.IntegrityTest();
    char value[16];
    doc.XMLGetValue("", "a", value, sizeof value);
    doc.XMLGetValue("a\\b", "c", value, sizeof value);

    const std::string first = doc.Export();
    XML again(first.c_str(), XML_LOAD_MEMORY);
    if (again.Export() != first)
        __builtin_trap();

    doc.XMLSetValue("a\\b", "c", text.substr(0, 64).c_str());
    doc.XMLSetValue("a", nullptr, nullptr);
    doc.Export();
    return 0;
}
