// libmosquitto, loaded when a station starts rather than with the program: the console and
// the other commands then start without it and the TLS libraries it brings in.
#pragma once

#include <mosquitto.h>

#include <string>
#include <variant>

#include "platform/SharedLibrary.h"

namespace korvan::station {

// The library's functions the station calls, under their own names.
#define KORVAN_MOSQUITTO_FUNCTIONS(X)                                                                       \
    X(mosquitto_lib_init)                                                                                    \
    X(mosquitto_new) X(mosquitto_destroy) X(mosquitto_strerror) X(mosquitto_reason_string)                   \
    X(mosquitto_connack_string)                                                                              \
    X(mosquitto_int_option) X(mosquitto_threaded_set) X(mosquitto_will_set_v5) X(mosquitto_username_pw_set)  \
    X(mosquitto_tls_set) X(mosquitto_tls_opts_set) X(mosquitto_user_data_set)                                \
    X(mosquitto_connect_v5_callback_set) X(mosquitto_message_v5_callback_set)                                \
    X(mosquitto_publish_v5_callback_set) X(mosquitto_subscribe_v5_callback_set) X(mosquitto_log_callback_set) \
    X(mosquitto_connect_bind_v5) X(mosquitto_reconnect) X(mosquitto_disconnect) X(mosquitto_loop)            \
    X(mosquitto_loop_write)                                                                                  \
    X(mosquitto_publish_v5) X(mosquitto_subscribe_v5) X(mosquitto_property_read_string_pair)                \
    X(mosquitto_property_read_string) X(mosquitto_property_read_binary) X(mosquitto_property_add_binary)    \
    X(mosquitto_property_add_int32) X(mosquitto_property_free_all)

struct MosquittoLibrary {
    KORVAN_MOSQUITTO_FUNCTIONS(KORVAN_LIBRARY_MEMBER)
};

// The library, loaded and initialised the first time; or why it cannot be.
std::variant<const MosquittoLibrary*, std::string> loadMosquitto();

}  // namespace korvan::station
