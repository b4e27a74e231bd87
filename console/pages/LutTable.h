// The LUT file paths of a page: up to 4 rows (kinds of LUT) of up to 3 slots, the window ids of
// the controls of each row and slot, and the paths kept in the user's preference file. A file is
// chosen into a slot here; a page sends a LUT to its service only when its slot is selected.
#pragma once
#include <string>

class wxWindow;

class LUT_man {
public:
    static constexpr int kRows = 4;
    static constexpr int kSlots = 3;

    LUT_man(int rows = kRows, int slots = kSlots);
    virtual ~LUT_man() = default;

    // Rows are held to 1..4, slots to 1..3.
    void setRowColSize(int rows, int slots);
    int rowCount() const { return rows_; }
    int slotCount() const { return slots_; }

    // Row and slot from 0; "" outside the table.
    std::string get_fname(int row, int slot) const;
    // Stores the path and saves it in the preference file at once.
    void set_fname(int row, int slot, const std::string& path);
    // All 4 x 3 paths from the preference file, a missing key giving "".
    void read_prof();

    // 1 with row and slot in rowSlot (when not null) for a slot button's id, else 0.
    int findBtnID(int id, int* rowSlot) const;
    // 1 with row and entry (0 "OFF", 1..3 the slots) for a selection control's id, else 0.
    int findSeleID(int id, int* rowIndex) const;
    // 0 for an empty name, else the 1-based first slot of the row holding it (all three slots are
    // searched), else dflt; dflt also for a row outside the table.
    int getIdxByFname(int row, const std::string& name, int dflt) const;

    // The file chooser for a slot: starts at the slot's file, its folder, or the folder last
    // used; a chosen file is stored (and saved) with its folder as the next starting place.
    // True when a file was chosen.
    bool chooseFile(wxWindow* parent, int row, int slot);
    // Where the chooser starts: the folder and file name, and which rule gave them (0 the file,
    // 1 its folder, 2 the folder last used, 3 none).
    struct Start {
        std::string dir;
        std::string file;
        int rule = 3;
    };
    static Start chooserStart(const std::string& current, const std::string& configDir);
    // A file was chosen for a slot: the path and its folder are stored.
    void storeChosen(int row, int slot, const std::string& path);

    // The file's name without folder and extension (a slot button's label).
    static std::string baseName(const std::string& path);

    // Row titles, in row order; a page may change them for its own rows.
    static std::string titles[kRows];
    static const char* const sec_name;

    int btnIds[kRows][kSlots] = {};
    int seleIds[kRows][kSlots + 1] = {};

private:
    std::string files_[kRows][kSlots];
    int rows_ = kRows;
    int slots_ = kSlots;
};
