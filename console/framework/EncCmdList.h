// The questions a polling watch asks the service each pass and the answers of one pass, in the
// same order: pages read answers by position (from the end with negative positions).
#pragma once
#include <string>
#include <vector>

#include <wx/object.h>

// One row of a static command table: the type's first letter is 's', 'i' or 'f'.
struct __cmd_type_a {
    const char* cmd;
    const char* type;
    int ival;
    const char* sval;
    double fval;
};

// One command, or one answer (whose command text is empty when it was asked of the service).
struct EncCmdItem {
    EncCmdItem() = default;
    EncCmdItem(const std::string& command, const std::string& text);
    EncCmdItem(const std::string& command, int value);
    EncCmdItem(const std::string& command, double value);

    // 0 text ('s'), 1 integer ('i'), 2 real ('f'); other codes change nothing.
    void setType(int code);
    const char* SCMD() const { return cmd.c_str(); }
    std::string staticVal() const { return sval; }

    std::string cmd;
    char type = 's';
    int type_code = 0;
    std::string sval;
    int ival = 0;
    double fval = 0;
    bool is_static = false;     // fixed: copied into the answers, never asked
    bool accept_empty = false;  // an empty reply is an answer
};

class EncCmdList : public wxObject {
public:
    ~EncCmdList() override;

    int size() const { return int(items_.size()); }
    // The item at i modulo the size, negative i counting from the end (-1 the last). On an empty
    // list a blank item.
    EncCmdItem& operator[](int i);
    const EncCmdItem& operator[](int i) const;

    void add(const std::string& command, const std::string& text);
    void add(const std::string& command, const char* text) { add(command, std::string(text ? text : "")); }
    void add(const std::string& command, int value);
    void add(const std::string& command, double value);
    void add(const EncCmdItem& item) { items_.push_back(item); }
    // One item per row of type 's', 'i' or 'f', in row order; other rows add nothing. Returns count.
    int load_cmd_type_a(const __cmd_type_a* rows, int count);

    // Item i's integer value, text and command; i outside the list gives 0 or "".
    int di(int i) const;
    std::string ds(int i) const;
    std::string cmd(int i) const;
    void clear() { items_.clear(); }

    const std::vector<EncCmdItem>& items() const { return items_; }

private:
    int wrap(int i) const;

    std::vector<EncCmdItem> items_;
    EncCmdItem blank_;
};

// The answers of one watch pass, the payload a page receives.
class EncResultList : public EncCmdList {};
