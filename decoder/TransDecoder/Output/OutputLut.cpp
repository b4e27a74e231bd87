/*
 * Replaces or removes a LUT on the output converter while it runs. Each setter gives SetLut its
 * table type, a name for the log and two small calls, one to install and one to remove. SetLut
 * loads into a local table first and only then takes DecoderMutex, which guards OutConvert.
 */
#include "TransDecoder/Output/OutputLut.h"

#include <mutex>

#include "Common/Log.h"
#include "Convert/OutputConverter.h"
#include "TransDecoder/Output/AVOutput.h"

namespace {

template <class Lut, class Install, class Remove>
int SetLut(const char* path, const char* what, Install install, Remove remove)
{
    if (!path || !*path) {
        std::lock_guard<MutexObj> hold(DecoderMutex);
        if (OutConvert)
            remove(*OutConvert);
        return 0;
    }
    Lut lut;
    // Checked before the converter is looked at, so a bad file gives -1 even when no converter
    // exists.
    if (!lut.LoadFromFile(path, true))
        return -1;
    // Declared after the table, so the lock is released before the table is destroyed.
    std::lock_guard<MutexObj> hold(DecoderMutex);
    if (!OutConvert)
        return 0;
    if (!install(*OutConvert, lut)) {
        LogPrint(5, LogTimer(), "OUTC", "%s %s not installed", what, path);
        return -1;
    }
    return 0;
}

}  // namespace

int OutputLut3D1File(const char* path)
{
    return SetLut<ColorLut3D>(
        path, "Artistic 3D LUT", [](COutputConverter& c, const ColorLut3D& l) { return c.AddArt3D(l); },
        [](COutputConverter& c) { c.RemArt3D(); });
}

int OutputLut3D2File(const char* path)
{
    return SetLut<ColorLut3D>(
        path, "Calibration 3D LUT", [](COutputConverter& c, const ColorLut3D& l) { return c.AddCal3D(l); },
        [](COutputConverter& c) { c.RemCal3D(); });
}

int OutputLut1D1File(const char* path)
{
    return SetLut<ColorLut1D3>(
        path, "Calibration 1D LUT", [](COutputConverter& c, const ColorLut1D3& l) { return c.AddCal1D(l); },
        [](COutputConverter& c) { c.RemCal1D(); });
}

int OutputFCFile(const char* path)
{
    return SetLut<FalseColor>(
        path, "False colour", [](COutputConverter& c, const FalseColor& l) { return c.AddFalseColor(l); },
        [](COutputConverter& c) { c.RemFalseColor(); });
}
