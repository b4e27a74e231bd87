// Interface query with the caller's type; null when the object does not offer it.
#pragma once
#include "Drivers/DeckLink/DeckLinkApi.h"

template <class T>
T* BmQuery(IBmUnknown* object, BMIid iid)
{
    void* out = nullptr;
    if (!object || object->QueryInterface(iid, &out) != BM_S_OK)
        return nullptr;
    return static_cast<T*>(out);
}

template <class T>
void BmRelease(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}
