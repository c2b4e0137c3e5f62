#pragma once

#include <QtPlugin>

#include <mosquitto.h>
#include <mqtt_protocol.h>

namespace kelo::im {

// libmosquitto is not linked into the client: it pulls in the TLS stack, which would be loaded at every start
// although the IM connection opens only at sign-in. The functions the client calls are reached through this
// table instead, filled by the "kelo_mqtt" plugin (mqtt/MosquittoPlugin.cpp, the one module of the client
// that links libmosquitto) the first time any of them is needed. Call them as libmosquitto's own:
//
//   const MosquittoApi &mosq = mosquittoLib();
//   mosquitto *client = mosq.mosquitto_new(id, false, this);
//
// One line per function in KELO_MOSQUITTO_FUNCTIONS; each member has its function's name and exact type.
#define KELO_MOSQUITTO_FUNCTIONS(X)                                                                          \
    X(mosquitto_connect_bind_v5)                                                                             \
    X(mosquitto_connect_v5_callback_set)                                                                     \
    X(mosquitto_destroy)                                                                                     \
    X(mosquitto_disconnect)                                                                                  \
    X(mosquitto_disconnect_v5_callback_set)                                                                  \
    X(mosquitto_int_option)                                                                                  \
    X(mosquitto_loop_misc)                                                                                   \
    X(mosquitto_loop_read)                                                                                   \
    X(mosquitto_loop_write)                                                                                  \
    X(mosquitto_message_v5_callback_set)                                                                     \
    X(mosquitto_new)                                                                                         \
    X(mosquitto_property_add_int32)                                                                          \
    X(mosquitto_property_free_all)                                                                           \
    X(mosquitto_publish_v5)                                                                                  \
    X(mosquitto_publish_v5_callback_set)                                                                     \
    X(mosquitto_reconnect_async)                                                                             \
    X(mosquitto_socket)                                                                                      \
    X(mosquitto_socks5_set)                                                                                  \
    X(mosquitto_strerror)                                                                                    \
    X(mosquitto_subscribe_multiple)                                                                          \
    X(mosquitto_subscribe_v5_callback_set)                                                                   \
    X(mosquitto_unsubscribe_multiple)                                                                        \
    X(mosquitto_unsubscribe_v5_callback_set)                                                                 \
    X(mosquitto_username_pw_set)                                                                             \
    X(mosquitto_want_write)

struct MosquittoApi
{
#define KELO_MOSQUITTO_MEMBER(name) decltype(&::name) name = nullptr;
    KELO_MOSQUITTO_FUNCTIONS(KELO_MOSQUITTO_MEMBER)
#undef KELO_MOSQUITTO_MEMBER
};

// libmosquitto's functions, loading the plugin on the first call (any thread; libmosquitto's initialisation
// is done by then). When the plugin cannot be loaded (the reason is logged) every function fails as
// libmosquitto does when it cannot start: no client is made, codes are errors, and nothing is sent.
const MosquittoApi &mosquittoLib();

// The plugin's root object implements this.
class MosquittoPlugin
{
public:
    virtual ~MosquittoPlugin() = default;
    // libmosquitto's functions, its initialisation done.
    virtual const MosquittoApi &api() const = 0;
};

} // namespace kelo::im

#define KeloMosquittoPlugin_iid "cn.qinghe.kelo.MosquittoPlugin/1"
Q_DECLARE_INTERFACE(kelo::im::MosquittoPlugin, KeloMosquittoPlugin_iid)
