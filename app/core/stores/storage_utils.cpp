/*
 * Reads and writes the app's small persistent settings through the platform preference store: a
 * device UUID, a local HTTP port, one-time guide and test flags, three proxy switches and a theme
 * mode. Each getter supplies its own default when the key is absent, so callers never see an empty
 * optional.
 */
#include "app/core/stores/storage_utils.h"

#include "app/platform/platform.h"

#include <QUuid>

// An empty stored string counts as absent. Example: the first call with nothing stored creates,
// saves and returns a UUID; later calls return that same text until a call with isForceNew
// replaces it.
QString StorageUtils::getUUID(bool isForceNew) {
    auto& prefs = Platform::preferences();
    const QString stored = prefs.getString(StorageKeys::uuid).value_or(QString());
    if (!isForceNew && !stored.isEmpty())
        return stored;
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
    prefs.setString(StorageKeys::uuid, fresh);
    return fresh;
}

// Returns 0 when no port has been saved or after removeLocalHttpPort.
int StorageUtils::getLocalHttpPort() {
    return Platform::preferences().getInt(StorageKeys::localHttpPort).value_or(0);
}

void StorageUtils::saveLocalHttpPort(int port) {
    Platform::preferences().setInt(StorageKeys::localHttpPort, port);
}

bool StorageUtils::removeLocalHttpPort() {
    return Platform::preferences().remove(StorageKeys::localHttpPort);
}

// True until setFirstGuide writes false; there is no setter back to true, so the flag is one-way,
// as is the interim test flag below.
bool StorageUtils::getFirstGuide() {
    return Platform::preferences().getBool(StorageKeys::firstGuide).value_or(true);
}

void StorageUtils::setFirstGuide() {
    Platform::preferences().setBool(StorageKeys::firstGuide, false);
}

bool StorageUtils::getInterimTest() {
    return Platform::preferences().getBool(StorageKeys::interimTest).value_or(false);
}

void StorageUtils::setInterimTest() {
    Platform::preferences().setBool(StorageKeys::interimTest, true);
}

// The VPN proxy defaults to on, while the HTTP and SOCKS proxies default to off.
bool StorageUtils::getVpnProxy() {
    return Platform::preferences().getBool(StorageKeys::isVpnProxy).value_or(true);
}

bool StorageUtils::getHttpProxy() {
    return Platform::preferences().getBool(StorageKeys::isHttpProxy).value_or(false);
}

bool StorageUtils::getSockProxy() {
    return Platform::preferences().getBool(StorageKeys::isSockProxy).value_or(false);
}

void StorageUtils::setVpnProxy(bool on) {
    Platform::preferences().setBool(StorageKeys::isVpnProxy, on);
}

void StorageUtils::setHttpProxy(bool on) {
    Platform::preferences().setBool(StorageKeys::isHttpProxy, on);
}

void StorageUtils::setSockProxy(bool on) {
    Platform::preferences().setBool(StorageKeys::isSockProxy, on);
}

int StorageUtils::getTheme() {
    return Platform::preferences().getInt(StorageKeys::theme).value_or(0);
}

void StorageUtils::setTheme(int mode) {
    Platform::preferences().setInt(StorageKeys::theme, mode);
}
