/*
 * Default removal calls, which pass null and count 0 to the matching add call, and the factory,
 * which hands out a MetalLut only after its Init succeeds.
 */
#include "Convert/ConvertLut.h"

#include <new>

#include "Convert/MetalLut.h"

bool ConvertLut::AddFalseColor(const FalseColor& table) { return AddFalseColor(table.records, table.count); }

void ConvertLut::RemFalseColor() { AddFalseColor(nullptr, 0); }

void ConvertLut::RemCal1D() { AddCal1D(static_cast<const unsigned short*>(nullptr), 0); }

bool ConvertLut::InplacePrepare(const VideoFmt&, const VideoFmt&) { return false; }

ConvertLut* ConvertLutCreate()
{
    MetalLut* lut = new (std::nothrow) MetalLut;
    if (lut && !lut->Init()) {
        delete lut;
        return nullptr;
    }
    return lut;
}
