#pragma once

#include <dlfcn.h>

// For libraries the program loads only when it first needs them (dlopen), so that they
// cost nothing at start: binds one function; false when the library has no such symbol
// (the symbol is looked up in the library and in what it depends on).
template <typename Function>
bool Bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}
