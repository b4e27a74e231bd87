// Element tree, escaping and path access of the XML engine.
#include "Common/Xml.h"

#include <cstring>

#include "Common/StrUtils.h"

namespace {

// These steps serve MemoryUsage alone, which counts list slots in whole blocks; the vectors
// themselves do not grow by them.
constexpr size_t kChildStep = 20;
constexpr size_t kVariableStep = 20;
constexpr size_t kCommentStep = 10;
constexpr size_t kContentStep = 4;
constexpr size_t kCDataStep = 10;
// Caps the level number kept for formatting, not the depth of the tree: elements nested deeper all
// carry level 50.
constexpr int kMaxLevel = 50;

// Rounds up to a whole number of steps: 21 items at step 20 count as 40 slots, and 0 items as 0.
size_t Slots(size_t count, size_t step) { return (count + step - 1) / step * step; }

// UTF-8 form of a referenced character; '?' for what no character stands for.
void AppendCodePoint(std::string& out, uint32_t cp)
{
    // A zero byte would end the text early for code that reads it through c_str(), and surrogates
    // have no UTF-8 form of their own.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out += '?';
    } else if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Names without "&" are their own unescaped form: compare them directly.
bool SameName(const std::string& stored, const char* name)
{
    if (stored.find('&') == std::string::npos)
        return stored == name;
    // A stored "A&amp;B" is found by the plain name "A&B".
    return XmlUnescape(stored.c_str()) == name;
}

// Has no size argument, so dst must hold the text and its terminator. A call with null dst returns
// the length without the terminator, which tells the caller how much to allocate.
int CopyOut(const std::string& text, char* dst)
{
    if (dst)
        memcpy(dst, text.c_str(), text.size() + 1);
    return int(text.size());
}

// An index out of range gives null, so the -1 of a failed FindElement or FindVariable can be
// passed straight in.
template <class T>
T* At(const std::vector<std::unique_ptr<T>>& list, int index)
{
    return index >= 0 && size_t(index) < list.size() ? list[size_t(index)].get() : nullptr;
}

}  // namespace

// Turns plain text into the stored form; null gives an empty string.
std::string XmlEscape(const char* text)
{
    std::string out;
    if (!text)
        return out;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // "&#" stays as it is, so numeric references remain references. Any other '&' is escaped
        // even where it starts an entity, so text that is already escaped must not come through
        // here again.
        case '&': out += p[1] == '#' ? "&" : "&amp;"; break;
        default: out += *p;
        }
    }
    return out;
}

// Never longer than its source: every replacement is shorter than what it consumes.
std::string XmlUnescape(const char* text)
{
    static const struct {
        const char* entity;
        size_t length;
        char ch;
    } kEntities[] = {{"&amp;", 5, '&'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}, {"&gt;", 4, '>'}, {"&lt;", 4, '<'}};
    std::string out;
    if (!text)
        return out;
    const char* p = text;
    while (*p) {
        if (*p != '&') {
            out += *p++;
            continue;
        }
        bool done = false;
        // Scanning goes on after the entity and never looks at the output again, so "&amp;lt;"
        // gives "&lt;" and not '<'.
        for (const auto& e : kEntities) {
            if (strncmp(p, e.entity, e.length) == 0) {
                out += e.ch;
                p += e.length;
                done = true;
                break;
            }
        }
        if (done)
            continue;
        // "&#65;" and "&#x41;" both give 'A'. Without digits the reference is not taken and just
        // its '&' is dropped, so "&#;" gives "#;".
        if (p[1] == '#') {
            bool hex = p[2] == 'x' || p[2] == 'X';
            const char* d = p + (hex ? 3 : 2);
            const char* q = d;
            uint32_t cp = 0;
            for (; hex ? HexDigit(*q) >= 0 : (*q >= '0' && *q <= '9'); ++q) {
                uint32_t digit = uint32_t(hex ? HexDigit(*q) : *q - '0');
                // Stops growing once past 0x110000, so a long run of digits cannot wrap round to a
                // valid character. The largest value reached, 0x110000 * 16 + 15, still fits 32
                // bits, and AppendCodePoint turns it into '?'.
                cp = cp > 0x110000 ? cp : cp * (hex ? 16 : 10) + digit;
            }
            if (q > d) {
                AppendCodePoint(out, cp);
                p = *q ? q + 1 : q;  // the character after the digits (normally ';') goes with them
                continue;
            }
        }
        ++p;  // any other '&' is dropped
    }
    return out;
}

