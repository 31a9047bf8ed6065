// Loudmouth and the TLS stack under it (nine libraries) are opened when the program first
// talks to a server, not at every start: each function the program calls stands in for
// the library's own.
#include <loudmouth/loudmouth.h>

#include "platform/LoadedLibrary.h"

extern "C" void lm_debug_init(void);

namespace {

// The runtime name with its ABI number, so the unversioned link of a development package is not
// needed.
const char* const kLibrary = "libloudmouth-1.so.0";

}  // namespace

// Forms the whole body of each function below, so it must also return the library's result: those
// that are not void have no return statement of their own. Arguments are passed on in the order of
// the signature, and a mix-up between two of the same type would still compile.
#define LOUDMOUTH(name, ...) CALL_REQUIRED(kLibrary, name, __VA_ARGS__)

void lm_debug_init(void) {
    LOUDMOUTH(lm_debug_init);
}

// The connection's callbacks run on whichever thread runs this context, which is how a network
// thread keeps them to itself. A null context means GLib's default one.
LmConnection* lm_connection_new_with_context(const gchar* server, GMainContext* context) {
    LOUDMOUTH(lm_connection_new_with_context, server, context);
}
void lm_connection_unref(LmConnection* connection) {
    LOUDMOUTH(lm_connection_unref, connection);
}
// TRUE only means that opening has begun. Whether it succeeded is told later to function, so
// user_data must live until then; notify is there to release it.
gboolean lm_connection_open(LmConnection* connection, LmResultFunction function, gpointer user_data,
                            GDestroyNotify notify, GError** error) {
    LOUDMOUTH(lm_connection_open, connection, function, user_data, notify, error);
}
// Answers in two steps as well: the return value covers sending the request, and function hears
// whether the server accepted the login.
gboolean lm_connection_authenticate(LmConnection* connection, const gchar* username,
                                    const gchar* password, const gchar* resource,
                                    LmResultFunction function, gpointer user_data,
                                    GDestroyNotify notify, GError** error) {
    LOUDMOUTH(lm_connection_authenticate, connection, username, password, resource, function,
              user_data, notify, error);
}
gboolean lm_connection_close(LmConnection* connection, GError** error) {
    LOUDMOUTH(lm_connection_close, connection, error);
}
LmConnectionState lm_connection_get_state(LmConnection* connection) {
    LOUDMOUTH(lm_connection_get_state, connection);
}
// The string is newly allocated, and the caller releases it with g_free.
gchar* lm_connection_get_full_jid(LmConnection* connection) {
    LOUDMOUTH(lm_connection_get_full_jid, connection);
}
void lm_connection_set_jid(LmConnection* connection, const gchar* jid) {
    LOUDMOUTH(lm_connection_set_jid, connection, jid);
}
void lm_connection_set_port(LmConnection* connection, guint port) {
    LOUDMOUTH(lm_connection_set_port, connection, port);
}
// The connection takes a reference of its own, so the caller still has to release the one from
// lm_ssl_new.
void lm_connection_set_ssl(LmConnection* connection, LmSSL* ssl) {
    LOUDMOUTH(lm_connection_set_ssl, connection, ssl);
}
void lm_connection_set_keep_alive_rate(LmConnection* connection, guint rate) {
    LOUDMOUTH(lm_connection_set_keep_alive_rate, connection, rate);
}
void lm_connection_set_disconnect_function(LmConnection* connection, LmDisconnectFunction function,
                                           gpointer user_data, GDestroyNotify notify) {
    LOUDMOUTH(lm_connection_set_disconnect_function, connection, function, user_data, notify);
}
// Registering adds a reference to the handler; the caller's own one still needs
// lm_message_handler_unref.
void lm_connection_register_message_handler(LmConnection* connection, LmMessageHandler* handler,
                                            LmMessageType type, LmHandlerPriority priority) {
    LOUDMOUTH(lm_connection_register_message_handler, connection, handler, type, priority);
}
void lm_connection_unregister_message_handler(LmConnection* connection, LmMessageHandler* handler,
                                              LmMessageType type) {
    LOUDMOUTH(lm_connection_unregister_message_handler, connection, handler, type);
}
// Does not take over the message: the sender still calls lm_message_unref afterwards, whether
// sending worked or not.
gboolean lm_connection_send(LmConnection* connection, LmMessage* message, GError** error) {
    LOUDMOUTH(lm_connection_send, connection, message, error);
}
// The handler gets the reply that carries the same stanza id, not other traffic.
gboolean lm_connection_send_with_reply(LmConnection* connection, LmMessage* message,
                                       LmMessageHandler* handler, GError** error) {
    LOUDMOUTH(lm_connection_send_with_reply, connection, message, handler, error);
}
// The text goes out as it stands, so the caller must escape it and keep the XML stream
// well-formed.
gboolean lm_connection_send_raw(LmConnection* connection, const gchar* str, GError** error) {
    LOUDMOUTH(lm_connection_send_raw, connection, str, error);
}

