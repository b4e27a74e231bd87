// Loading: reading the file and parsing the text into the header and the element tree.
// The text may come from a network peer: every scan is bounded by the range it works on, nesting
// is limited to kMaxDepth and the text to kMaxText.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "Common/Log.h"
#include "Common/SysFiles.h"
#include "Common/Xml.h"

namespace {

constexpr size_t npos = std::string::npos;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads a file up to its first zero byte. 0 read, 1 missing, 2 too small, 3 read error, 4 too large,
// 5 not a regular file (a folder or a pipe: never waited on).
int ReadText(const char* path, std::string& text)
{
    int fd = _open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return 1;
    struct stat st;
    int refused = fstat(fd, &st) != 0 ? 2 : !S_ISREG(st.st_mode) ? 5 : st.st_size <= 20 ? 2 : 0;
    if (refused) {
        close(fd);
        return refused;
    }
    char buf[65536];
    bool any = false;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        any = true;
        const char* zero = static_cast<const char*>(memchr(buf, 0, size_t(n)));
        text.append(buf, zero ? size_t(zero - buf) : size_t(n));
        if (text.size() > XML::kMaxText) {
            close(fd);
            return 4;
        }
        if (zero)
            break;
    }
    close(fd);
    return any ? 0 : 3;
}

}  // namespace

// One pass over a loaded text. Positions are offsets into text; each level works inside [begin, end).
class XMLParser {
public:
    XMLParser(const std::string& text, XMLHeader& header) : t_(text), header_(header) {}

    std::unique_ptr<XMLelement> Level(size_t begin, size_t end, XMLelement* parent, int depth);
    int error = 0;

private:
    char At(size_t i, size_t end) const { return i < end ? t_[i] : '\0'; }
    bool StartsWith(size_t i, size_t end, const char* s) const
    {
        size_t n = strlen(s);
        return i + n <= end && t_.compare(i, n, s) == 0;
    }
    size_t Find(const char* s, size_t from, size_t end) const
    {
        size_t n = strlen(s);
        if (from > end || end - from < n)
            return npos;
        size_t r = t_.find(s, from, n);
        return r != npos && r + n <= end ? r : npos;
    }
    size_t FindChar(char c, size_t from, size_t end) const
    {
        if (from >= end)
            return npos;
        const void* r = memchr(t_.data() + from, c, end - from);
        return r ? size_t(static_cast<const char*>(r) - t_.data()) : npos;
    }
    void AddText(XMLelement* parent, size_t from, size_t to, bool& join);
    void AddComment(XMLelement* parent, size_t from, size_t to, bool& join);
    bool MatchClose(size_t lt, size_t end, size_t& closeLt, size_t& closeGt) const;

    const std::string& t_;
    XMLHeader& header_;
    bool topElementSeen_ = false;
};

// join: the previous item of this level was a content and only dropped markup came since; the
// writer puts such texts side by side, so they are one content.
void XMLParser::AddText(XMLelement* parent, size_t from, size_t to, bool& join)
{
    while (from < to && IsSpace(t_[from]))
        ++from;
    while (to > from && IsSpace(t_[to - 1]))
        --to;
    if (from >= to || !parent)
        return;
    XMLcontent* last = parent->GetContent(parent->GetContentsNum() - 1);
    if (join && last)  // in place: a long run of joined pieces stays linear
        last->AppendText(t_.data() + from, to - from);
    else
        parent->AddContent(t_.substr(from, to - from).c_str(), parent->GetChildrenNum(), 1);
    join = true;
}

void XMLParser::AddComment(XMLelement* parent, size_t from, size_t to, bool& join)
{
    if (to < from)  // closed before its own delimiters ended ("<!-->", "<?>"): dropped
        return;
    join = false;
    std::string text = t_.substr(from, to - from);
    if (parent)
        parent->AddComment(text.c_str(), parent->GetChildrenNum());
    else
        header_.comments.push_back(std::make_unique<XMLComment>(nullptr, text.c_str(), topElementSeen_ ? 1 : 0));
}

// Finds the closing tag of the element whose "<" is at lt by counting open and close tags.
bool XMLParser::MatchClose(size_t lt, size_t end, size_t& closeLt, size_t& closeGt) const
{
    int depth = 0;
    size_t p = lt;
    for (;;) {
        size_t q = FindChar('<', p, end);
        if (q == npos)
            return false;
        size_t r;
        if (At(q + 1, end) == '/') {
            r = FindChar('>', q + 1, end);
            if (r == npos)
                return false;
            if (--depth <= 0) {
                closeLt = q;
                closeGt = r;
                return true;
            }
            p = r + 1;
        } else if (StartsWith(q, end, "<?")) {
            if ((r = Find("?>", q + 2, end)) == npos)
                return false;
            p = r + 2;
        } else if (StartsWith(q, end, "<![CDATA[")) {
            if ((r = Find("]]>", q + 9, end)) == npos)
                return false;
            p = r + 3;
        } else if (StartsWith(q, end, "<!--")) {
            if ((r = Find("-->", q + 4, end)) == npos)
                return false;
            p = r + 3;
        } else {
            bool quoted = false;
            for (r = q + 1; r < end; ++r) {
                char c = t_[r];
                if (c == '"')
                    quoted = !quoted;
                else if (!quoted && (c == '/' || c == '>'))
                    break;
            }
            if (r >= end)
                return false;
            if (t_[r] == '/') {
                if (At(r + 1, end) != '>')
                    return false;
                p = r + 2;
            } else {
                ++depth;
                p = r + 1;
            }
        }
    }
}

