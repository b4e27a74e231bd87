/*
 * Holds an ordered list of typed commands or answers. The add calls and load_cmd_type_a append
 * items whose constructors set the type letter and code, and readers fetch them by position. The
 * index operators wrap the position round the list, while di, ds and cmd take it literally and
 * fall back to 0 or an empty text.
 */
#include "EncCmdList.h"

EncCmdItem::EncCmdItem(const std::string& command, const std::string& text) : cmd(command), sval(text) {}

EncCmdItem::EncCmdItem(const std::string& command, int value) : cmd(command), ival(value)
{
    setType(1);
}

EncCmdItem::EncCmdItem(const std::string& command, double value) : cmd(command), fval(value)
{
    setType(2);
}

void EncCmdItem::setType(int code)
{
    static const char kLetters[] = {'s', 'i', 'f'};
    if (code < 0 || code > 2)
        return;
    // Letter and code change together, so they agree after each call.
    type = kLetters[code];
    type_code = code;
}

EncCmdList::~EncCmdList() = default;

int EncCmdList::wrap(int i) const
{
    const int n = size();
    // The remainder keeps the sign of i: with 5 items, -1 stays -1 and becomes 4, while 7 becomes
    // 2. The list must not be empty, which both index operators check first.
    const int r = i % n;
    return r < 0 ? r + n : r;
}

EncCmdItem& EncCmdList::operator[](int i)
{
    if (items_.empty()) {
        // Reset at each such access, so values written into the blank item earlier do not show up
        // again.
        blank_ = EncCmdItem();
        return blank_;
    }
    return items_[size_t(wrap(i))];
}

const EncCmdItem& EncCmdList::operator[](int i) const
{
    return items_.empty() ? blank_ : items_[size_t(wrap(i))];
}

void EncCmdList::add(const std::string& command, const std::string& text)
{
    items_.emplace_back(command, text);
}

void EncCmdList::add(const std::string& command, int value)
{
    items_.emplace_back(command, value);
}

void EncCmdList::add(const std::string& command, double value)
{
    items_.emplace_back(command, value);
}

int EncCmdList::load_cmd_type_a(const __cmd_type_a* rows, int count)
{
    for (int i = 0; rows && i < count; ++i) {
        const __cmd_type_a& r = rows[i];
        const std::string command = r.cmd ? r.cmd : "";
        switch (r.type ? r.type[0] : 0) {
        case 's':
            // A null sval is stored as an empty text by the const char* overload of add.
            add(command, r.sval);
            break;
        case 'i':
            add(command, r.ival);
            break;
        case 'f':
            add(command, r.fval);
            break;
        default:
            break;
        }
    }
    return count;
}

int EncCmdList::di(int i) const
{
    return i >= 0 && i < size() ? items_[size_t(i)].ival : 0;
}

std::string EncCmdList::ds(int i) const
{
    return i >= 0 && i < size() ? items_[size_t(i)].sval : std::string();
}

std::string EncCmdList::cmd(int i) const
{
    return i >= 0 && i < size() ? items_[size_t(i)].cmd : std::string();
}
