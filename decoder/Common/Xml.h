// The decoder's own small XML engine: a declaration header and one element tree.
// Names, attribute values and contents are kept in their escaped form (as XMLEncode gives them);
// getters unescape on request. Loading never fails as a call: the error flag tells how it went.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum XML_LOAD { XML_LOAD_FILE = 0, XML_LOAD_MEMORY = 1 };

struct XMLEXPORTFORMAT {
    int indent = 1;            // 0: one tab per level; 1..15 blanks per level (more counts as 15)
    int level = 0;             // nesting counter kept with the element, capped at 50; not used by the writer
    int32_t inlineAttrs = 1;   // non-zero: every attribute on the element's own line
};

class XMLelement;

// Comment, content and CDATA section: text as it stood in the source, and the number of child
// elements the parent had when the item was read, so the writer puts it back between the same children.
class XMLItem {
public:
    XMLItem(XMLelement* parent, const char* text, int position);
    const std::string& Text() const { return text_; }
    void SetText(const char* text) { text_ = text ? text : ""; }
    void AppendText(const char* text, size_t length) { text_.append(text, length); }
    int GetPosition() const { return position_; }
    void SetPosition(int position) { position_ = position; }
    XMLelement* GetParent() const { return parent_; }

protected:
    XMLelement* parent_;
    std::string text_;
    int position_;
};

class XMLComment : public XMLItem {
public:
    using XMLItem::XMLItem;
};

class XMLCData : public XMLItem {
public:
    using XMLItem::XMLItem;
};

class XMLcontent : public XMLItem {
public:
    using XMLItem::XMLItem;
    // Copies the text as stored (stored != 0) or unescaped into dst (when given); returns its length.
    // dst must hold the length plus one.
    int GetValue(char* dst, int stored = 1) const;
    void SetValue(const char* text, int stored = 1);
};

class XMLVariable {
public:
    XMLVariable(const char* name, const char* value, int stored = 1);
    // Copies the name/value as stored or unescaped into dst (when given); returns its length.
    // dst must hold the length plus one.
    int GetName(char* dst, int stored = 1) const;
    int GetValue(char* dst, int stored = 1) const;
    // Trailing blanks are removed from names.
    void SetName(const char* text, int stored = 1);
    void SetValue(const char* text, int stored = 1);
    const std::string& Name() const { return name_; }
    const std::string& Value() const { return value_; }

private:
    std::string name_;
    std::string value_;
};

class XMLelement {
public:
    // verbatim != 0: the whole text is the (already escaped) name; otherwise tag text such as
    // `<name a="1" b="2">` is parsed into name and attributes.
    XMLelement(XMLelement* parent, const char* tag, int verbatim = 1);
    ~XMLelement();
    XMLelement(const XMLelement&) = delete;
    XMLelement& operator=(const XMLelement&) = delete;

    // Index of the first child / attribute whose unescaped name equals name, or -1.
    int FindElement(const char* name) const;
    int FindVariable(const char* name) const;

    int GetChildrenNum() const { return int(children_.size()); }
    XMLelement* GetChild(int index) const;
    XMLelement* GetParent() const { return parent_; }
    // Takes ownership; the child's parent becomes this element.
    XMLelement* AddElement(XMLelement* child);
    XMLelement* AddElement(const char* name);  // name unescaped
    int RemoveElement(int index);
    // Detaches a child without deleting it; the caller owns it.
    XMLelement* ReleaseElement(int index);
    void RemoveAllElements();

    int GetVariableNum() const { return int(variables_.size()); }
    XMLVariable* GetVariable(int index) const;
    XMLVariable* AddVariable(const char* name, const char* value, int stored = 1);
    int RemoveVariable(int index);
    void RemoveAllVariables();

    int GetCommentsNum() const { return int(comments_.size()); }
    XMLComment* GetComment(int index) const;
    XMLComment* AddComment(const char* text, int position);
    void RemoveAllComments();

    int GetContentsNum() const { return int(contents_.size()); }
    XMLcontent* GetContent(int index) const;
    XMLcontent* AddContent(const char* text, int position, int stored = 1);
    void RemoveAllContents();

    int GetCDatasNum() const { return int(cdatas_.size()); }
    XMLCData* GetCData(int index) const;
    XMLCData* AddCData(const char* text, int position);
    void RemoveAllCDatas();

    // Copies the name as stored or unescaped into dst (when given); returns its length.
    // dst must hold the length plus one.
    int GetElementName(char* dst, int stored = 1) const;
    const std::string& Name() const { return name_; }
    void SetElementName(const char* name, int stored = 1);

    const XMLEXPORTFORMAT& GetExportFormatting() const { return format_; }
    void SetExportFormatting(const XMLEXPORTFORMAT& format);  // this element and its subtree

