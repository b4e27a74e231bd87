// The console's option table: the fixed rows and the extra parameters, each of which is both a
// command-line option and an INI key of the same name.
#pragma once
#include <string>
#include <vector>

#include <wx/cmdline.h>

enum { CLP_BOOL = 0, CLP_INT = 1, CLP_LONG = 2, CLP_STRING = 3 };

struct CmdLineParamHelper {
    const char* shortName;  // or null
    const char* longName;
    const char* description;
    wxCmdLineEntryType kind;
    wxCmdLineParamType type;
    int flags;
    int CLP_TYPE;
    void* target;
};

class CmdLineParamList {
public:
    void append(bool* target, const char* shortName, const char* longName, const char* description, int flags);
    void append(int* target, const char* shortName, const char* longName, const char* description, int flags);
    void append(long* target, const char* shortName, const char* longName, const char* description, int flags);
    void append(std::string* target, const char* shortName, const char* longName, const char* description,
                int flags);

    // A table of count + extras rows: the count rows (the last of them the terminator) with the
    // extras in place of the terminator, closed by a new one. The list keeps the table.
    const wxCmdLineEntryDesc* appendList(const wxCmdLineEntryDesc* rows, int count);

    // Applies the extras the parsed command line holds (by short name, else long name); a switch
    // only ever turns its setting on.
    void parse(const wxCmdLineParser& parser) const;
    // Reads the extras from the INI reader's section ("lumendesk" when null), each with its
    // setting's current value as default; nothing without an INI reader.
    void parse_ini(const char* section = nullptr) const;

    const std::vector<CmdLineParamHelper>& items() const { return items_; }

private:
    std::vector<CmdLineParamHelper> items_;
    std::vector<wxCmdLineEntryDesc> table_;
};

extern CmdLineParamList clpl;

// True when an option's number fits an int setting; a number that does not is reported and not used.
bool fits_int(long number, const char* name);

// The full option table, built on the first call (later calls return the same table).
const wxCmdLineEntryDesc* setup_clpl();