// ---- items ----

XMLItem::XMLItem(XMLelement* parent, const char* text, int position)
    : parent_(parent), text_(text ? text : ""), position_(position)
{
}

// Nonzero stored copies the escaped form as kept, zero copies the plain text. The setters use the
// same flag to say which form they are given.
int XMLcontent::GetValue(char* dst, int stored) const
{
    return CopyOut(stored ? text_ : XmlUnescape(text_.c_str()), dst);
}

void XMLcontent::SetValue(const char* text, int stored) { text_ = stored ? std::string(text ? text : "") : XmlEscape(text); }

XMLVariable::XMLVariable(const char* name, const char* value, int stored)
{
    SetName(name, stored);
    SetValue(value, stored);
}

int XMLVariable::GetName(char* dst, int stored) const { return CopyOut(stored ? name_ : XmlUnescape(name_.c_str()), dst); }

int XMLVariable::GetValue(char* dst, int stored) const
{
    return CopyOut(stored ? value_ : XmlUnescape(value_.c_str()), dst);
}

void XMLVariable::SetName(const char* text, int stored)
{
    name_ = stored ? std::string(text ? text : "") : XmlEscape(text);
    // Only trailing spaces go. A name made of spaces alone becomes empty, which IntegrityTest then
    // reports.
    while (!name_.empty() && name_.back() == ' ')
        name_.pop_back();
}

void XMLVariable::SetValue(const char* text, int stored) { value_ = stored ? std::string(text ? text : "") : XmlEscape(text); }

// ---- elements ----

XMLelement::XMLelement(XMLelement* parent, const char* tag, int verbatim) : parent_(parent)
{
    // Formatting comes from the parent, one level deeper. The parent's child list is not touched
    // here; AddElement does that and takes ownership.
    if (parent) {
        format_ = parent->format_;
        format_.level = parent->format_.level < kMaxLevel ? parent->format_.level + 1 : kMaxLevel;
    }
    // Verbatim takes the whole text as the name, whatever it holds; otherwise the text is read as
    // a tag with attributes.
    if (verbatim)
        name_ = tag ? tag : "";
    else if (tag)
        Reparse(tag, strlen(tag));
}

XMLelement::~XMLelement() = default;

// Tag text `<name a="1" b="2">`: the name is kept as it stands (it is already in its escaped form),
// attributes likewise. Single-quoted values are not recognised.
void XMLelement::Reparse(const char* tag, size_t length)
{
    const char* p = tag;
    const char* end = tag + length;
    if (p < end && *p == '<')
        ++p;
    const char* name = p;
    // The test for a zero byte must come before strchr, which would also match the terminator of
    // its own list.
    while (p < end && *p && !strchr(" \t\r\n\"/>", *p))
        ++p;
    name_.assign(name, p);
    for (;;) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        if (p >= end || !*p || *p == '/' || *p == '>')
            break;
        const char* eq = static_cast<const char*>(memchr(p, '=', size_t(end - p)));
        // A name holding a quote or "/" would end the tag differently when written back: the rest is dropped.
        if (!eq || memchr(p, '"', size_t(eq - p)) || memchr(p, '/', size_t(eq - p)))
            break;
        // A value needs both quotes inside the tag. If one is missing, parsing stops here and the
        // attributes already added stay.
        const char* open = static_cast<const char*>(memchr(eq, '"', size_t(end - eq)));
        if (!open)
            break;
        const char* close = static_cast<const char*>(memchr(open + 1, '"', size_t(end - open - 1)));
        if (!close)
            break;
        // Spaces before '=' are cut, so a = "1" is stored under the name "a".
        std::string aname(p, eq);
        while (!aname.empty() && strchr(" \t\r\n", aname.back()))
            aname.pop_back();
        std::string value(open + 1, close);
        // Passed as stored because tag text is already escaped; escaping it again would turn
        // "&amp;" into "&amp;amp;".
        AddVariable(aname.c_str(), value.c_str(), 1);
        p = close + 1;
    }
}

