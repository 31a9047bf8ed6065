/*
 * Puts a handler in front of Loudmouth's log that passes each message to the listener of the
 * thread that logged it, then prints what LM_DEBUG or GLib's rules ask for. The handler is
 * installed once, at the first ListenOnThisThread; only the listener differs between threads.
 */
#include "xmpp/LibraryLog.h"

#include <glib.h>

#include <cstdlib>
#include <mutex>

extern "C" void lm_debug_init(void);

namespace {

const char* const kDomain = "LM";

// GLib leaves the level bits from 8 upwards to its users, which is where these start.
struct Level {
    const char* key;
    const char* prefix;
    unsigned bit;
};

// Loudmouth's own levels and the prefixes its trace prints them with.
const Level kLevels[] = {{"verbose", "LM-VERBOSE: ", 1u << 8}, {"net", "LM-NET: ", 1u << 9},
                         {"parser", "LM-PARSER: ", 1u << 10},  {"ssl", "LM-SSL: ", 1u << 11},
                         {"sasl", "LM-SASL: ", 1u << 12},      {"io", "LM-IO: ", 1u << 13}};

// The library's warnings and errors print as any GLib program's do.
const unsigned kStandard =
    G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE;

// One per thread, so no lock is needed and connections do not hear each other's messages.
thread_local LibraryLog::Listener t_listener;
unsigned g_printed = 0;

void Handle(const gchar*, GLogLevelFlags level, const gchar* message, gpointer) {
    const unsigned bits = static_cast<unsigned>(level);
    if (t_listener && message != nullptr) {
        t_listener(bits, message);
    }
    for (const Level& l : kLevels) {
        if ((bits & l.bit) != 0 && (g_printed & l.bit) != 0) {
            g_print("%s%s", l.prefix, message);
        }
    }
    if ((bits & kStandard) != 0) {
        g_log_default_handler(kDomain, level, message, nullptr);
    }
}

void Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The library installs its own handler once; ours, installed after it, is asked first.
        lm_debug_init();
        if (const char* flags = std::getenv("LM_DEBUG")) {
            GDebugKey keys[std::size(kLevels)];
            for (std::size_t i = 0; i < std::size(kLevels); ++i) {
                keys[i] = {kLevels[i].key, kLevels[i].bit};
            }
            // Set before our handler is installed and only read after that. "net,sasl" gives 0x200
            // | 0x1000 = 0x1200; without LM_DEBUG it stays 0 and no trace prints.
            g_printed = g_parse_debug_string(flags, keys, std::size(kLevels));
        }
        // Information and debug messages are taken too, for the listener; Handle does not print
        // them.
        unsigned all = kStandard | G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG;
        for (const Level& l : kLevels) {
            all |= l.bit;
        }
        g_log_set_handler(kDomain, static_cast<GLogLevelFlags>(all), &Handle, nullptr);
    });
}

}  // namespace

void LibraryLog::ListenOnThisThread(Listener listener) {
    Install();
    t_listener = std::move(listener);
}
