/*
 * Keeps the list of relay servers in one global object. The list is filled from the built-in table
 * or from an XML file, and both ways go through add(). A server is then addressed by its position,
 * which is the same in get() and in the names from wxas(), so a choice control's selection can
 * serve as the index. Refilling the list changes what an index means.
 */
#include "LiveServers.h"

#include <cstdio>

#include "ColorPrint.h"
#include "PrefStore.h"
#include "TextUtils.h"

LSMan lsMan;

namespace {

// The service operator's regional relay endpoints. Their real names and addresses are
// installation data that the relay-server file of an installation supplies; these stand in for
// them with documentation addresses.
struct BuiltIn {
    const char* hostname;
    const char* ip;
    const char* region;
    const char* shortName;
    const char* sessID;
};

const BuiltIn kBuiltIn[] = {
    {"sjc.relay.quillmark.example", "203.0.113.10", "USA(San Jose)", "SJC", "P"},
    {"pdx.relay.quillmark.example", "203.0.113.11", "USA(Oregon)", "PDX", "A"},
    {"iad.relay.quillmark.example", "203.0.113.12", "USA(N.Virginia)", "IAD", "B"},
    {"syd.relay.quillmark.example", "203.0.113.13", "Australia", "SYD", "C"},
    {"fra.relay.quillmark.example", "203.0.113.14", "Germany", "FRA", "E"},
    {"dub.relay.quillmark.example", "203.0.113.15", "Ireland", "DUB", "F"},
    {"bom.relay.quillmark.example", "203.0.113.16", "India", "BOM", "J"},
    {"nrt.relay.quillmark.example", "203.0.113.17", "Japan", "NRT", "G"},
    {"gru.relay.quillmark.example", "203.0.113.18", "South America", "GRU", "H"},
    {"sin.relay.quillmark.example", "203.0.113.19", "Singapore", "SIN", "I"},
};

// A missing attribute reads as an empty text, because neither std::string nor printf's %s may be
// given a null pointer.
const char* Attr(const TiXmlElement* e, const char* name)
{
    const char* v = e->Attribute(name);
    return v ? v : "";
}

}  // namespace

// The arguments come in another order than the members, and all four are strings, so a swapped
// pair would still compile.
LiveServer::LiveServer(std::string hostname_, std::string name3_, std::string sessID_, std::string ip_)
    : ip(std::move(ip_)), hostname(std::move(hostname_)), sessID(std::move(sessID_)), name3(std::move(name3_))
{
}

// Resets only the four numbers, to the same values as the member initialisers in the header; the
// texts stay.
void LiveServer::set_default()
{
    port = 1770;
    ttl = 175;
    packetSize = 1392;
    stuff = 1;
}

int LSMan::loadDefault()
{
    servers_.clear();
    // The first row gets the display name "USA(San Jose), SJC".
    for (const BuiltIn& b : kBuiltIn)
        add(b.hostname, std::string(b.region) + ", " + b.shortName, b.sessID, b.ip);
    return int(servers_.size());
}

void LSMan::add(const std::string& hostname, const std::string& name3, const std::string& sessID,
                const std::string& ip)
{
    servers_.emplace_back(hostname, name3, sessID, ip);
}

// The pointer leads into the vector's storage, so it must not be kept across add(), load(),
// loadDefault() or clear().
const LiveServer* LSMan::get(int index) const
{
    return index >= 0 && index < size() ? &servers_[size_t(index)] : nullptr;
}

void LSMan::load(const char* path)
{
    BaseXmlConf file;
    file.loadxml(path, false);
    TiXmlElement* first = file.getTopE("decoder", false);
    if (!first) {
        printf("## No decoder presents?\n");
        printc_red("## No decoder presents?\n");
        return;
    }
    servers_.clear();
    for (TiXmlElement* e = first; e; e = BaseXmlConf::nextSib(e, "decoder")) {
        const char* text = BaseXmlConf::getECText(e, "name3");
        const std::string name3 = text ? text : "";
        printf("add LiveServer: (%s,%s,%s,%s)\n", Attr(e, "hostname"), name3.c_str(), Attr(e, "sessID"), Attr(e, "ip"));
        add(Attr(e, "hostname"), name3, Attr(e, "sessID"), Attr(e, "ip"));
        LiveServer& s = servers_.back();
        // An attribute that is absent leaves the default, so an element with only port="2000"
        // keeps ttl 175, packetSize 1392 and stuff 1.
        for (auto [name, field] : {std::pair{"port", &s.port}, {"ttl", &s.ttl}, {"packetSize", &s.packetSize},
                                   {"stuff", &s.stuff}}) {
            if (const char* v = e->Attribute(name))
                *field = BaseXmlConf::decimal(v);
        }
    }
}

wxArrayString LSMan::wxas() const
{
    std::vector<std::string> names;
    names.reserve(servers_.size());
    for (const LiveServer& s : servers_)
        names.push_back(s.name3);
    return svs2was(names);
}
