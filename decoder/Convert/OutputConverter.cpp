/*
 * Makes the converter, fills its LUT engine from the profile's files and passes each later LUT
 * call on to that engine. The constructor creates the engine before it reads a file, and returns
 * early without one, so no table is loaded with nowhere to go. Each forwarder tests the engine
 * pointer first. The pointer is set only during construction and deleted in the destructor, so the
 * forwarders read it without a lock.
 */
#include "Convert/OutputConverter.h"

#include <new>

#include "Common/Log.h"
#include "Common/Profile.h"

namespace {

const char kTag[] = "OUTC";

}  // namespace

bool COutputConverter::AddFalseColor(const FalseColor& table) { return AddFalseColor(table.records, table.count); }

// Null means the object itself could not be allocated. A converter without an engine is still
// returned, so a non-null result does not promise working LUTs.
COutputConverter* COutputConverter::Create() { return new (std::nothrow) CRealConverter; }

CRealConverter::CRealConverter()
{
    LogPrint(3, LogTimer(), kTag, "Create OutputConverter");
    LogPrint(3, LogTimer(), kTag, "Try to create ConvertLut");
    lut_ = ConvertLutCreate();
    if (!lut_)
        return;
    LogPrint(3, LogTimer(), kTag, "ConvertLut created");
    char path[256];
    {
        // One cube object serves both files in turn, which works because the engine copies a LUT
        // during the Add.
        ColorLut3D lut;
        if (lut.LoadFromFile(DefSection->GetStr("LUT_3d1_file", path, ""), false))
            lut_->AddArt3D(lut);
        if (lut.LoadFromFile(DefSection->GetStr("LUT_3d2_file", path, ""), false))
            lut_->AddCal3D(lut);
    }
    {
        ColorLut1D3 curves;  // the only one whose load errors are logged
        if (curves.LoadFromFile(DefSection->GetStr("LUT_1d1_file", path, ""), true))
            lut_->AddCal1D(curves);
    }
    FalseColor table;
    if (table.LoadFromFile(DefSection->GetStr("LUT_fc_file", path, ""), false))
        lut_->AddFalseColor(table.records, table.count);
}

CRealConverter::~CRealConverter()
{
    LogPrint(3, LogTimer(), kTag, "Destroy OutputConverter");
    if (lut_) {
        LogPrint(3, LogTimer(), kTag, "Destroy ConvertLut");
        delete lut_;
    }
    scratch_.Free();  // frames free their planes only when told
}

bool CRealConverter::AddArt3D(const ColorLut3D& lut) { return lut_ && lut_->AddArt3D(lut); }
bool CRealConverter::HasArt3D() { return lut_ && lut_->HasArt3D(); }
bool CRealConverter::AddCal3D(const ColorLut3D& lut) { return lut_ && lut_->AddCal3D(lut); }
bool CRealConverter::HasCal3D() { return lut_ && lut_->HasCal3D(); }
bool CRealConverter::AddFalseColor(const FalseColorRec* records, int count)
{
    return lut_ && lut_->AddFalseColor(records, count);
}
bool CRealConverter::HasFalseColor() { return lut_ && lut_->HasFalseColor(); }
bool CRealConverter::AddCal1D(const unsigned short* curve, int count) { return lut_ && lut_->AddCal1D(curve, count); }
bool CRealConverter::AddCal1D(const ColorLut1D& curve) { return lut_ && lut_->AddCal1D(curve); }
bool CRealConverter::AddCal1D(const ColorLut1D3& curves) { return lut_ && lut_->AddCal1D(curves); }
bool CRealConverter::HasCal1D() { return lut_ && lut_->HasCal1D(); }

void CRealConverter::RemArt3D()
{
    if (lut_)
        lut_->RemArt3D();
}

void CRealConverter::RemCal3D()
{
    if (lut_)
        lut_->RemCal3D();
}

// Removal is an Add of a null table with count zero, and its result is dropped.
void CRealConverter::RemFalseColor() { AddFalseColor(nullptr, 0); }
void CRealConverter::RemCal1D() { AddCal1D(static_cast<const unsigned short*>(nullptr), 0); }
