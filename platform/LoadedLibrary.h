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

// For libraries the program cannot work without but needs only after its start: the
// program defines each function it calls under the library's own name and type, as a
// stand-in that opens the library and binds the function on its first call. A library or
// function that is missing stops the program with a message naming it.
void* RequiredFunction(const char* library, const char* name);

template <auto StandIn>
decltype(StandIn) Required(const char* library, const char* name) {
    static const auto function =
        reinterpret_cast<decltype(StandIn)>(RequiredFunction(library, name));
    return function;
}

// The whole body of a stand-in: CALL_REQUIRED(kLibrary, archive_read_new).
#define CALL_REQUIRED(library, name, ...) return Required<&name>(library, #name)(__VA_ARGS__)
