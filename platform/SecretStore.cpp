#include "platform/SecretStore.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <utility>

#include "platform/NestedWait.h"
#include "platform/OptionalLibrary.h"
#include "platform/SessionBus.h"

namespace {

const char* const kApplication = "Kennelco Pawpalio";
const char* const kServiceName = "org.freedesktop.secrets";
// Limit in milliseconds for each bus call. These block the thread, and Runs can make two, so up to
// four seconds besides connecting.
const int kBusCallMs = 2000;

// libsecret brings GIO and what GIO needs (six libraries, about 4 ms and 1 MiB at every
// start), so it is loaded when the program first asks the store, after the first window.
// GIO's and GObject's functions are reached through it.
struct SecretApi : OptionalLibrary {
    SecretApi() : OptionalLibrary("libsecret-1.so.0") {}

    OPTIONAL_FUNCTION(secret_password_lookup)
    OPTIONAL_FUNCTION(secret_password_lookup_finish)
    OPTIONAL_FUNCTION(secret_password_store)
    OPTIONAL_FUNCTION(secret_password_store_finish)
    OPTIONAL_FUNCTION(secret_password_clear)
    OPTIONAL_FUNCTION(secret_password_clear_finish)
    OPTIONAL_FUNCTION(secret_password_free)
    OPTIONAL_FUNCTION(g_cancellable_new)
    OPTIONAL_FUNCTION(g_cancellable_cancel)
    OPTIONAL_FUNCTION(g_bus_get_sync)
    OPTIONAL_FUNCTION(g_dbus_connection_call_sync)
    OPTIONAL_FUNCTION(g_object_unref)
};

// The library's functions, or none when it cannot be loaded (then no store runs for the
// program). Loaded once, kept to the end. Without a session bus there is no store, and the
// library is not asked: it would start a bus.
const SecretApi* Api() {
    if (!SessionBus::Known()) {
        return nullptr;
    }
    static const SecretApi api;
    return api.Usable() ? &api : nullptr;
}

// Both attributes are strings, and the null name ends the list. Calls that give only the
// application match an entry of whatever account.
const SecretSchema* Schema() {
    static const SecretSchema schema = {"com.kennelco.Pawpalio.Password",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// One call's answer. The call may outlive the wait for it: then the callback, which always
// comes (cancelled at the latest), frees what the waiter left behind. A call nobody waits
// for hands its answer to `then`, and the record goes with it.
struct Pending {
    explicit Pending(const SecretApi& secret) : api(secret), cancellable(api.g_cancellable_new()) {}
    ~Pending() {
        api.secret_password_free(password);
        g_clear_error(&error);
        api.g_object_unref(cancellable);
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

    const SecretApi& api;
    GCancellable* cancellable;
    bool done = false;
    bool abandoned = false;
    std::function<void(Pending&)> then;
    gchar* password = nullptr;
    gboolean ok = FALSE;
    GError* error = nullptr;
};

using Finish = void (*)(Pending&, GAsyncResult*);

template <Finish finish>
void Finished(GObject*, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    finish(*pending, result);
    pending->done = true;
    if (pending->then) {
        // Nothing may be thrown through the library's callback.
        try {
            pending->then(*pending);
        } catch (...) {
        }
        delete pending;
    } else if (pending->abandoned) {
        delete pending;
    }
}

void FinishLookup(Pending& p, GAsyncResult* result) {
    p.password = p.api.secret_password_lookup_finish(result, &p.error);
}

void FinishStore(Pending& p, GAsyncResult* result) {
    p.ok = p.api.secret_password_store_finish(result, &p.error);
}

void FinishClear(Pending& p, GAsyncResult* result) {
    p.ok = p.api.secret_password_clear_finish(result, &p.error);
}

// Waits for the answer of the call made with `pending`; false when the wait ended first
// (the call is cancelled, and its callback frees the record).
bool Await(Pending* pending) {
    WaitWhile([pending] { return !pending->done; }, SecretStore::kSecretWaitMs);
    if (pending->done) {
        return true;
    }
    pending->abandoned = true;
    pending->api.g_cancellable_cancel(pending->cancellable);
    return false;
}

// Forgets the program's password; `then` hears whether the store did (nothing to forget
// is no failure).
void ClearThen(const SecretApi& api, std::function<void(bool cleared)> then) {
    auto* pending = new Pending(api);
    pending->then = [then = std::move(then)](Pending& p) { then(p.error == nullptr); };
    api.secret_password_clear(Schema(), pending->cancellable, &Finished<FinishClear>, pending,
                              "application", kApplication, nullptr);
}

bool BusAnswers(const SecretApi& api, GDBusConnection* bus, const char* method, const char* reply,
                GVariant* args, GVariant** result) {
    GError* error = nullptr;
    *result = api.g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
        G_VARIANT_TYPE(reply), G_DBUS_CALL_FLAGS_NONE, kBusCallMs, nullptr, &error);
    g_clear_error(&error);
    return *result != nullptr;
}

}  // namespace

bool SecretStore::Runs() {
    const SecretApi* api = Api();
    if (api == nullptr) {
        return false;
    }
    GError* error = nullptr;
    GDBusConnection* bus = api->g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    if (bus == nullptr) {
        return false;
    }
    bool runs = false;
    GVariant* result = nullptr;
    if (BusAnswers(*api, bus, "NameHasOwner", "(b)", g_variant_new("(s)", kServiceName), &result)) {
        gboolean owned = FALSE;
        g_variant_get(result, "(b)", &owned);
        runs = owned != FALSE;
        g_variant_unref(result);
    }
    if (!runs && BusAnswers(*api, bus, "ListActivatableNames", "(as)", nullptr, &result)) {
        GVariantIter* names = nullptr;
        g_variant_get(result, "(as)", &names);
        const gchar* name = nullptr;
        while (!runs && g_variant_iter_next(names, "&s", &name)) {
            runs = g_strcmp0(name, kServiceName) == 0;
        }
        g_variant_iter_free(names);
        g_variant_unref(result);
    }
    api->g_object_unref(bus);
    return runs;
}

SecretStore::Result SecretStore::Lookup(std::string& password) {
    const SecretApi* api = Api();
    if (api == nullptr) {
        return Result::NoStore;
    }
    auto* pending = new Pending(*api);
    api->secret_password_lookup(Schema(), pending->cancellable, &Finished<FinishLookup>, pending,
                                "application", kApplication, nullptr);
    if (!Await(pending)) {
        return Result::NoStore;
    }
    const Result result = pending->error != nullptr      ? Result::NoStore
                          : pending->password == nullptr ? Result::NotFound
                                                         : Result::Done;
    if (result == Result::Done) {
        password = pending->password;
    }
    delete pending;
    return result;
}

void SecretStore::StoreInBackground(const std::string& account, const std::string& password,
                                    std::function<void(Result)> done) {
    const SecretApi* api = Api();
    if (api == nullptr) {
        done(Result::NoStore);
        return;
    }
    // One password only: the one of another account goes first.
    ClearThen(*api, [api, account, secret = std::string(password),
                     done = std::move(done)](bool cleared) mutable {
        if (!cleared) {
            done(Result::NoStore);
            return;
        }
        auto* pending = new Pending(*api);
        pending->then = [done = std::move(done)](Pending& p) {
            done(p.ok ? Result::Done : Result::NoStore);
        };
        const std::string label = std::string(kApplication) + " password for " + account;
        // The store takes its own copy of the secret at once.
        api->secret_password_store(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   secret.c_str(), pending->cancellable, &Finished<FinishStore>,
                                   pending, "application", kApplication, "account", account.c_str(),
                                   nullptr);
        std::fill(secret.begin(), secret.end(), '\0');
    });
}

void SecretStore::ClearInBackground() {
    if (const SecretApi* api = Api()) {
        ClearThen(*api, [](bool) {});
    }
}
