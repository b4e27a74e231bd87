// The call protocol every matrix and range entry shares (ColorConvert.h): a size query, a build of
// the entry's own coefficient block, or a line call. Each form (portable or vector) has its block.
#pragma once
#include <cstdint>
#include <cstring>

// For the calls that are not line calls: the size query stores sizeof(Block) at out0; a build checks
// the buffer and makes the block with build(coeffs, &block). Anything else does nothing; all give
// null but a successful build, which gives out0.
template <class Block, class Coeffs, class Build>
void* BlockCall(bool lineCall, int count, void* out0, const void* coeffs, Build build)
{
    if (lineCall || !out0)
        return nullptr;
    if (!coeffs) {
        if (count == 4) {
            const int32_t size = sizeof(Block);
            memcpy(out0, &size, sizeof size);
        }
        return nullptr;
    }
    Block block;
    if (count < int(sizeof(Block)) || !build(*static_cast<const Coeffs*>(coeffs), &block))
        return nullptr;
    memcpy(out0, &block, sizeof block);
    return out0;
}

template <class Block>
Block ReadBlock(const void* coeffs)
{
    Block b;
    memcpy(&b, coeffs, sizeof b);  // the caller's buffer need not be aligned
    return b;
}