LmSSL* lm_ssl_new(const gchar* expected_fingerprint, LmSSLFunction ssl_function, gpointer user_data,
                  GDestroyNotify notify) {
    LOUDMOUTH(lm_ssl_new, expected_fingerprint, ssl_function, user_data, notify);
}
void lm_ssl_unref(LmSSL* ssl) {
    LOUDMOUTH(lm_ssl_unref, ssl);
}
// With require set, a server that offers no STARTTLS makes the connection fail instead of
// continuing in plain text.
void lm_ssl_use_starttls(LmSSL* ssl, gboolean use_starttls, gboolean require) {
    LOUDMOUTH(lm_ssl_use_starttls, ssl, use_starttls, require);
}
const gchar* lm_ssl_get_fingerprint(LmSSL* ssl) {
    LOUDMOUTH(lm_ssl_get_fingerprint, ssl);
}

LmMessageHandler* lm_message_handler_new(LmHandleMessageFunction function, gpointer user_data,
                                         GDestroyNotify notify) {
    LOUDMOUTH(lm_message_handler_new, function, user_data, notify);
}
// Keeps the handler from being called again even while others still hold references to it, which
// unref alone does not do.
void lm_message_handler_invalidate(LmMessageHandler* handler) {
    LOUDMOUTH(lm_message_handler_invalidate, handler);
}
void lm_message_handler_unref(LmMessageHandler* handler) {
    LOUDMOUTH(lm_message_handler_unref, handler);
}

LmMessage* lm_message_new(const gchar* to, LmMessageType type) {
    LOUDMOUTH(lm_message_new, to, type);
}
LmMessage* lm_message_new_with_sub_type(const gchar* to, LmMessageType type,
                                        LmMessageSubType sub_type) {
    LOUDMOUTH(lm_message_new_with_sub_type, to, type, sub_type);
}
void lm_message_unref(LmMessage* message) {
    LOUDMOUTH(lm_message_unref, message);
}
// The node belongs to the message: it is not released separately and must not be used after the
// message is gone.
LmMessageNode* lm_message_get_node(LmMessage* message) {
    LOUDMOUTH(lm_message_get_node, message);
}

// A null value makes an element without text. The returned child belongs to its parent, so it can
// be filled further without being released.
LmMessageNode* lm_message_node_add_child(LmMessageNode* node, const gchar* name,
                                         const gchar* value) {
    LOUDMOUTH(lm_message_node_add_child, node, name, value);
}
// Looks at direct children only and gives null when none has the name, so a nested lookup needs a
// check at each step.
LmMessageNode* lm_message_node_get_child(LmMessageNode* node, const gchar* child_name) {
    LOUDMOUTH(lm_message_node_get_child, node, child_name);
}
// Null when the attribute is absent. The string belongs to the node, so it is copied if it must
// outlive it.
const gchar* lm_message_node_get_attribute(LmMessageNode* node, const gchar* name) {
    LOUDMOUTH(lm_message_node_get_attribute, node, name);
}
void lm_message_node_set_attribute(LmMessageNode* node, const gchar* name, const gchar* value) {
    LOUDMOUTH(lm_message_node_set_attribute, node, name, value);
}
const gchar* lm_message_node_get_value(LmMessageNode* node) {
    LOUDMOUTH(lm_message_node_get_value, node);
}
// The node keeps its own copy, so the caller's buffer may go right after the call.
void lm_message_node_set_value(LmMessageNode* node, const gchar* value) {
    LOUDMOUTH(lm_message_node_set_value, node, value);
}
// Only for a reference the caller holds itself, not for nodes merely looked up in a message.
void lm_message_node_unref(LmMessageNode* node) {
    LOUDMOUTH(lm_message_node_unref, node);
}
