#include "platform/LoadedLibrary.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>

void* RequiredFunction(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    void* function = nullptr;
    if (handle == nullptr || !Bind(handle, name, function)) {
        std::fprintf(stderr, "%s: %s\nIt needs %s: install it and start again.\n",
                     program_invocation_short_name, dlerror(), library);
        // Other threads may be running: end without running destructors under them.
        std::_Exit(EXIT_FAILURE);
    }
    return function;
}
