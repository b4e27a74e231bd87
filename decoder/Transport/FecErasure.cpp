#include "Transport/FecErasure.h"

#include "Services/CpuCapability.h"
#include "Transport/FecKernels.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <utility>

#include "Common/LeBytes.h"
#include "Common/Log.h"
#include "Common/LogLimiter.h"

namespace {

struct GfTables {
    uint8_t exp[256];  // exp[255] = 0 (the "logarithm" of 0)
    uint8_t log[256];  // log[0] = 255
    uint8_t inv[256];
    uint8_t mul[256][256];
    alignas(16) uint8_t nibbles[256][32];  // products with 0..15, then with 0x00..0xF0

    GfTables()
    {
        unsigned x = 1;
        for (unsigned i = 0; i < 255; i++) {
            exp[i] = uint8_t(x);
            log[x] = uint8_t(i);
            x <<= 1;
            if (x & 0x100)
                x ^= 0x11D;
        }
        exp[255] = 0;
        log[0] = 255;
        inv[0] = 0;
        for (unsigned a = 1; a < 256; a++)
            inv[a] = exp[(255 - log[a]) % 255];
        for (unsigned a = 0; a < 256; a++)
            for (unsigned b = 0; b < 256; b++)
                mul[a][b] = (a && b) ? exp[(log[a] + log[b]) % 255] : 0;
        for (unsigned a = 0; a < 256; a++) {
            for (unsigned i = 0; i < 16; i++) {
                nibbles[a][i] = mul[a][i];
                nibbles[a][16 + i] = mul[a][i << 4];
            }
        }
    }
};

const GfTables Gf;

// Decoder errors come from what the network sent: printed, but at most once a second.
CLogLimiter ErrorLimit;

void PrintError(const char* fmt, ...) ORVEL_PRINTF(1, 2);
void PrintError(const char* fmt, ...)
{
    if (!ErrorLimit.Allow(nullptr))
        return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
}

// Puts every data symbol i < k at place i. False on a bad index or too many swaps.
bool SortSymbols(uint8_t** inputs, int* indices, int k)
{
    for (int i = 0; i < k; i++) {
        if (indices[i] < 0 || indices[i] > kFecMaxIndex) {
            PrintError("Sort_FEC_Erasure ERROR: %d index overlow max=%d", indices[i], kFecMaxIndex);
            return false;
        }
    }
    int swaps = 0;
    for (int place = 0; place < k; place++) {
        while (indices[place] < k && indices[place] != place) {
            int to = indices[place];
            if (++swaps > 65535) {
                PrintError("Sort_FEC_Erasure ERROR: %d index overlow max=%d", indices[place], kFecMaxIndex);
                return false;
            }
            std::swap(indices[place], indices[to]);
            std::swap(inputs[place], inputs[to]);
        }
    }
    return true;
}

// Gauss-Jordan inversion of the m x m matrix a (row stride kFecSymbols) into inv; rows are swapped
// to find a pivot, so a matrix fails only when it is singular.
bool InvertMatrix(uint8_t (*a)[kFecSymbols], uint8_t (*inv)[kFecSymbols], int m)
{
    for (int r = 0; r < m; r++)
        for (int c = 0; c < m; c++)
            inv[r][c] = r == c;
    for (int col = 0; col < m; col++) {
        int pivot = col;
        while (pivot < m && a[pivot][col] == 0)
            pivot++;
        if (pivot == m) {
            PrintError("InvertMatrix_FEC_Erasure ERROR: diagonal element %d = 0", col);
            return false;
        }
        if (pivot != col) {
            for (int c = 0; c < m; c++) {
                std::swap(a[pivot][c], a[col][c]);
                std::swap(inv[pivot][c], inv[col][c]);
            }
        }
        uint8_t scale = Gf.inv[a[col][col]];
        for (int c = 0; c < m; c++) {
            a[col][c] = Gf.mul[scale][a[col][c]];
            inv[col][c] = Gf.mul[scale][inv[col][c]];
        }
        for (int r = 0; r < m; r++) {
            uint8_t f = a[r][col];
            if (r == col || f == 0)
                continue;
            for (int c = 0; c < m; c++) {
                a[r][c] ^= Gf.mul[f][a[col][c]];
                inv[r][c] ^= Gf.mul[f][inv[col][c]];
            }
        }
    }
    return true;
}

// The collection: input and output slots, their pointer tables and the symbol indices. The slots
// lie 4096 + 64 bytes apart: at exactly 4096 the same bytes of every slot would compete for the
// same few cache sets.
constexpr int kSlotStride = kFecSlot + 64;
alignas(64) uint8_t FEC_DATA0[kFecSymbols][kSlotStride];
alignas(64) uint8_t FEC_DATA1[kFecSymbols][kSlotStride];
uint8_t* FEC_ptr[kFecSymbols];
uint8_t* FEC_dst[kFecSymbols];
int FEC_idx[kFecSymbols];
int FEC_fill[kFecSymbols];  // bytes written into each input slot; the rest is zeroed to the symbol size
int FEC_Count = 0;
int FEC_MaxSize = 0;

// Work space of the decoder (used under the receive lock only).
uint8_t MatrixA[kFecSymbols][kFecSymbols];
uint8_t MatrixInv[kFecSymbols][kFecSymbols];
int Missing[kFecSymbols];

}  // namespace

uint8_t FEC_GfExp(unsigned e) { return Gf.exp[e % 255]; }

uint8_t FEC_GfMul(uint8_t a, uint8_t b) { return Gf.mul[a][b]; }

const uint8_t* FEC_GfNibbles(uint8_t coef) { return Gf.nibbles[coef]; }

GfMulAddFn FEC_GfMulAdd = FEC_GfMulAdd_C;

