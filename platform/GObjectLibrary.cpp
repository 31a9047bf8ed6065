// libgobject is opened with the secret store, which alone needs it, not at every start:
// the one function the program calls stands in for the library's own.
#include <glib-object.h>

#include "platform/LoadedLibrary.h"

void g_object_unref(gpointer object) {
    CALL_REQUIRED("libgobject-2.0.so.0", g_object_unref, object);
}
