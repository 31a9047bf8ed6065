/*
 * Opens a library that may be missing and remembers whether each symbol asked for was found.
 */
#include "platform/OptionalLibrary.h"

#include <dlfcn.h>

OptionalLibrary::OptionalLibrary(const char* soname)
    : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)), usable_(handle_ != nullptr) {}

void* OptionalLibrary::Symbol(const char* name) {
    void* function = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
    // Once false it stays false, whatever later lookups find.
    usable_ = usable_ && function != nullptr;
    return function;
}
