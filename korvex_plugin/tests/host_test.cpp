// A stand-in host runner for korvex_plugin.dll, run under wine: it loads the library, registers the
// channel "korvex" through the export and delivers the calls that the application's codec (Linux
// build) encoded, comparing every answer byte for byte with what that codec encoded for it. It also
// checks the shared codec's Windows build against the same bytes and the plugin's version text.
//
// Usage: korvex_plugin_host_test <korvex_plugin.dll> [<vectors file>]
#include "desktop_plugin_api.h"
#include "korvex/codec/encodable_value.h"
#include "korvex_plugin.h"
#include "korvex_plugin/korvex_plugin_c_api.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace codec = korvex::codec;
using codec::Bytes;

// The plugin API only declares this handle type, so the host defines it to hand out distinct
// handles; replies are matched by the handle's address, and `id` only keeps the objects distinct.
struct DesktopMessageResponseHandle {
    int id;
};

namespace {

// Counts every failed check; a failure is printed and the run goes on, and `main` turns a non-zero
// count into exit code 1.
int g_failures = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        ++g_failures;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

// Two lowercase digits per byte, high nibble first: the byte 0xA5 becomes "a5". Used only to print
// failure messages.
std::string toHex(const Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// Reads two digits at a time; an odd trailing digit is dropped, so "abc" gives the single byte
// 0xab, and an empty string gives no bytes.
Bytes fromHex(const std::string& s) {
    Bytes b;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        b.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return b;
}

// The host's messenger: the installed handlers by channel and every answer by response handle.
struct HostMessenger : DesktopMessenger {
    // The callback and user data exactly as the plugin passed them, given back on each delivery.
    struct Installed {
        DesktopMessageCallback callback = nullptr;
        void* userData = nullptr;
    };
    std::map<std::string, Installed> handlers;
    // Filled by `send_response` and emptied by `deliver`, so between deliveries it holds nothing.
    std::map<const DesktopMessageResponseHandle*, std::vector<Bytes>> answers;
    // Increased before each delivery, so the first handle's id is 1.
    int nextId = 0;

    HostMessenger() {
        // The base struct's size, not HostMessenger's, since the plugin only knows the API layout.
        struct_size = sizeof(DesktopMessenger);
        // Captureless lambdas convert to the API's function pointers; the cast back is valid
        // because only HostMessenger objects are handed to the plugin. A null callback removes the
        // channel, and a second one replaces the first.
        set_message_handler = [](DesktopMessenger* m, const char* channel, DesktopMessageCallback cb,
                                 void* ud) {
            auto* self = static_cast<HostMessenger*>(m);
            if (cb)
                self->handlers[channel] = {cb, ud};
            else
                self->handlers.erase(channel);
        };
        send_response = [](DesktopMessenger* m, const DesktopMessageResponseHandle* h, const uint8_t* data,
                           size_t size) {
            // Appends rather than overwrites, so a plugin that answers twice shows two replies and
            // fails the "exactly once" check.
            static_cast<HostMessenger*>(m)->answers[h].emplace_back(data, data + size);
        };
    }

    // Delivers `message` on `channel` and answers the replies the plugin sent for it.
    std::vector<Bytes> deliver(const std::string& channel, const Bytes& message) {
        // An unhandled channel returns no replies, which the caller reports as an unanswered call.
        auto it = handlers.find(channel);
        if (it == handlers.end())
            return {};
        // The handle is freed when `deliver` returns, so only replies sent during the callback are
        // collected.
        auto handle = std::make_unique<DesktopMessageResponseHandle>(DesktopMessageResponseHandle{++nextId});
        it->second.callback(this, channel.c_str(), message.data(), message.size(), handle.get(),
                            it->second.userData);
        // `operator[]` creates an empty entry when nothing was sent; the erase removes it either
        // way.
        auto replies = std::move(answers[handle.get()]);
        answers.erase(handle.get());
        return replies;
    }
};

struct HostRegistrar : DesktopPluginRegistrar {
    HostMessenger* messenger;
    DesktopRegistrarDestroyedCallback onDestroyed = nullptr;
    // Counts calls to `set_destruction_handler`; `exchange` expects one per registrar, even after
    // the plugin registers twice on it.
    int destructionRequests = 0;

    explicit HostRegistrar(HostMessenger* m) : messenger(m) {
        struct_size = sizeof(DesktopPluginRegistrar);
        get_messenger = [](DesktopPluginRegistrar* r) -> DesktopMessenger* {
            return static_cast<HostRegistrar*>(r)->messenger;
        };
        set_destruction_handler = [](DesktopPluginRegistrar* r, DesktopRegistrarDestroyedCallback cb) {
            auto* self = static_cast<HostRegistrar*>(r);
            self->onDestroyed = cb;
            ++self->destructionRequests;
        };
    }
    // Plays the registrar's end by calling the plugin's handler with this registrar; with no
    // handler set, nothing happens.
    void destroy() {
        if (onDestroyed)
            onDestroyed(this);
    }
};

struct Vectors {
    struct Call {
        std::string label;
        Bytes message;
        std::string expected; // reply hex, "-" for no implementation, "version" for the version answer
    };
    std::vector<Call> calls;
    std::map<std::string, Bytes> versionAnswers; // by the answer's text
    // Each value's label and its encoded bytes.
    std::vector<std::pair<std::string, Bytes>> values;
};

// Each line is split at tabs, and the first field names the kind: "call" (label, message, expected
// reply), "version" (the answer's text and bytes, both hex), "value" (label, bytes). Lines that
// are short or of another kind are skipped, and extra fields are ignored.
Vectors readVectors(const std::string& path) {
    Vectors v;
    std::ifstream in(path);
    // A file that will not open is a failure, but the run goes on; the loop then reads nothing,
    // and the check at the end fails too.
    check(in.good(), "vectors file " + path + " opens");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string part;
        while (std::getline(ss, part, '\t'))
            f.push_back(part);
        if (f.size() >= 4 && f[0] == "call") {
            v.calls.push_back({f[1], fromHex(f[2]), f[3]});
        } else if (f.size() >= 3 && f[0] == "version") {
            const Bytes text = fromHex(f[1]);
            // If two lines give the same text, the later line's bytes are kept.
            v.versionAnswers[std::string(text.begin(), text.end())] = fromHex(f[2]);
        } else if (f.size() >= 3 && f[0] == "value") {
            v.values.emplace_back(f[1], fromHex(f[2]));
        }
    }
    check(!v.calls.empty() && !v.versionAnswers.empty() && !v.values.empty(), "vectors file has every kind");
    return v;
}

// The version the system reports without compatibility shims (wine answers it as configured).
unsigned g_major = 0, g_minor = 0;
// Compares only against the stored major and minor, ignoring the third number: with 6.3 stored,
// (6, 2) passes and (10, 0) fails.
bool atLeastReported(unsigned major, unsigned minor, unsigned) {
    return g_major > major || (g_major == major && g_minor >= minor);
}

// Reads the version from ntdll's RtlGetVersion, where 0 means success. If the lookup fails, the
// zeroed `info` leaves both numbers at 0.
void readSystemVersion() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    auto fn = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    check(fn != nullptr && fn(&info) == 0, "RtlGetVersion answers");
    g_major = info.dwMajorVersion;
    g_minor = info.dwMinorVersion;
}

