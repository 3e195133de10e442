#pragma once

// The plugin side of the host runner's C interface in C++: method channels with the standard
// method codec over the binary messenger, the answer object of one call, the plugin base class and
// the registrars that own plugins until the host destroys them.

#include "desktop_plugin_api.h"
#include "korvex/codec/encodable_value.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

using korvex::codec::EncodableValue;

struct MethodCall {
    std::string method;
    EncodableValue arguments;
};

// Answers one received call exactly once. A result dropped without an answer answers "not
// implemented", so the caller is never left waiting.
class MethodResult {
public:
    MethodResult(DesktopMessenger* messenger, const DesktopMessageResponseHandle* handle);
    ~MethodResult();
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    void success(const EncodableValue& result = {});
    void error(const std::string& code, const std::optional<std::string>& message = std::nullopt,
               const EncodableValue& details = {});
    // The empty answer: no handler implements the method.
    void notImplemented();

private:
    void send(const korvex::codec::Bytes& bytes);

    DesktopMessenger* m_messenger;
    const DesktopMessageResponseHandle* m_handle;
    bool m_answered = false;
};

// A named channel of method calls on a messenger. The handler stays installed on the messenger when
// the channel object is destroyed; installing another handler for the same channel replaces it.
class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

    MethodChannel(DesktopMessenger* messenger, std::string name);

    // A message that is not a method call is answered with the empty reply, as the toolkit's
    // method channels answer it.
    void setMethodCallHandler(Handler handler) const;

private:
    DesktopMessenger* m_messenger;
    std::string m_name;
};

// Base of every plugin; a registrar owns its plugins.
class Plugin {
public:
    virtual ~Plugin() = default;
};

// Wraps the host's registrar handle and owns the plugins registered on it.
class PluginRegistrarWindows {
public:
    explicit PluginRegistrarWindows(DesktopPluginRegistrar* handle);
    PluginRegistrarWindows(const PluginRegistrarWindows&) = delete;
    PluginRegistrarWindows& operator=(const PluginRegistrarWindows&) = delete;

    DesktopMessenger* messenger() const;
    void addPlugin(std::unique_ptr<Plugin> plugin);

private:
    DesktopPluginRegistrar* m_handle;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

// The process-wide map from the host's registrar handles to their wrappers.
class PluginRegistrarManager {
public:
    static PluginRegistrarManager& instance();

    // The wrapper of `handle`, created on the first request; creating it asks the host to report
    // the registrar's destruction, which destroys the wrapper and its plugins.
    PluginRegistrarWindows* registrarFor(DesktopPluginRegistrar* handle);
    std::size_t registrarCount() const { return m_registrars.size(); }

private:
    PluginRegistrarManager() = default;
    static void onRegistrarDestroyed(DesktopPluginRegistrar* handle);

    std::map<DesktopPluginRegistrar*, std::unique_ptr<PluginRegistrarWindows>> m_registrars;
};

} // namespace desktop
