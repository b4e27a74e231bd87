/*
 * Loads LUT files and puts them on the running output converter. The four setters differ only in
 * the table type and the load, add and remove calls they hand to SetLut, which keeps the order of
 * steps and the locking. OutConvert is shared with the pipeline, so it is touched only under
 * DecoderMutex.
 */
#include "TransDecoder/Output/LutSetters.h"

#include "Common/PosixSync.h"
#include "Convert/ColorLut1D.h"
#include "Convert/LutFiles.h"
#include "Convert/OutputConverter.h"
#include "TransDecoder/Output/AVOutput.h"

namespace {
// Loads the table with load (outside the lock), then installs or removes it on the converter.
template <class Table, class Load, class Add, class Remove>
int SetLut(const char* path, Load load, Add add, Remove remove)
{
    // A null path counts as empty, so it removes the LUT.
    const bool empty = !path || !path[0];
    Table table;
    // Reading the file before taking the lock keeps slow disk access from holding up the pipeline;
    // a failed load returns before the converter is touched.
    if (!empty && !load(table, path))
        return -1;
    PosixLock lock(DecoderMutex);
    if (!OutConvert)
        return 0;
    if (empty)
        (OutConvert->*remove)();
    else
        add(*OutConvert, table);
    return 0;
}

bool Load3D(ColorLut3D& t, const char* path) { return t.LoadFromFile(path, 0); }
}  // namespace

int OutputLut3D1File(const char* path)
{
    return SetLut<ColorLut3D>(path, Load3D, [](COutputConverter& c, const ColorLut3D& t) { c.AddArt3D(t); },
                              &COutputConverter::RemArt3D);
}

int OutputLut3D2File(const char* path)
{
    return SetLut<ColorLut3D>(path, Load3D, [](COutputConverter& c, const ColorLut3D& t) { c.AddCal3D(t); },
                              &COutputConverter::RemCal3D);
}

int OutputLut1D1File(const char* path)
{
    return SetLut<ColorLut1D3>(
        path, [](ColorLut1D3& t, const char* p) { return LoadLut1D3File(t, p, 0); },
        [](COutputConverter& c, const ColorLut1D3& t) { c.AddCal1D(t); }, &COutputConverter::RemCal1D);
}

int OutputFCFile(const char* path)
{
    return SetLut<FalseColor>(
        path, [](FalseColor& t, const char* p) { return t.LoadFromFile(p, 0); },
        [](COutputConverter& c, const FalseColor& t) { c.AddFalseColor(t); }, &COutputConverter::RemFalseColor);
}