// Drives `platformVersionText` through `atLeastReported` with set versions. For example, 6.1 must
// read "Windows 7", while 6.0 and 5.1 must both read "Windows ".
void versionText() {
    struct Case {
        unsigned major, minor;
        const char* text;
    };
    const Case cases[] = {{10, 0, "Windows 10+"}, {11, 0, "Windows 10+"}, {6, 3, "Windows 8"},
                          {6, 2, "Windows 8"},    {6, 1, "Windows 7"},    {6, 0, "Windows "},
                          {5, 1, "Windows "}};
    // Restored after the table, so the checks below and `exchange` see the real system version.
    const unsigned savedMajor = g_major, savedMinor = g_minor;
    for (const Case& c : cases) {
        g_major = c.major;
        g_minor = c.minor;
        const std::string text = korvex::platformVersionText(&atLeastReported);
        check(text == c.text, "version " + std::to_string(c.major) + "." + std::to_string(c.minor) +
                                  " reads \"" + c.text + "\", got \"" + text + "\"");
    }
    g_major = savedMajor;
    g_minor = savedMinor;
    // The real test agrees with the system's own report.
    check(korvex::isWindowsVersionOrGreater(g_major, g_minor, 0), "the system passes its own version");
    // Raising the major version by one must fail.
    check(!korvex::isWindowsVersionOrGreater(g_major + 1, 0, 0), "the system fails the next major version");
    check(korvex::isWindowsVersionOrGreater(5, 0, 0), "the system passes Windows 2000");
}

// The Windows build of the shared codec reads what the Linux build wrote and writes the same bytes.
void codecAgrees(const Vectors& v) {
    // Every value must decode and then re-encode to identical bytes; a decode error counts as a
    // failure.
    for (const auto& [label, bytes] : v.values) {
        try {
            const codec::EncodableValue value = codec::decodeMessage(bytes.data(), bytes.size());
            check(codec::encodeMessage(value) == bytes, "value " + label + " encodes to the same bytes");
        } catch (const codec::CodecFailure& e) {
            check(false, "value " + label + " decodes: " + e.what());
        }
    }
    for (const auto& call : v.calls) {
        try {
            const auto decoded = codec::decodeMethodCall(call.message.data(), call.message.size());
            check(codec::encodeMethodCall(decoded) == call.message, "call " + call.label + " re-encodes");
        } catch (const codec::CodecFailure&) {
            // The malformed calls of the vectors are not method calls.
        }
    }
}

