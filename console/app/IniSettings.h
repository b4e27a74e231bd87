// The INI file "lumendesk.ini": read once at start, before the command line, through inih's
// INIReader, which is kept until exit because the extra parameters are read through it.
#pragma once
#include <memory>
#include <string>

class INIReader;

extern std::unique_ptr<INIReader> ini_reader;

// Largest INI file read; a larger one is refused like a missing one.
constexpr size_t kIniFileMax = 1 << 20;

// Reads the file into ini_reader with every line and value taken whole: no line length limit and
// ';' inside a value is part of it (lines starting with ';' or '#' stay comments). Returns inih's
// parse result: 0, the first line with a syntax error, or -1 when the file cannot be read.
int load_ini(const std::string& path);

// Typed reads of one section of ini_reader by inih's rules (names match in any case). A key that
// is absent or does not parse leaves the value as it is; so does an empty text, and a number
// that does not fit an int setting.
class IniSection {
public:
    explicit IniSection(const char* name) : name_(name) {}
    bool open() const;
    void get(const char* key, bool& value) const;
    void get(const char* key, int& value) const;
    void get(const char* key, long& value) const;
    void get(const char* key, double& value) const;
    void get(const char* key, std::string& value) const;

private:
    std::string name_;
};

// Reads every INI key over its setting's current value (getAppIniPath() names the file); reports
// a file it cannot read and then leaves every setting as it is.
void process_ini();
