#include "plugin_support.h"

#include <exception>
#include <utility>

namespace desktop {

namespace codec = korvex::codec;

MethodResult::MethodResult(DesktopMessenger* messenger, const DesktopMessageResponseHandle* handle)
    : m_messenger(messenger), m_handle(handle) {}

MethodResult::~MethodResult() {
    if (!m_answered)
        notImplemented();
}

void MethodResult::success(const EncodableValue& result) {
    send(codec::encodeSuccessEnvelope(result));
}

void MethodResult::error(const std::string& code, const std::optional<std::string>& message,
                         const EncodableValue& details) {
    send(codec::encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() {
    send({});
}

void MethodResult::send(const codec::Bytes& bytes) {
    if (m_answered)
        return;
    m_answered = true;
    m_messenger->send_response(m_messenger, m_handle, bytes.data(), bytes.size());
}

namespace {

struct InstalledHandler {
    MethodChannel::Handler handler;
};

// The handlers installed on the host's messengers by channel; the host holds a plain pointer to
// each as its user data, so an entry lives until it is replaced or removed.
std::map<std::pair<DesktopMessenger*, std::string>, std::unique_ptr<InstalledHandler>>& installedHandlers() {
    static auto* handlers =
        new std::map<std::pair<DesktopMessenger*, std::string>, std::unique_ptr<InstalledHandler>>;
    return *handlers;
}

void onMessage(DesktopMessenger* messenger, const char*, const uint8_t* message, size_t size,
               const DesktopMessageResponseHandle* handle, void* userData) {
    auto result = std::make_unique<MethodResult>(messenger, handle);
    MethodCall call;
    try {
        auto decoded = codec::decodeMethodCall(message, size);
        call = {std::move(decoded.method), std::move(decoded.arguments)};
    } catch (const codec::CodecFailure&) {
        // Not a method call: the toolkit's channels answer such a message with the empty reply.
        result->notImplemented();
        return;
    }
    // Nothing may escape into the host's C code; a result left unanswered answers "not implemented".
    try {
        static_cast<InstalledHandler*>(userData)->handler(call, std::move(result));
    } catch (const std::exception& e) {
        if (result)
            result->error("error", std::string(e.what()));
    } catch (...) {
    }
}

} // namespace

MethodChannel::MethodChannel(DesktopMessenger* messenger, std::string name)
    : m_messenger(messenger), m_name(std::move(name)) {}

void MethodChannel::setMethodCallHandler(Handler handler) const {
    auto& handlers = installedHandlers();
    const auto key = std::make_pair(m_messenger, m_name);
    if (!handler) {
        m_messenger->set_message_handler(m_messenger, m_name.c_str(), nullptr, nullptr);
        handlers.erase(key);
        return;
    }
    auto installed = std::make_unique<InstalledHandler>(InstalledHandler{std::move(handler)});
    m_messenger->set_message_handler(m_messenger, m_name.c_str(), &onMessage, installed.get());
    handlers[key] = std::move(installed);
}

PluginRegistrarWindows::PluginRegistrarWindows(DesktopPluginRegistrar* handle) : m_handle(handle) {}

DesktopMessenger* PluginRegistrarWindows::messenger() const {
    return m_handle->get_messenger(m_handle);
}

void PluginRegistrarWindows::addPlugin(std::unique_ptr<Plugin> plugin) {
    m_plugins.push_back(std::move(plugin));
}

PluginRegistrarManager& PluginRegistrarManager::instance() {
    // Lives as long as the library: the host may report a registrar's destruction at any time.
    static auto* manager = new PluginRegistrarManager;
    return *manager;
}

PluginRegistrarWindows* PluginRegistrarManager::registrarFor(DesktopPluginRegistrar* handle) {
    auto it = m_registrars.find(handle);
    if (it != m_registrars.end())
        return it->second.get();
    auto registrar = std::make_unique<PluginRegistrarWindows>(handle);
    PluginRegistrarWindows* raw = registrar.get();
    m_registrars.emplace(handle, std::move(registrar));
    handle->set_destruction_handler(handle, &PluginRegistrarManager::onRegistrarDestroyed);
    return raw;
}

void PluginRegistrarManager::onRegistrarDestroyed(DesktopPluginRegistrar* handle) {
    instance().m_registrars.erase(handle);
}

} // namespace desktop
