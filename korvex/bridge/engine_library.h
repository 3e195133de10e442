#pragma once

#include <QString>

#include <memory>

// The outside engine library's two calls. Both block until the library returns.
class EngineLibrary {
public:
    virtual ~EngineLibrary() = default;
    // Starts the engine from the EngineInfo JSON text; answers "" when started, else an error text.
    virtual QString runEngine(const QString& engineInfoJson) = 0;
    // Registers the device at the center; answers the JSON text of the envelope.
    virtual QString registerDevice(const QString& devicePrivkey, const QString& userSignedJson,
                                   const QString& baseUrl) = 0;
};

// The library file loaded with QLibrary and called with NUL-terminated UTF-8 strings.
// The file is opened at the first call and kept open for the life of the process.
class LoadedEngineLibrary : public EngineLibrary {
public:
    // `path` empty: the loader's path for this system (TargetPath::libraryPath()).
    explicit LoadedEngineLibrary(QString path = {});
    ~LoadedEngineLibrary() override;

    QString runEngine(const QString& engineInfoJson) override;
    QString registerDevice(const QString& devicePrivkey, const QString& userSignedJson,
                           const QString& baseUrl) override;

    // The path that was (or will be) opened.
    QString path() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The process-wide engine library: the loaded file unless a test installs another.
namespace EngineLibraries {
EngineLibrary& instance();
void setInstance(std::shared_ptr<EngineLibrary> library);
} // namespace EngineLibraries
