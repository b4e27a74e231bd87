#include "Common/CmdLine.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Common/StrUtils.h"

CCmdLine CmdLine;

namespace {

// Every option of the decoder and its modules; "/NAME" is an option only for these.
const char* const kKnownOptions[] = {
    "v", "h", "help", "logfile", "xml", "reg", "hrp", "test", "recv", "pulltest", "avcheck",
    "file", "stayonline", "save", "p", "ip", "ip2", "nip2", "tcp", "mip", "mip2", "session",
    "server", "s_login", "s_pass", "rep", "net1", "net2", "net3", "s_proto", "s_ack_to", "s_snd_to",
    "s_cwnd", "s_cwnd_min", "s_cwnd_max", "s_cwnd_psize", "skey0", "skey1", "info", "tzw", "dlc",
    "async", "asyncms", "vanc", "atc", "10d", "fullduplex", "ford10", "auto", "uhd", "1080", "720",
    "PAL", "NTSC", "2398", "24", "25", "2997", "30", "50", "5994", "60", "outPAL", "outNTSC",
    "out2398", "out24", "out25", "out2997", "out30", "out50", "out5994", "out60", "if", "if2", "if0",
    "timer", "audiolevel", "dc0", "dc1", "ntscj", "secam", "fs", "qt", "wi", "mf", "sf", "ef",
    "nophp", "phplog", "grab", "grabstart", "grabnum", "httpport", "nohttp", "exthttp",
};

}  // namespace

bool IsKnownOption(const char* name)
{
    if (!name || !*name)
        return false;
    // log0 ... log3 and any other level number
    if (strncmp(name, "log", 3) == 0 && name[3] && strspn(name + 3, "0123456789") == strlen(name + 3))
        return true;
    for (const char* known : kKnownOptions)
        if (strcmp(name, known) == 0)
            return true;
    return false;
}

void CCmdLine::SetLine(int argc, const char* const* argv)
{
    argc_ = argv && argc > 0 ? argc : 0;
    argv_ = argv;
    writable_ = nullptr;
}

void CCmdLine::SetLine(int argc, char** argv)
{
    SetLine(argc, const_cast<const char* const*>(argv));
    writable_ = argv;
}

void CCmdLine::HideValue(const char* name, int index)
{
    if (!writable_)
        return;
    const char* value = GetStr(name, nullptr, index);
    for (int i = 0; value && i < argc_; ++i)
        if (argv_[i] == value) {
            memset(writable_[i], '*', strlen(writable_[i]));
            return;
        }
}

const char* CCmdLine::Arg(int index) const
{
    return index >= 0 && index < argc_ && argv_[index] ? argv_[index] : nullptr;
}

const char* CCmdLine::OptionName(int index) const
{
    const char* a = index > 0 ? Arg(index) : nullptr;
    if (!a || (a[0] != '-' && a[0] != '/') || !a[1])
        return nullptr;
    if (a[0] == '/' && !IsKnownOption(a + 1))
        return nullptr;  // an absolute path, not an option
    return a + 1;
}

std::vector<const char*> CCmdLine::Unknown() const
{
    std::vector<const char*> unknown;
    bool afterOption = false;
    for (int i = 1; i < argc_; ++i) {
        const char* name = OptionName(i);
        if (name && !isdigit((unsigned char)name[0])) {
            afterOption = true;
            if (!IsKnownOption(name))
                unknown.push_back(Arg(i));
        } else if (!afterOption && Arg(i)) {
            unknown.push_back(Arg(i));  // a value of nothing
        }
    }
    return unknown;
}

bool CCmdLine::EndsValues(int index) const
{
    const char* name = OptionName(index);
    return name && !isdigit((unsigned char)name[0]);  // "-5" is a value
}

// Index of the first option named name (or, with prefix, whose name begins with it), or -1.
int CCmdLine::FindOption(const char* name, bool prefix) const
{
    if (!name || !*name)
        return -1;
    size_t len = strlen(name);
    for (int i = 1; i < argc_; ++i) {
        const char* n = OptionName(i);
        if (n && (prefix ? strncmp(n, name, len) == 0 : strcmp(n, name) == 0))
            return i;
    }
    return -1;
}

bool CCmdLine::HasArg(const char* name) const { return FindOption(name, false) >= 0; }

bool CCmdLine::HasEmb(const char* prefix) const { return FindOption(prefix, true) >= 0; }

int CCmdLine::Values(int option) const
{
    int n = 0;
    for (int i = option + 1; i < argc_ && !EndsValues(i); ++i)
        ++n;
    return n;
}

int CCmdLine::ParNum(const char* name) const
{
    int at = FindOption(name, false);
    return at >= 0 ? Values(at) : 0;
}

// Index of the first occurrence of name that has at least count values, or -1.
int CCmdLine::FindWithValues(const char* name, int count) const
{
    if (!name || !*name || count < 1)
        return -1;
    for (int i = 1; i < argc_; ++i) {
        const char* n = OptionName(i);
        if (n && strcmp(n, name) == 0 && Values(i) >= count)
            return i;
    }
    return -1;
}

const char* CCmdLine::GetStr(const char* name, const char* def, int index) const
{
    int at = FindWithValues(name, index);
    return at >= 0 ? Arg(at + index) : def;
}

const char* CCmdLine::GetStr(const char* name, const char* def, char* dst, size_t dstSize, int index) const
{
    const char* value = GetStr(name, def, index);
    if (dst && dstSize)
        sstrcpy(dst, value ? value : "", dstSize);
    return dst;
}

int CCmdLine::GetInt(const char* name, int def, int index) const
{
    const char* value = GetStr(name, nullptr, index);
    if (!value)
        return def;
    char* end = nullptr;
    long v = strtol(value, &end, 0);
    return end == value ? def : int(v);
}

int CCmdLine::GetEmb(const char* prefix, int def) const
{
    int at = FindOption(prefix, true);
    if (at < 0)
        return def;
    const char* digits = OptionName(at) + strlen(prefix);
    char* end = nullptr;
    long v = strtol(digits, &end, 0);
    return end == digits ? def : int(v);
}
