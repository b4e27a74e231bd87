// Writing: the export text and the padded file layout.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Common/Log.h"
#include "Common/Xml.h"

namespace {

constexpr size_t kReserve = 2048;
constexpr size_t kMaxIndent = 127;

// Items of one list in writing order: by position (clamped to 0..children), list order kept among equals.
template <class T>
std::vector<const T*> Ordered(int count, T* (XMLelement::*get)(int) const, const XMLelement* el)
{
    std::vector<const T*> items;
    for (int i = 0; i < count; ++i)
        items.push_back((el->*get)(i));
    int children = el->GetChildrenNum();
    std::stable_sort(items.begin(), items.end(), [children](const T* a, const T* b) {
        return std::clamp(a->GetPosition(), 0, children) < std::clamp(b->GetPosition(), 0, children);
    });
    return items;
}

class Writer {
public:
    explicit Writer(int stored) : stored_(stored) {}
    void Element(std::string& out, const XMLelement* el, int depth);

private:
    std::string Form(const std::string& text) const { return stored_ ? text : XmlUnescape(text.c_str()); }

    int stored_;
};

void Writer::Element(std::string& out, const XMLelement* el, int depth)
{
    const XMLEXPORTFORMAT& f = el->GetExportFormatting();
    std::string unit = f.indent <= 0 ? std::string("\t") : std::string(size_t(std::min(f.indent, 15)), ' ');
    std::string indent;
    for (int i = 0; i < depth && indent.size() < kMaxIndent; ++i)
        indent += unit;
    if (indent.size() > kMaxIndent)
        indent.resize(kMaxIndent);
    const std::string inner = indent + unit;
    const bool inlineAttrs = f.inlineAttrs != 0;
    // The same (escaped) name opens and closes the element.
    const std::string name = Form(el->Name());

    out += indent;
    out += '<';
    out += name;
    for (int i = 0; i < el->GetVariableNum(); ++i) {
        const XMLVariable* v = el->GetVariable(i);
        out += inlineAttrs ? " " : "\r\n" + inner;
        out += Form(v->Name());
        out += "=\"";
        out += Form(v->Value());
        out += '"';
    }
    const int children = el->GetChildrenNum();
    if (!children && !el->GetCommentsNum() && !el->GetContentsNum() && !el->GetCDatasNum()) {
        out += "/>\r\n";
        return;
    }
    if (inlineAttrs && !children && !el->GetCommentsNum() && !el->GetCDatasNum() && el->GetContentsNum() == 1) {
        out += '>';
        out += Form(el->GetContent(0)->Text());
        out += "</" + name + ">\r\n";
        return;
    }
    out += ">\r\n";
    auto comments = Ordered(el->GetCommentsNum(), &XMLelement::GetComment, el);
    auto contents = Ordered(el->GetContentsNum(), &XMLelement::GetContent, el);
    auto cdatas = Ordered(el->GetCDatasNum(), &XMLelement::GetCData, el);
    size_t ci = 0, ti = 0, di = 0;
    auto comment = [&](const XMLComment* c) { out += inner + "<!--" + c->Text() + "-->\r\n"; };
    auto content = [&](const XMLcontent* c) {
        if (inlineAttrs)
            out += Form(c->Text());
        else
            out += inner + Form(c->Text()) + "\r\n";
    };
    auto cdata = [&](const XMLCData* c) { out += inner + "<![CDATA[" + c->Text() + "]]>\r\n"; };
    for (int i = 0; i < children; ++i) {
        for (; ci < comments.size() && comments[ci]->GetPosition() <= i; ++ci)
            comment(comments[ci]);
        for (; ti < contents.size() && contents[ti]->GetPosition() <= i; ++ti)
            content(contents[ti]);
        for (; di < cdatas.size() && cdatas[di]->GetPosition() <= i; ++di)
            cdata(cdatas[di]);
        Element(out, el->GetChild(i), depth + 1);
    }
    for (; ci < comments.size(); ++ci)
        comment(comments[ci]);
    for (; di < cdatas.size(); ++di)
        cdata(cdatas[di]);
    for (; ti < contents.size(); ++ti)
        content(contents[ti]);
    out += indent + "</" + name + ">\r\n";
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size) {
        ssize_t n = write(fd, data, size);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool WriteFill(int fd, char fill, size_t count)
{
    char block[kReserve];
    memset(block, fill, sizeof block);
    while (count) {
        size_t n = std::min(count, sizeof block);
        if (!WriteAll(fd, block, n))
            return false;
        count -= n;
    }
    return true;
}

}  // namespace

std::string XML::ExportText(const std::string& declaration, int stored) const
{
    std::string out;
    if (root_)
        out.reserve(root_->MemoryUsage() + declaration.size() + 64);
    out += declaration + "\r\n";
    for (const auto& c : header_.comments)
        if (c->GetPosition() == 0)
            out += "<!--" + c->Text() + "-->\r\n";
    if (root_)
        Writer(stored).Element(out, root_.get(), 0);
    for (const auto& c : header_.comments)
        if (c->GetPosition() != 0)
            out += "<!--" + c->Text() + "-->\r\n";
    return out;
}

std::string XML::Export(int stored) const { return ExportText(header_.declaration, stored); }

int XML::SaveToMemory(char* dst, size_t size, int stored)
{
    if (!dst || !size)
        return 0;
    std::string text = Export(stored);
    if (text.size() >= size) {
        dst[0] = 0;
        return 0;
    }
    memcpy(dst, text.c_str(), text.size() + 1);
    return 1;
}

// The file keeps its layout: the document, blanks where an older and longer document stood, and a
// reserve of zero bytes so that it never shrinks. The new content is written beside the file and
// renamed over it, so the old content stays whole until the new one is complete.
int XML::Save(const char* path, int stored)
{
    std::string target = path ? path : source_;
    if (target.empty()) {
        LogPrint(5, LogTimer(), "XMLM", "No file name specified for store");
        return 0;
    }
    header_.declaration = kDeclaration;
    std::string text = ExportText(header_.declaration, stored);
    size_t length = text.size();
    size_t old = 0;
    struct stat st;
    if (stat(target.c_str(), &st) == 0)  // padding never takes a file past what Load accepts
        old = S_ISREG(st.st_mode) ? std::min(size_t(st.st_size), kMaxText) : 0;
    else
        LogPrint(3, LogTimer(), "XMLM", "Create new XML file %s", target.c_str());

    std::string temp = target + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) {
        int e = errno;
        LogPrint(5, LogTimer(), "XMLM", "Can't open file %s err %i %s", target.c_str(), e, strerror(e));
        return 0;
    }
    size_t blanks = old > length ? old - length : 0;
    size_t zeros = std::max(old, length + kReserve) - length - blanks;
    bool ok = WriteAll(fd, text.data(), length) && WriteFill(fd, ' ', blanks) && WriteFill(fd, '\0', zeros) &&
              fsync(fd) == 0;
    int e = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        if (e == ENOSPC || e == EDQUOT)
            LogPrint(5, LogTimer(), "XMLM", "Insufficient disk space, abort XML store");
        else
            LogPrint(5, LogTimer(), "XMLM", "Can't write file %s err %i %s", temp.c_str(), e, strerror(e));
        unlink(temp.c_str());
        return 0;
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        e = errno;
        LogPrint(5, LogTimer(), "XMLM", "Can't replace file %s err %i %s", target.c_str(), e, strerror(e));
        unlink(temp.c_str());
        return 0;
    }
    return 1;
}