// Takes the plain name, compares it exactly and gives the first match, so later children of the
// same name are reached by index only.
int XMLelement::FindElement(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < children_.size(); ++i)
        if (SameName(children_[i]->name_, name))
            return int(i);
    return -1;
}

int XMLelement::FindVariable(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < variables_.size(); ++i)
        if (SameName(variables_[i]->Name(), name))
            return int(i);
    return -1;
}

XMLelement* XMLelement::GetChild(int index) const { return At(children_, index); }

// Takes ownership, so the child must be on the heap and in no other element's list. Its formatting
// level stays as it was.
XMLelement* XMLelement::AddElement(XMLelement* child)
{
    if (!child)
        return nullptr;
    child->parent_ = this;
    children_.emplace_back(child);
    return child;
}

XMLelement* XMLelement::AddElement(const char* name)
{
    // The name is escaped and then taken verbatim, so a space or '>' in it is not read as tag
    // syntax.
    return AddElement(new XMLelement(this, XmlEscape(name).c_str(), 1));
}

// Destroys the child with its whole subtree and returns how many children remain, or -1 for a bad
// index. Later children move down by one index.
int XMLelement::RemoveElement(int index)
{
    if (index < 0 || size_t(index) >= children_.size())
        return -1;
    children_.erase(children_.begin() + index);
    return int(children_.size());
}

XMLelement* XMLelement::ReleaseElement(int index)
{
    if (index < 0 || size_t(index) >= children_.size())
        return nullptr;
    // Released before the erase, so the erase destroys an empty pointer and the subtree survives.
    // The caller owns the result.
    XMLelement* child = children_[size_t(index)].release();
    children_.erase(children_.begin() + index);
    child->parent_ = nullptr;
    return child;
}

void XMLelement::RemoveAllElements() { children_.clear(); }

XMLVariable* XMLelement::GetVariable(int index) const { return At(variables_, index); }

XMLVariable* XMLelement::AddVariable(const char* name, const char* value, int stored)
{
    // Each attribute is a separate heap object, so the returned pointer stays valid when the list
    // grows, until that attribute is removed.
    variables_.push_back(std::make_unique<XMLVariable>(name, value, stored));
    return variables_.back().get();
}

int XMLelement::RemoveVariable(int index)
{
    if (index < 0 || size_t(index) >= variables_.size())
        return -1;
    variables_.erase(variables_.begin() + index);
    return int(variables_.size());
}

void XMLelement::RemoveAllVariables() { variables_.clear(); }

XMLComment* XMLelement::GetComment(int index) const { return At(comments_, index); }

XMLComment* XMLelement::AddComment(const char* text, int position)
{
    comments_.push_back(std::make_unique<XMLComment>(this, text, position));
    return comments_.back().get();
}

void XMLelement::RemoveAllComments() { comments_.clear(); }

XMLcontent* XMLelement::GetContent(int index) const { return At(contents_, index); }

XMLcontent* XMLelement::AddContent(const char* text, int position, int stored)
{
    // Created empty and filled through SetValue, because the constructor keeps its text as given
    // and would skip the escaping.
    contents_.push_back(std::make_unique<XMLcontent>(this, "", position));
    contents_.back()->SetValue(text, stored);
    return contents_.back().get();
}

void XMLelement::RemoveAllContents() { contents_.clear(); }

XMLCData* XMLelement::GetCData(int index) const { return At(cdatas_, index); }

XMLCData* XMLelement::AddCData(const char* text, int position)
{
    cdatas_.push_back(std::make_unique<XMLCData>(this, text, position));
    return cdatas_.back().get();
}

void XMLelement::RemoveAllCDatas() { cdatas_.clear(); }

int XMLelement::GetElementName(char* dst, int stored) const
{
    return CopyOut(stored ? name_ : XmlUnescape(name_.c_str()), dst);
}

