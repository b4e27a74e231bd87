// One service parameter as the console shows and sets it: its key, label, protocol tag, value or
// default, and kind. From a control value a field builds the "set::" commands; from the
// service's answer it recovers the control value. The objects are the global field table.
#pragma once
#include <string>
#include <vector>

enum PresetFieldKind : int {
    PFK_STR = 0,
    PFK_INT = 1,
    PFK_SUB_INT = 2,    // choice from a list of integer values
    PFK_ZERO_ONE = 3,   // check box sent as 0/1
    PFK_ONOFF = 4,      // check box sent as "ON"/"OFF"
    PFK_INT_RANGE = 5,  // integer with limits
    PFK_SLIDER = 8,     // a control kind of the row builder only
};

class PresetField;
typedef std::string (*PFSetIntHook)(int value);
typedef std::vector<std::string> (*PFSetIntListHook)(int value);
typedef int (*PFParseIntHook)(const std::string& answer, PresetField* field, int mode);

class PresetField {
public:
    PresetField(const char* key, const char* label, const char* tag, const char* value);
    virtual ~PresetField();
    PresetField(const PresetField&) = delete;
    PresetField& operator=(const PresetField&) = delete;

    // get_command when set, else "get::" + tag.
    virtual std::string getCmd() const;
    // The value as it may be sent: escaped (escape_value) or with the characters a value must
    // not carry replaced, optionally trimmed first.
    virtual std::string _handle_illigal_char(const std::string& v, char replacement, bool trim) const;
    // The one command for a value, "" when nothing is to be sent.
    virtual std::string setCmd(const std::string& v) const;
    virtual std::string setCmd(const char* v) const;
    virtual std::string setCmd(int n) const;
    // The commands for a value (converters may make several); empty when nothing is sent.
    virtual std::vector<std::string> setCmds(const std::string& v) const;
    virtual std::vector<std::string> setCmds(const char* v) const;
    virtual std::vector<std::string> setCmds(int n) const;
    virtual std::string return_on_err(int mode) const;
    // Mode 0 takes error_mode; modes 0 to 2 give the integer default, others the mode itself.
    virtual int return_on_err_int(int mode) const;
    virtual std::string parseGet_ext(const std::string& answer, int mode) const;
    virtual int parseGetInt_ext(const std::string& answer, int mode);
    virtual std::string parseGet(const std::string& answer, int mode) const;
    // The control value of an answer: the parse hook, else a decimal number the field accepts,
    // else the error result.
    virtual int parseGetInt(const std::string& answer, int mode);
    virtual void setLabelList(const std::vector<std::string>& labels);
    virtual std::vector<std::string> getLabelList() const;
    virtual bool _is_in_range(int n) const;
    virtual bool is_inttype() const;
    virtual int ord2val(int ordinal, int fallback) const;
    virtual int val2ord(int value, int fallback) const;

    // Replaces CR, LF, TAB, '"', '\'', '&', ';', ':', '\\', '*', '?', '<', '>', '|' in this order:
    // LF and TAB by a blank, the others by replacement; with trim, _trim_cs first.
    static std::string _kill_illigal_char(const std::string& v, char replacement, bool trim);

    // A decimal number the field accepts (within its limits, in its list), else the error
    // result of mode 0; no converter is used. Preset files read stored numbers so.
    int parseIntChecked(const std::string& text) const;

    int kind = PFK_STR;
    std::string key;
    std::string label;
    std::string tag;
    std::string description;
    std::string get_command;
    std::string value;  // text classes: the value text, at most 255 characters
    int ivalue = 0;     // integer classes: the default
    char replace_char = '_';
    int error_mode = 0;
    bool read_only = false;
    bool hidden = false;
    bool accept_empty = false;
    bool static_value = false;
    bool escape_value = false;
    bool unescape_result = false;
    bool apply_alone = false;
    PFSetIntHook set_int_hook = nullptr;
    PFSetIntListHook set_int_list_hook = nullptr;
    PFParseIntHook parse_int_hook = nullptr;
    std::vector<std::string> labels;

protected:
    PresetField(const char* key, const char* label, const char* tag, int kind, int ivalue);
    // A decimal number the field accepts, else the error result of mode.
    int parseChecked(const std::string& answer, int mode) const;
    // setCmd(int) is: the class's clamping, the set hook, nothing for a read-only field, then
    // the class's form of the number.
    virtual int clampInt(int n) const { return n; }
    virtual std::string setCmdInt(int n) const;
};