void exchange(HMODULE library, const Vectors& v) {
    using RegisterFn = void (*)(DesktopPluginRegistrar*);
    // Looked up by name; without the export the exchange cannot run and stops here.
    const auto registerPlugin = reinterpret_cast<RegisterFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "KorvexPluginCApiRegisterWithRegistrar")));
    check(registerPlugin != nullptr, "the library exports KorvexPluginCApiRegisterWithRegistrar");
    if (!registerPlugin)
        return;

    // The text this system's version gives, used as the key for the answer bytes expected from
    // "getPlatformVersion".
    const std::string expectedVersion = korvex::platformVersionText(&atLeastReported);
    std::printf("system version %u.%u: expecting \"%s\"\n", g_major, g_minor, expectedVersion.c_str());
    const auto versionAnswer = v.versionAnswers.find(expectedVersion);
    check(versionAnswer != v.versionAnswers.end(), "the vectors hold the answer \"" + expectedVersion + "\"");

    HostMessenger messenger;
    HostRegistrar registrar(&messenger);
    registerPlugin(&registrar);
    check(messenger.handlers.count("korvex") == 1, "the channel korvex has a handler");
    // The plugin must ask once to be told when the registrar ends.
    check(registrar.destructionRequests == 1, "the plugin asks to be told of the registrar's end");

    for (const auto& call : v.calls) {
        const std::vector<Bytes> replies = messenger.deliver("korvex", call.message);
        check(replies.size() == 1, "call " + call.label + " is answered exactly once");
        if (replies.size() != 1)
            continue;
        Bytes expected;
        // "version" uses this system's answer from the vectors, with a fixed fallback when it is
        // missing (already failed above); "-" leaves `expected` empty.
        if (call.expected == "version")
            expected = versionAnswer != v.versionAnswers.end() ? versionAnswer->second : Bytes{1, 0};
        else if (call.expected != "-")
            expected = fromHex(call.expected);
        check(replies[0] == expected,
              "call " + call.label + " answers " + toHex(expected) + ", got " + toHex(replies[0]));
    }

    // A second registrar on another messenger gets its own plugin; its end leaves the first working.
    HostMessenger otherMessenger;
    HostRegistrar other(&otherMessenger);
    // A fresh registrar on its own messenger, so its destruction must not touch the first one's
    // handler.
    registerPlugin(&other);
    check(otherMessenger.handlers.count("korvex") == 1, "a second registrar gets the channel");
    other.destroy();
    // A method call with no arguments, delivered after each lifecycle change to see that the
    // channel still answers.
    const Bytes versionCall = codec::encodeMethodCall({"getPlatformVersion", {}});
    check(messenger.deliver("korvex", versionCall).size() == 1, "the first registrar still answers");

    // Registering again on the same registrar reuses its wrapper (one destruction request).
    registerPlugin(&registrar);
    check(registrar.destructionRequests == 1, "a registrar is wrapped once");
    check(messenger.deliver("korvex", versionCall).size() == 1, "the channel answers after re-registration");
    // Ends the plugin's life on the first registrar before `main` frees the library.
    registrar.destroy();
}

} // namespace

int main(int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    // Exit code 2 keeps a usage error apart from test failures (1).
    if (argc < 2) {
        std::printf("usage: %s <korvex_plugin.dll> [<vectors file>]\n", argv[0]);
        return 2;
    }
    // Runs first, since both `versionText` and `exchange` read the stored version.
    readSystemVersion();
    versionText();

    // The vectors file is optional; without it, the library is only loaded and freed.
    const std::string vectorsPath = argc > 2 ? argv[2] : "";
    Vectors vectors;
    if (vectorsPath.empty()) {
        std::printf("no vectors file: the exchange with the Linux codec's bytes is skipped\n");
    } else {
        vectors = readVectors(vectorsPath);
        codecAgrees(vectors);
    }

    HMODULE library = LoadLibraryA(argv[1]);
    check(library != nullptr, std::string("LoadLibrary ") + argv[1]);
    if (library) {
        if (!vectorsPath.empty())
            exchange(library, vectors);
        // FreeLibrary returns non-zero on success.
        check(FreeLibrary(library) != 0, "FreeLibrary");
    }

    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    // Both counts are 0 when no vectors file was given.
    std::printf("%zu calls, %zu values checked in %lld ms: %s\n", vectors.calls.size(), vectors.values.size(),
                static_cast<long long>(ms), g_failures == 0 ? "passed" : "FAILED");
    return g_failures == 0 ? 0 : 1;
}