void XMLelement::SetElementName(const char* name, int stored)
{
    name_ = stored ? std::string(name ? name : "") : XmlEscape(name);
}

void XMLelement::SetExportFormatting(const XMLEXPORTFORMAT& format)
{
    // The level is left out on purpose of the copy: it belongs to each element's depth, while
    // indent and inlineAttrs are shared by the subtree.
    format_.indent = format.indent;
    format_.inlineAttrs = format.inlineAttrs;
    for (auto& child : children_)
        child->SetExportFormatting(format);
}

size_t XMLelement::MemoryUsage() const
{
    // An estimate from fixed sizes per item, not a measure of the heap. A childless element with a
    // four-letter name and no other items counts 156; its first child adds 20 slots of 4, plus the
    // child's own total.
    size_t total = 152 + name_.size();
    for (const auto& v : variables_)
        total += v->Name().size() + v->Value().size() + 24;
    for (const auto& c : comments_)
        total += c->Text().size() + 24;
    for (const auto& c : contents_)
        total += c->Text().size() + 24;
    for (const auto& c : cdatas_)
        total += c->Text().size() + 24;
    total += 4 * (Slots(children_.size(), kChildStep) + Slots(variables_.size(), kVariableStep) +
                  Slots(comments_.size(), kCommentStep) + Slots(contents_.size(), kContentStep) +
                  Slots(cdatas_.size(), kCDataStep));
    for (const auto& child : children_)
        total += child->MemoryUsage();
    return total;
}

// ---- document ----

XML::XML() { SetEmpty(); }

XML::XML(const char* source, int mode) { Load(source, mode); }

XML::~XML() = default;

// Destroys the whole tree, so element pointers obtained from this document are invalid afterwards.
void XML::Clear()
{
    root_.reset();
    header_.declaration.clear();
    header_.comments.clear();
    source_.clear();
    error_ = 0;
    fresh_ = false;
}

// One character can become six, so dst needs up to six times the source length plus the
// terminator.
int XML::XMLEncode(const char* src, char* dst) { return CopyOut(XmlEscape(src), dst); }

int XML::XMLDecode(const char* src, char* dst)
{
    // Without dst the source length is returned, an upper bound for the decoded length rather than
    // the exact one.
    if (!dst)
        return src ? int(strlen(src)) : 0;
    return CopyOut(XmlUnescape(src), dst);
}

namespace {

// Walks a backslash-separated path of unescaped names down from el; a missing step is created
// when asked, else the walk gives null.
XMLelement* Walk(XMLelement* el, const char* path, bool create)
{
    // A null path means the starting element itself.
    if (!el || !path)
        return el;
    std::string step;
    for (const char* p = path;; ++p) {
        if (*p == '\\' || !*p) {
            if (!step.empty()) {  // empty steps ("a\\\\b", a leading "\\") are skipped
                // With a root that holds "a", the path "a\b" finds "a" first and then looks for
                // "b" inside it. The terminator closes the last step just as a backslash does.
                XMLelement* child = el->GetChild(el->FindElement(step.c_str()));
                if (!child && !create)
                    return nullptr;
                el = child ? child : el->AddElement(step.c_str());
                step.clear();
            }
            if (!*p)
                return el;
        } else {
            step += *p;
        }
    }
}

}  // namespace

// Paths start below the root, whose own name is not part of them; a null or empty path gives the
// root.
XMLelement* XML::FindPath(const char* path) const { return Walk(root_.get(), path, false); }

int XML::XMLGetValue(const char* path, const char* attribute, char* dst, size_t size) const
{
    // Emptied first, so a failed lookup still leaves a terminated string.
    if (dst && size)
        dst[0] = 0;
    XMLelement* el = FindPath(path);
    if (!el || !attribute)
        return -1;
    XMLVariable* v = el->GetVariable(el->FindVariable(attribute));
    if (!v)
        return -1;
    std::string value = XmlUnescape(v->Value().c_str());
    if (dst && size)
        sstrcpy(dst, value.c_str(), size);
    // The full length of the value, even when dst is too small: a result of size or more means it
    // did not fit.
    return int(value.size());
}

