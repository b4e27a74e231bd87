/*
 * Defines the null output's descriptor and registers its address during static initialization.
 */
#include "Drivers/FakeOut.h"

CFakeOut FakeOut;

namespace {
[[maybe_unused]] const int registered = OutputDriverRegister(&FakeOut);
}  // namespace