// Parses one level. The result is the most recent non-empty element read at it, or else its first
// empty element; below the top level every element read has already joined the parent.
std::unique_ptr<XMLelement> XMLParser::Level(size_t begin, size_t end, XMLelement* parent, int depth)
{
    std::unique_ptr<XMLelement> pending;     // non-empty element waiting for its closing tag
    std::unique_ptr<XMLelement> firstEmpty;  // top level only
    bool join = false;
    size_t p = begin;
    while (p < end) {
        size_t lt = FindChar('<', p, end);
        if (lt == npos) {
            AddText(parent, p, end, join);
            break;
        }
        AddText(parent, p, lt, join);
        if (StartsWith(lt, end, "<![CDATA[")) {
            join = false;
            size_t close = Find("]]>", lt + 9, end);
            if (close == npos)
                break;
            if (parent)  // a CDATA section outside the root has nowhere to go
                parent->AddCData(t_.substr(lt + 9, close - lt - 9).c_str(), parent->GetChildrenNum());
            p = close + 3;
            continue;
        }
        size_t gt = FindChar('>', lt + 1, end);
        if (gt == npos)
            break;
        p = gt + 1;
        if (StartsWith(lt, end, "<!--")) {
            AddComment(parent, lt + 4, gt - 2, join);
            continue;
        }
        char kind = t_[lt + 1];
        if (kind == '?') {
            AddComment(parent, lt + 2, gt - 1, join);  // a processing instruction is kept as a comment
            continue;
        }
        if (kind == '/') {
            if (pending && parent)
                parent->AddElement(pending.release());
            continue;
        }
        auto el = std::make_unique<XMLelement>(parent, "", 1);
        el->Reparse(t_.data() + lt, gt + 1 - lt);
        if (el->Name().empty())  // "<>", "< a>": no element to keep (and "</>" would read as a closing tag)
            continue;
        if (!parent)
            topElementSeen_ = true;
        join = false;
        if (t_[gt - 1] == '/') {
            if (parent)
                parent->AddElement(el.release());
            else if (!firstEmpty)
                firstEmpty = std::move(el);
            continue;
        }
        size_t closeLt, closeGt;
        if (!MatchClose(lt, end, closeLt, closeGt)) {
            error = 2;
            break;
        }
        if (depth + 1 >= XML::kMaxDepth) {
            if (error != 2)
                LogPrint(5, LogTimer(), "XMLM", "XML nesting deeper than %d, rest of the element dropped",
                         XML::kMaxDepth);
            error = 2;
        } else {
            Level(gt + 1, closeLt, el.get(), depth + 1);
        }
        pending = std::move(el);  // at the top level an earlier one is dropped: the last one is the root
        p = closeLt;              // the closing tag itself is read as this level's next markup
    }
    if (parent) {
        if (pending)
            parent->AddElement(pending.release());
        return nullptr;
    }
    return pending ? std::move(pending) : std::move(firstEmpty);
}

void XML::SetEmpty()
{
    header_.declaration = kDeclaration;
    header_.comments.clear();
    root_ = std::make_unique<XMLelement>(nullptr, "root", 1);
    fresh_ = true;
}

int XML::Load(const char* source, int mode)
{
    Clear();
    std::string text;
    if (mode == XML_LOAD_FILE) {
        if (source)
            source_ = source;
        LogPrint(3, LogTimer(), "XMLM", "Local file %s", source ? source : "(null)");
        switch (source ? ReadText(source, text) : 1) {
        case 1:
            LogPrint(5, LogTimer(), "XMLM", "Requested file not exist");
            SetEmpty();
            return 1;
        case 2:
            LogPrint(5, LogTimer(), "XMLM", "Zero size file, rewrite");
            SetEmpty();
            return 1;
        case 3:
            LogPrint(5, LogTimer(), "XMLM", "File read error");
            SetEmpty();
            return 1;
        case 5:
            LogPrint(5, LogTimer(), "XMLM", "Not a regular file, not read");
            SetEmpty();
            return 1;
        case 4:
            text.clear();
            error_ = 1;
            break;
        default:
            break;
        }
    } else {
        if (!source || !*source) {
            SetEmpty();
            return 1;
        }
        size_t n = strnlen(source, kMaxText + 1);
        if (n > kMaxText)
            error_ = 1;
        else
            text.assign(source, n);
    }
    if (error_) {
        LogPrint(5, LogTimer(), "XMLM", "XML text larger than %zu bytes refused", kMaxText);
        SetEmpty();
        fresh_ = false;
        return 1;
    }
    Parse(text);
    return 1;
}

void XML::Parse(const std::string& text)
{
    size_t start = 0;
    size_t declEnd = text.find("?>");
    if (declEnd == npos) {
        error_ = 1;
        header_.declaration = std::string("\xEF\xBB\xBF") + kDeclaration;
    } else {
        header_.declaration = text.substr(0, declEnd + 2);
        start = declEnd + 2;
    }
    XMLParser parser(text, header_);
    size_t first = text.find('<', start);
    if (first != npos)
        root_ = parser.Level(first, text.size(), nullptr, 0);
    if (parser.error)
        error_ = parser.error;
    if (!root_) {
        error_ = 1;
        root_ = std::make_unique<XMLelement>(nullptr, "root", 1);
    }
}