// A null attribute removes the element at the path, a null value removes the attribute, and
// otherwise the value is set. The result is 0 in each case, so it does not tell whether anything
// changed.
int XML::XMLSetValue(const char* path, const char* attribute, const char* value)
{
    if (!root_)
        return 0;
    if (!attribute) {
        XMLelement* el = FindPath(path);
        XMLelement* parent = el ? el->GetParent() : nullptr;
        if (!parent)  // missing, or the root itself
            return 0;
        // An element does not know its index, so the parent is searched by pointer. Comparing
        // names could hit a sibling with the same name. After the removal el no longer exists.
        for (int i = 0; i < parent->GetChildrenNum(); ++i) {
            if (parent->GetChild(i) == el) {
                parent->RemoveElement(i);
                break;
            }
        }
        return 0;
    }
    // Missing steps are created only when there is a value to store, so removing an attribute
    // never leaves new empty elements behind.
    XMLelement* el = Walk(root_.get(), path, value != nullptr);
    if (!el)
        return 0;  // nothing to remove
    int index = el->FindVariable(attribute);
    if (!value) {
        // RemoveVariable refuses the -1 of an attribute that was not found.
        el->RemoveVariable(index);
        return 0;
    }
    // An existing attribute keeps its place in the list; a new one goes to the end.
    if (XMLVariable* v = el->GetVariable(index))
        v->SetValue(value, 0);
    else
        el->AddVariable(attribute, value, 0);
    return 0;
}

static bool AttributesNamed(const XMLelement* el)
{
    for (int i = 0; i < el->GetVariableNum(); ++i)
        if (el->GetVariable(i)->Name().empty())
            return false;
    for (int i = 0; i < el->GetChildrenNum(); ++i)
        if (!AttributesNamed(el->GetChild(i)))
            return false;
    return true;
}

// Texts of comments and contents are never absent here; values may be empty. What can be missing
// is the declaration, the root, and attribute names.
bool XML::IntegrityTest() const
{
    return !header_.declaration.empty() && root_ && AttributesNamed(root_.get());
}

void XML::SetExportFormatting(const XMLEXPORTFORMAT& format)
{
    if (root_)
        root_->SetExportFormatting(format);
}

XMLelement* XML::RemoveRootElementAndKeep()
{
    // Ownership passes to the caller, and the result is null if there was no root. The fresh
    // "root" element keeps the document usable for paths and new values.
    XMLelement* old = root_.release();
    root_ = std::make_unique<XMLelement>(nullptr, "root", 1);
    return old;
}

// ---- free functions ----

int XMLGetString(const char* path, const char* key, const char* def, char* dst, size_t size, const char* file,
                 XML* document)
{
    // Owns a document loaded for this call alone. When the caller passes one, the file is not
    // read.
    std::unique_ptr<XML> own;
    if (!document) {
        own = std::make_unique<XML>(file, XML_LOAD_FILE);
        document = own.get();
    }
    int n = document->XMLGetValue(path, key, dst, size);
    // An attribute with an empty value gives 0 and counts as found, so the default is not used for
    // it.
    if (n >= 0)
        return n;
    if (!def)
        def = "";
    if (dst && size)
        sstrcpy(dst, def, size);
    return int(strlen(def));
}

int XMLSetString(const char* path, const char* key, const char* value, const char* file, XML* document)
{
    if (document) {
        // The caller's document is changed in memory and not saved; the file is written only on
        // the path below, which returns the result of Save.
        document->XMLSetValue(path, key, value);
        return 1;
    }
    XML doc(file, XML_LOAD_FILE);
    doc.XMLSetValue(path, key, value);
    return doc.Save(file);
}

bool XMLIsExist(const char* path, const char* key, const char* file, XML* document)
{
    std::unique_ptr<XML> own;
    if (!document) {
        own = std::make_unique<XML>(file, XML_LOAD_FILE);
        document = own.get();
    }
    // Asks for the length without a buffer, so an attribute with an empty value exists, while a
    // null key never does.
    return document->XMLGetValue(path, key, nullptr, 0) >= 0;
}
