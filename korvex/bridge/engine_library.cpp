/*
 * Loads the engine library file on first use and calls its two C functions with UTF-8 strings.
 * Impl opens the file once, from the given path or the system default, and resolves each function
 * once into its slot; it throws KorvexError when the file is missing, fails to load or lacks the
 * function. Every argument is copied into an ArgumentString that zeroes its bytes when destroyed,
 * and the returned C string is copied into a QString. EngineLibraries keeps one shared instance
 * under a mutex, created on first use as the loaded library unless setInstance installed another.
 */
#include "korvex/bridge/engine_library.h"

#include "korvex/bridge/korvex_error.h"
#include "korvex/bridge/target_path.h"

#include <QFileInfo>
#include <QLibrary>
#include <QMutex>

#include <cstring>

namespace {

using RunEngineFn = const char* (*)(const char*);
using RegisterDeviceFn = const char* (*)(const char*, const char*, const char*);

// An argument string owned by this call: NUL-terminated UTF-8, wiped when the call is over because
// it may hold the device private key, the engine auth key or the master key.
class ArgumentString {
public:
    explicit ArgumentString(const QString& text) : m_bytes(text.toUtf8()) {}
    ~ArgumentString() {
        if (!m_bytes.isEmpty()) {
            // Writes through a volatile pointer so the compiler does not drop the zeroing as a
            // store to memory that is about to be freed.
            volatile char* p = m_bytes.data();
            for (qsizetype i = 0; i < m_bytes.size(); ++i)
                p[i] = 0;
        }
    }
    ArgumentString(const ArgumentString&) = delete;
    ArgumentString& operator=(const ArgumentString&) = delete;
    const char* c_str() const { return m_bytes.constData(); }

private:
    QByteArray m_bytes;
};

QString answerText(const char* answer) {
    // A null answer becomes an empty QString, which reads the same as the "" that runEngine
    // returns on success.
    return answer ? QString::fromUtf8(answer) : QString();
}

} // namespace

struct LoadedEngineLibrary::Impl {
    QString path;
    QLibrary library;
    RunEngineFn runEngine = nullptr;
    RegisterDeviceFn registerDevice = nullptr;

    void open() {
        if (library.isLoaded())
            return;
        // An empty path is resolved at the first open and kept, so path() names the same file from
        // then on.
        if (path.isEmpty())
            path = TargetPath::libraryPath();
        // Checked before loading, so a missing file gets its own message with the path.
        if (!QFileInfo::exists(path))
            throw KorvexError(QStringLiteral("The engine library was not found at %1").arg(path));
        library.setFileName(path);
        if (!library.load())
            throw KorvexError(
                QStringLiteral("The engine library could not be loaded: %1").arg(library.errorString()));
    }

    template <typename Fn> Fn resolve(Fn& slot, const char* name) {
        open();
        // Each function is resolved at most once and the cached pointer is reused; every call
        // still runs open(), which returns at once when the library is loaded.
        if (!slot) {
            slot = reinterpret_cast<Fn>(library.resolve(name));
            if (!slot)
                throw KorvexError(
                    QStringLiteral("The engine library has no function %1").arg(QLatin1String(name)));
        }
        return slot;
    }
};

LoadedEngineLibrary::LoadedEngineLibrary(QString path) : d(std::make_unique<Impl>()) {
    d->path = std::move(path);
}

// The handle stays open: the engine keeps running inside the process after the call returns.
LoadedEngineLibrary::~LoadedEngineLibrary() = default;

QString LoadedEngineLibrary::path() const {
    return d->path.isEmpty() ? TargetPath::libraryPath() : d->path;
}

QString LoadedEngineLibrary::runEngine(const QString& engineInfoJson) {
    const RunEngineFn fn = d->resolve(d->runEngine, "RunEngine");
    // The bytes are wiped only when this function returns, after the library call has used them.
    const ArgumentString info(engineInfoJson);
    // The answer belongs to the library: copy it, never free it.
    return answerText(fn(info.c_str()));
}

QString LoadedEngineLibrary::registerDevice(const QString& devicePrivkey, const QString& userSignedJson,
                                            const QString& baseUrl) {
    const RegisterDeviceFn fn = d->resolve(d->registerDevice, "RegisterDevice");
    // All three arguments are wiped in reverse order when the function returns.
    const ArgumentString key(devicePrivkey);
    const ArgumentString signedJson(userSignedJson);
    const ArgumentString url(baseUrl);
    return answerText(fn(key.c_str(), signedJson.c_str(), url.c_str()));
}

namespace EngineLibraries {

namespace {
QMutex g_mutex;
std::shared_ptr<EngineLibrary>& slot() {
    static std::shared_ptr<EngineLibrary> s;
    return s;
}
} // namespace

EngineLibrary& instance() {
    // The first call with nothing installed creates the loaded library with the default path.
    QMutexLocker lock(&g_mutex);
    if (!slot())
        slot() = std::make_shared<LoadedEngineLibrary>();
    return *slot();
}

// Replaces the instance for later instance() calls; an empty pointer makes the next instance()
// create the default again.
void setInstance(std::shared_ptr<EngineLibrary> library) {
    QMutexLocker lock(&g_mutex);
    slot() = std::move(library);
}

} // namespace EngineLibraries
