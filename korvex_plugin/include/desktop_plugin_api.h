#ifndef DESKTOP_PLUGIN_API_H_
#define DESKTOP_PLUGIN_API_H_

/*
 * The C interface that the Windows host runner gives a plugin library: the plugin registrar (with
 * its binary messenger and its destruction notice) and the binary messenger (to receive messages
 * on a named channel and to answer them). The host owns every object behind these handles; a
 * plugin only calls through the function tables and keeps the handles it was given.
 *
 * Threads: the host calls plugins, and plugins call the host, on the host's platform thread only.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DesktopMessenger DesktopMessenger;
typedef struct DesktopPluginRegistrar DesktopPluginRegistrar;
/* Identifies one received message until it is answered; opaque to the plugin. */
typedef struct DesktopMessageResponseHandle DesktopMessageResponseHandle;

/*
 * Called for each message that arrives on a channel. `message` stays valid for the call only.
 * The handler answers exactly once through `send_response` with `response_handle`, during the call
 * or later; an answer of zero bytes means that no handler implements the message.
 */
typedef void (*DesktopMessageCallback)(DesktopMessenger* messenger, const char* channel,
                                       const uint8_t* message, size_t message_size,
                                       const DesktopMessageResponseHandle* response_handle, void* user_data);

struct DesktopMessenger {
    /* sizeof(DesktopMessenger) as the host was built. */
    size_t struct_size;
    /* Installs `callback` with `user_data` for `channel` (NUL-terminated UTF-8), replacing any
     * earlier one; a NULL callback removes the channel's handler. */
    void (*set_message_handler)(DesktopMessenger* messenger, const char* channel,
                                DesktopMessageCallback callback, void* user_data);
    /* Answers a received message with `size` bytes (copied by the host). */
    void (*send_response)(DesktopMessenger* messenger, const DesktopMessageResponseHandle* response_handle,
                          const uint8_t* data, size_t size);
};

/* Called once when the host destroys the registrar; the registrar is still valid during the call. */
typedef void (*DesktopRegistrarDestroyedCallback)(DesktopPluginRegistrar* registrar);

struct DesktopPluginRegistrar {
    /* sizeof(DesktopPluginRegistrar) as the host was built. */
    size_t struct_size;
    /* The messenger of this registrar's engine; it outlives the registrar. */
    DesktopMessenger* (*get_messenger)(DesktopPluginRegistrar* registrar);
    /* Asks to be told when the registrar is destroyed (one callback per registrar; a later call
     * replaces the earlier one). */
    void (*set_destruction_handler)(DesktopPluginRegistrar* registrar,
                                    DesktopRegistrarDestroyedCallback callback);
};

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* DESKTOP_PLUGIN_API_H_ */
