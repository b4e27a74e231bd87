/*
 * Loads the DeckLink library once and forwards three factory calls to the entry points looked up
 * in it. Every public function goes through Library(), which does the loading on first use and
 * afterwards hands back the same static table. A library or symbol that cannot be found leaves a
 * null pointer in the table, and the factories turn that into a null result.
 */
#include "Drivers/DeckLink/DeckLinkDispatch.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "Common/Log.h"

namespace {
constexpr const char* kFrameworkPath = "/Library/Frameworks/DeckLinkAPI.framework/DeckLinkAPI";

struct CardLibrary {
    void* handle = nullptr;
    BmCreateIteratorFn iterator = nullptr;
    BmCreateApiInformationFn information = nullptr;
    BmCreateDiscoveryFn discovery = nullptr;
};

const CardLibrary& Library()
{
    static CardLibrary lib;
    static std::once_flag once;
    // Threads racing for the first call wait here until one load is done. A failed load also
    // counts as done, so it is not tried again.
    std::call_once(once, [] {
        const char* env = std::getenv("ORVEL_DECKLINK_LIBRARY");
        // A variable that is set but empty counts as unset.
        const char* path = env && *env ? env : kFrameworkPath;
        lib.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!lib.handle) {
            LogPrint(3, LogTimer(), "BMOU", "DeckLink library %s not loaded", path);
            return;
        }
        lib.iterator = reinterpret_cast<BmCreateIteratorFn>(dlsym(lib.handle, BM_ENTRY_ITERATOR));
        lib.information = reinterpret_cast<BmCreateApiInformationFn>(dlsym(lib.handle, BM_ENTRY_API_INFORMATION));
        lib.discovery = reinterpret_cast<BmCreateDiscoveryFn>(dlsym(lib.handle, BM_ENTRY_DISCOVERY));
        LogPrint(3, LogTimer(), "BMOU", "DeckLink library %s loaded", path);
    });
    return lib;
}
}  // namespace

IDeckLinkIterator* CreateDeckLinkIteratorInstance()
{
    const CardLibrary& lib = Library();
    return lib.iterator ? lib.iterator() : nullptr;
}

IDeckLinkAPIInformation* CreateDeckLinkAPIInformationInstance()
{
    const CardLibrary& lib = Library();
    return lib.information ? lib.information() : nullptr;
}

IDeckLinkDiscovery* CreateDeckLinkDiscoveryInstance()
{
    const CardLibrary& lib = Library();
    return lib.discovery ? lib.discovery() : nullptr;
}

void* BmCardLibrary() { return Library().handle; }