void FEC_OptimizedPointers()
{
    if (CpuCapabilityDecode(CpuIdRead(), false).ssse3)
        FEC_GfMulAdd = FEC_GfMulAdd_SSSE3;
}

void FEC_GfMulAdd_C(uint8_t* dst, const uint8_t* src, uint8_t coef, size_t size)
{
    if (coef == 0)
        return;
    if (coef == 1) {
        for (size_t i = 0; i < size; i++)
            dst[i] ^= src[i];
        return;
    }
    const uint8_t* row = Gf.mul[coef];
    for (size_t i = 0; i < size; i++)
        dst[i] ^= row[src[i]];
}

int Decoder_FEC_Erasure(uint8_t** inputs, uint8_t** outputs, int* indices, int k, int size)
{
    if (k <= 0 || k > kFecSymbols || size <= 0)
        return 0;
    if (size > kFecSlot)
        size = kFecSlot;
    if (!SortSymbols(inputs, indices, k))
        return 0;
    // after sorting, a place without its own data symbol holds an FEC symbol: its data is missing
    int m = 0;
    for (int place = 0; place < k; place++) {
        if (indices[place] == place)
            continue;
        if (indices[place] < k) {
            PrintError("BuildDecoderMatrix_FEC_Erasure ERROR: %d should not be at %d", indices[place], place);
            return 0;
        }
        Missing[m++] = place;
    }
    for (int i = 0; i < k; i++)
        if (indices[i] == i)
            outputs[i] = inputs[i];
    if (m == 0)
        return 0;
    // FEC symbol j = k + r at place Missing[a] weighs data symbol c with alpha^(r*c)
    for (int a = 0; a < m; a++) {
        unsigned r = unsigned(indices[Missing[a]] - k);
        for (int b = 0; b < m; b++)
            MatrixA[a][b] = Gf.exp[(r * unsigned(Missing[b])) % 255];
    }
    if (!InvertMatrix(MatrixA, MatrixInv, m))
        return 0;
    // take the known data out of each FEC symbol, in place; one data symbol at a time, so that it
    // is read once while the few FEC symbols stay in the cache
    for (int c = 0; c < k; c++) {
        if (indices[c] != c)
            continue;
        for (int a = 0; a < m; a++) {
            unsigned r = unsigned(indices[Missing[a]] - k);
            FEC_GfMulAdd(inputs[Missing[a]], inputs[c], Gf.exp[(r * unsigned(c)) % 255], size_t(size));
        }
    }
    for (int b = 0; b < m; b++) {
        uint8_t* out = outputs[Missing[b]];
        memset(out, 0, kFecSlot);
        for (int a = 0; a < m; a++)
            FEC_GfMulAdd(out, inputs[Missing[a]], MatrixInv[b][a], size_t(size));
    }
    return m;
}

void FEC_XOR_Restore(uint8_t* buffer, const uint8_t* data, size_t length)
{
    for (size_t i = 0; i < length; i++)
        buffer[5 + i] ^= data[i];
}

void FEC_ERS_Clear()
{
    FEC_Count = 0;
    FEC_MaxSize = 0;
    std::fill(std::begin(FEC_dst), std::end(FEC_dst), nullptr);
}

int FEC_ERS_Count() { return FEC_Count; }

void FEC_ERS_PushData(const uint8_t* packet, int length, int index)
{
    if (FEC_Count >= kFecSymbols || length < 0)
        return;
    uint8_t* slot = FEC_DATA0[FEC_Count];
    int keep = length < kFecSlot - 2 ? length : kFecSlot - 2;
    WrLe16(slot, uint16_t(length));
    memcpy(slot + 2, packet, size_t(keep));
    FEC_ptr[FEC_Count] = slot;
    FEC_idx[FEC_Count] = index;
    FEC_fill[FEC_Count] = 2 + keep;
    FEC_Count++;
}

bool FEC_ERS_PushFEC(const uint8_t* fecPayload, int length)
{
    if (FEC_Count >= kFecSymbols || length < 6)
        return false;
    int k = fecPayload[2];
    int r = fecPayload[3];
    int size = RdLe16(fecPayload + 4);
    FEC_MaxSize = size < kFecSlot ? size : kFecSlot;
    uint8_t* slot = FEC_DATA0[FEC_Count];
    int keep = length - 6 < kFecSlot ? length - 6 : kFecSlot;
    memcpy(slot, fecPayload + 6, size_t(keep));
    FEC_ptr[FEC_Count] = slot;
    FEC_idx[FEC_Count] = k + r;
    FEC_fill[FEC_Count] = keep;
    FEC_Count++;
    return FEC_Count >= k;
}

int FEC_ERS_DoRestore(int k)
{
    if (k <= 0 || FEC_Count < k)
        return 0;
    for (int i = 0; i < k; i++) {
        if (FEC_fill[i] < FEC_MaxSize)
            memset(FEC_ptr[i] + FEC_fill[i], 0, size_t(FEC_MaxSize - FEC_fill[i]));
        FEC_dst[i] = FEC_DATA1[i];
    }
    return Decoder_FEC_Erasure(FEC_ptr, FEC_dst, FEC_idx, k, FEC_MaxSize);
}

int FEC_ERS_GetRestored(uint8_t* buffer, int i)
{
    if (i < 0 || i >= FEC_Count || !FEC_dst[i])
        return 0;
    const uint8_t* slot = FEC_dst[i];
    int length = RdLe16(slot);
    if (length == 0 || length > kFecSlot - 2) {
        LOG_LIMITED(4, "FEC ", "FEC_E_RestoreGet error, len=%d", length);
        return 0;
    }
    memcpy(buffer, slot + 2, size_t(length));
    return length;
}