class PresetField_RO : public PresetField {
public:
    PresetField_RO(const char* key, const char* label, const char* tag, const char* value);
};

// A spacer row: never shown, never sent.
class PresetField_SPACE : public PresetField {
public:
    PresetField_SPACE(const char* key, const char* label, const char* tag, const char* text);
};

class PresetField_INT : public PresetField {
public:
    PresetField_INT(const char* key, const char* label, const char* tag, int def);
};

class PresetField_INT_RO : public PresetField_INT {
public:
    PresetField_INT_RO(const char* key, const char* label, const char* tag, int def);
};

// A fixed value: never sent, never asked.
class PresetField_INT_ORPHAN : public PresetField_INT {
public:
    PresetField_INT_ORPHAN(const char* key, const char* label, const char* tag, int def);
};

class PresetField_SUB_INT : public PresetField_INT {
public:
    PresetField_SUB_INT(const char* key, const char* label, const char* tag, int def, const std::vector<int>& values,
                        const std::vector<std::string>& labels = {});

    std::vector<std::string> getLabelList() const override;
    bool _is_in_range(int n) const override;
    // values[ordinal], or fallback outside the list.
    int ord2val(int ordinal, int fallback) const override;
    // The position of the first element equal to value, or fallback.
    int val2ord(int value, int fallback) const override;
    virtual int _not_used__parseGetInt(const std::string& answer, int mode);

    std::vector<int> values;
};

class PresetField_SUB_INT_RO : public PresetField_SUB_INT {
public:
    PresetField_SUB_INT_RO(const char* key, const char* label, const char* tag, int def, const std::vector<int>& values,
                           const std::vector<std::string>& labels = {});
};

// An integer clamped to min..max before it is sent.
class PresetField_INT_RANGE : public PresetField_INT {
public:
    PresetField_INT_RANGE(const char* key, const char* label, const char* tag, int def, int min, int max,
                          const std::vector<std::string>& labels = {});

    bool _is_in_range(int n) const override;

    int min;
    int max;

protected:
    int clampInt(int n) const override { return n < min ? min : n > max ? max : n; }
};

class PresetField_ZERO_ONE : public PresetField_INT_RANGE {
public:
    PresetField_ZERO_ONE(const char* key, const char* label, const char* tag, int def);
};

class PresetField_ZERO_ONE_RO : public PresetField_ZERO_ONE {
public:
    PresetField_ZERO_ONE_RO(const char* key, const char* label, const char* tag, int def);
};

// A check box sent as "ON" or "OFF", read from "ON"/"1" and "OFF"/"0" only.
class PresetField_ONOFF : public PresetField_ZERO_ONE {
public:
    PresetField_ONOFF(const char* key, const char* label, const char* tag, int def);

    int parseGetInt(const std::string& answer, int mode) override;

protected:
    std::string setCmdInt(int n) const override;
};

// Integer steps min..max standing for the real range real_min..real_max ("%.4f" when sent).
class PresetField_SLIDER : public PresetField_INT_RANGE {
public:
    PresetField_SLIDER(const char* key, const char* label, const char* tag, int def, int min, int max, double real_min,
                       double real_max);

    int parseGetInt(const std::string& answer, int mode) override;

    double real_min;
    double real_max;

protected:
    std::string setCmdInt(int n) const override;
};

// The first n texts of an array.
std::vector<std::string> ss2strl(const char* const* array, int n);
// Without leading and trailing BEL, TAB, LF and blanks (CR stays).
std::string _trim_cs(const std::string& text);
