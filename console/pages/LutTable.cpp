/*
 * Keeps a table of file paths in memory and in step with the "LUT_conf" section of the
 * preferences, and runs the file chooser that fills it. A choice passes from chooserStart through
 * the dialog to storeChosen, which saves the path and its folder. Window ids of the page's
 * controls are mapped back to table cells by a linear search. Paths are empty until read_prof or
 * set_fname fills them.
 */
#include "LutTable.h"

#include <sys/stat.h>

#include <wx/filedlg.h>

#include <cstdio>

#include "ColorPrint.h"
#include "PrefStore.h"

std::string LUT_man::titles[kRows] = {"Look 3D LUT", "Calibration 3D LUT", "Calibration 1D LUT", "False Color"};
const char* const LUT_man::sec_name = "LUT_conf";

namespace {

constexpr const char* kConfigDir = "config-dir";

// Both numbers count from 0, so row 2, slot 0 is "file_2_0". Saved paths are found by this name,
// so changing the format would lose them.
std::string SlotKey(int row, int slot)
{
    char key[32];
    snprintf(key, sizeof key, "file_%d_%d", row, slot);
    return key;
}

bool IsDir(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True for whatever exists and is not a directory, not just for regular files.
bool IsFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The folder with its trailing separator, "" for a bare name.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// 1 with the row and column of a window id in a table of ids (0 stands for none), else 0.
template <size_t Rows, size_t Columns>
int FindId(const int (&ids)[Rows][Columns], int id, int* where)
{
    for (size_t r = 0; r < Rows; ++r) {
        for (size_t c = 0; c < Columns; ++c) {
            // Cells without a control hold 0, so a search for id 0 must not match them.
            if (ids[r][c] != 0 && ids[r][c] == id) {
                printf("found: %d %d\n", int(r), int(c));
                if (where) {
                    where[0] = int(r);
                    where[1] = int(c);
                }
                return 1;
            }
        }
    }
    return 0;
}

}  // namespace

LUT_man::LUT_man(int rows, int slots)
{
    setRowColSize(rows, slots);
}

void LUT_man::setRowColSize(int rows, int slots)
{
    // The limits keep loops over rowCount and slotCount inside the fixed arrays: 9 rows become 4,
    // and 0 becomes 1. Stored paths are not touched.
    rows_ = rows > kRows ? kRows : rows < 1 ? 1 : rows;
    slots_ = slots > kSlots ? kSlots : slots < 1 ? 1 : slots;
}

std::string LUT_man::get_fname(int row, int slot) const
{
    // Checked against the full table, not the rows and slots in use, so a hidden slot still
    // answers.
    if (row < 0 || row >= kRows || slot < 0 || slot >= kSlots)
        return std::string();
    return files_[row][slot];
}

void LUT_man::set_fname(int row, int slot, const std::string& path)
{
    if (row < 0 || row >= kRows || slot < 0 || slot >= kSlots)
        return;
    files_[row][slot] = path;
    ppref.setStrParam(sec_name, SlotKey(row, slot).c_str(), path.c_str());
}

void LUT_man::read_prof()
{
    for (int r = 0; r < kRows; ++r)
        for (int s = 0; s < kSlots; ++s)
            files_[r][s] = ppref.getStrParam(sec_name, SlotKey(r, s).c_str(), "");
}

std::string LUT_man::baseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // Only the last extension goes: "/luts/film.v2.cube" gives "film.v2". A leading dot is no
    // extension, so ".cube" stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

int LUT_man::findBtnID(int id, int* rowSlot) const
{
    return FindId(btnIds, id, rowSlot);
}

int LUT_man::findSeleID(int id, int* rowIndex) const
{
    return FindId(seleIds, id, rowIndex);
}

int LUT_man::getIdxByFname(int row, const std::string& name, int dflt) const
{
    if (row < 0 || row >= kRows)
        return dflt;
    if (name.empty())
        return 0;
    for (int s = 0; s < kSlots; ++s)
        if (files_[row][s] == name)
            return s + 1;
    return dflt;
}

// Tries the most specific place first. If "/luts/old.cube" exists, the chooser opens in "/luts/"
// with "old.cube" preset; if only the folder is left, it opens there with no name. A bare name
// that does not exist has an empty folder, which IsDir rejects, so configDir is tried next.
LUT_man::Start LUT_man::chooserStart(const std::string& current, const std::string& configDir)
{
    Start start;
    const std::string folder = FolderOf(current);
    if (IsFile(current)) {
        start.dir = folder;
        start.file = current.substr(folder.size());
        start.rule = 0;
        printf("prev: [%s]\n", current.c_str());
    } else if (!current.empty() && IsDir(folder)) {
        start.dir = folder;
        start.rule = 1;
        printf("prev dir:[%s]\n", folder.c_str());
    } else if (IsDir(configDir)) {
        start.dir = configDir;
        start.rule = 2;
        printf("from conf: [%s]\n", configDir.c_str());
    } else {
        printf("no dir\n");
    }
    return start;
}

void LUT_man::storeChosen(int row, int slot, const std::string& path)
{
    printf("file choosen:[%s]\n", path.c_str());
    set_fname(row, slot, path);
    // One key serves all rows and slots, so a slot without a usable path starts where the last
    // file was chosen, whichever slot that was for.
    ppref.setStrParam(sec_name, kConfigDir, FolderOf(path).c_str());
}

bool LUT_man::chooseFile(wxWindow* parent, int row, int slot)
{
    if (row < 0 || row >= kRows || slot < 0 || slot >= kSlots)
        return false;
    const std::string configDir = ppref.getStrParam(sec_name, kConfigDir, "");
    printf("PrevConf: %s\n", configDir.c_str());
    const Start start = chooserStart(files_[row][slot], configDir);
    wxFileDialog chooser(parent, "Choose the config file", wxString::FromUTF8(start.dir),
                         wxString::FromUTF8(start.file), wxFileSelectorDefaultWildcardStr, wxFD_OPEN);
    const int answer = chooser.ShowModal();
    // Nothing is stored before this point, so cancelling leaves both the slot and the remembered
    // folder as they were.
    if (answer != wxID_OK && answer != wxID_YES) {
        printf("canceled\n");
        return false;
    }
    const std::string path = chooser.GetPath().utf8_string();
    if (path.empty()) {
        printf("canceled\n");
        return false;
    }
    storeChosen(row, slot, path);
    return true;
}