    // Upper estimate of the exported size of the subtree in bytes.
    size_t MemoryUsage() const;

private:
    friend class XMLParser;
    void Reparse(const char* tag, size_t length);

    std::string name_;
    XMLelement* parent_;
    std::vector<std::unique_ptr<XMLelement>> children_;
    std::vector<std::unique_ptr<XMLVariable>> variables_;
    std::vector<std::unique_ptr<XMLComment>> comments_;
    std::vector<std::unique_ptr<XMLcontent>> contents_;
    std::vector<std::unique_ptr<XMLCData>> cdatas_;
    XMLEXPORTFORMAT format_;
};

struct XMLHeader {
    std::string declaration;                          // up to and including the first "?>"
    std::vector<std::unique_ptr<XMLComment>> comments;  // position 0 before the root, 1 after
};

class XML {
public:
    // The engine refuses texts above this size and element trees deeper than kMaxDepth.
    static constexpr size_t kMaxText = 8u << 20;
    static constexpr int kMaxDepth = 64;
    // The declaration of an empty document and of every saved file.
    static constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>";

    XML();
    XML(const char* source, int mode = XML_LOAD_FILE);
    ~XML();
    XML(const XML&) = delete;
    XML& operator=(const XML&) = delete;

    // Replaces the content; returns 1. The outcome is in ParseStatus().
    int Load(const char* source, int mode = XML_LOAD_FILE);
    void Clear();

    // 0 loaded cleanly; 1 no declaration end, no element, nothing parsed, or a text above kMaxText;
    // 2 an element was not closed or nested deeper than kMaxDepth (the tree holds what came before).
    int ParseStatus() const { return error_; }
    // True when the document came from a missing, unreadable or near-empty file (the standard
    // empty document was put in its place).
    bool IsFresh() const { return fresh_; }
    const char* GetSourcePath() const { return source_.empty() ? nullptr : source_.c_str(); }

    // Writes the document to a file (null path: the source path); returns 1 on success, 0 on failure.
    // The file is replaced as a whole (written beside it, then renamed), created with mode 0600, and
    // keeps the padded layout: blanks where a longer document stood (up to kMaxText, so that the file
    // loads again), then a reserve of zero bytes.
    int Save(const char* path = nullptr, int stored = 1);
    // Writes the text, with the declaration as loaded, into dst; returns 1, or 0 when dst is null
    // or too small (dst then holds an empty text).
    int SaveToMemory(char* dst, size_t size, int stored = 1);
    // The exported text, declaration as loaded.
    std::string Export(int stored = 1) const;

    // Length of the whole unescaped value, or -1 when the element or attribute is missing; copies at
    // most size - 1 bytes of it into dst and terminates it.
    int XMLGetValue(const char* path, const char* attribute, char* dst, size_t size) const;
    // Creates, sets or removes (null value: the attribute; null attribute: the element); returns 0.
    int XMLSetValue(const char* path, const char* attribute, const char* value);

    // Escape / unescape; both return the length written. With dst null XMLEncode returns the escaped
    // length and XMLDecode the source length (an upper bound). dst must hold that length plus one.
    static int XMLEncode(const char* src, char* dst);
    static int XMLDecode(const char* src, char* dst);

    bool IntegrityTest() const;
    void SetExportFormatting(const XMLEXPORTFORMAT& format);
    // Detaches the root (the caller owns it) and puts an empty element "root" in its place.
    XMLelement* RemoveRootElementAndKeep();

    XMLelement* GetRootElement() const { return root_.get(); }
    XMLHeader& GetHeader() { return header_; }
    const XMLHeader& GetHeader() const { return header_; }
    // Walks a backslash-separated path of unescaped names from the root; null when missing.
    XMLelement* FindPath(const char* path) const;

private:
    void SetEmpty();
    void Parse(const std::string& text);
    std::string ExportText(const std::string& declaration, int stored) const;

    int error_ = 0;
    bool fresh_ = false;
    std::string source_;
    XMLHeader header_;
    std::unique_ptr<XMLelement> root_;
};

// Escaped / unescaped forms as owned texts.
std::string XmlEscape(const char* text);
std::string XmlUnescape(const char* text);

// Over a document, or over a file loaded for the call when document is null.
// The value (or the default) copied bounded into dst; returns the length of what was found or of the default.
int XMLGetString(const char* path, const char* key, const char* def, char* dst, size_t size, const char* file,
                 XML* document = nullptr);
// Sets the value; a file is saved afterwards. Returns 1, or 0 when that save failed.
int XMLSetString(const char* path, const char* key, const char* value, const char* file, XML* document = nullptr);
bool XMLIsExist(const char* path, const char* key, const char* file, XML* document = nullptr);
