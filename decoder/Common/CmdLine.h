// The decoder's view of its argument vector. An option is an argument after argv[0] that begins
// with "-" followed by at least one character, or with "/" followed by the name of a known option
// (so an absolute path is a value); names compare case-sensitively.
#pragma once
#include <cstddef>
#include <vector>

class CCmdLine {
public:
    void SetLine(int argc, const char* const* argv);
    // The process's own argument vector: its values can be blanked (HideValue).
    void SetLine(int argc, char** argv);
    // Overwrites the index-th value of name with '*' so that secrets do not stay visible in the
    // process list; does nothing for a read-only vector.
    void HideValue(const char* name, int index = 1);

    bool HasArg(const char* name) const;
    // True when an option begins with prefix ("log" for "log3").
    bool HasEmb(const char* prefix) const;
    // Values after the first option named name, up to the next option (a "-" or "/" followed by a
    // digit is a value: "-5").
    int ParNum(const char* name) const;
    // The index-th value (1 = first) of the first occurrence of name that has that many values;
    // def when there is none.
    const char* GetStr(const char* name, const char* def = nullptr, int index = 1) const;
    // The same, also copied into dst (bounded, terminated); returns dst.
    const char* GetStr(const char* name, const char* def, char* dst, size_t dstSize, int index = 1) const;
    template <size_t N>
    const char* GetStr(const char* name, const char* def, char (&dst)[N], int index = 1) const
    {
        return GetStr(name, def, dst, N, index);
    }
    // The same value as a number (strtol base 0); def when absent or when no digit was read.
    int GetInt(const char* name, int def, int index = 1) const;
    // The number glued to the first option that begins with prefix ("log3" gives 3); def when none.
    int GetEmb(const char* prefix, int def) const;

    int Count() const { return argc_; }
    const char* Arg(int index) const;
    // The arguments that are neither an option of the decoder (IsKnownOption) nor a value after an
    // option: a mistyped option ("--help") or a stray word before the first option.
    std::vector<const char*> Unknown() const;

private:
    const char* OptionName(int index) const;  // name of argument index when it is an option, else null
    bool EndsValues(int index) const;         // argument index ends the values of an option
    int Values(int option) const;             // number of values after argument option
    int FindOption(const char* name, bool prefix) const;
    int FindWithValues(const char* name, int count) const;

    int argc_ = 0;
    const char* const* argv_ = nullptr;
    char** writable_ = nullptr;
};

extern CCmdLine CmdLine;

// True for the names of the decoder's own options ("/NAME" counts as an option only for these).
bool IsKnownOption(const char* name);
