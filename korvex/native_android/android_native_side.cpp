/*
 * Implements the Android variant of the channel's native side on Linux. The socket-pair device
 * hands one end out as the tunnel descriptor and closes both ends together. handle answers
 * updateTun and getIpSegment itself and passes every other method on to the Linux side.
 */
#include "android_native_side.h"

#include "app/base/platform/os_kind.h"
#include "korvex/bridge/korvex_error.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

SocketPairTunDevice::~SocketPairTunDevice() {
    // Calls the member close, which shuts both ends and resets them to 0.
    if (m_fd > 0)
        close(m_fd);
}

int SocketPairTunDevice::open(QString* error) {
    int fds[2] = {-1, -1};
    // SOCK_CLOEXEC keeps both ends from being inherited across exec.
    if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fds) != 0) {
        if (error)
            *error = QStringLiteral("socketpair: ") + QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    m_fd = fds[0];
    m_peer = fds[1];
    return m_fd;
}

void SocketPairTunDevice::close(int fd) {
    // Only the descriptor this device handed out is closed; any other value, or a repeat call
    // after the reset to 0, does nothing.
    if (fd <= 0 || fd != m_fd)
        return;
    ::close(m_fd);
    if (m_peer > 0)
        ::close(m_peer);
    m_fd = 0;
    m_peer = 0;
}

LinuxNativeSide::Options AndroidNativeSide::defaultOptions() {
    Options o = LinuxNativeSide::defaultOptions();
    o.tun = std::make_shared<SocketPairTunDevice>();
    return o;
}

AndroidNativeSide::AndroidNativeSide(BinaryMessenger* messenger, Options options)
    : LinuxNativeSide(messenger, std::move(options)) {}

bool AndroidNativeSide::installOnHost() {
    if (Os::host() != OsKind::Linux || !Os::isAndroid())
        return false;
    static auto* side = new AndroidNativeSide(&HostMessenger::native());
    side->install();
    return true;
}

QCoro::Task<QVariant> AndroidNativeSide::handle(MethodCall call) {
    if (call.method == QLatin1String("updateTun")) {
        if (call.arguments.typeId() != QMetaType::QVariantMap)
            throw PlatformException(QStringLiteral("bad_arguments"),
                                    QStringLiteral("updateTun expects a map argument"));
        // Without an open tunnel the configuration is not stored and the answer is false, so
        // updateCount counts only applied updates.
        if (fd() <= 0)
            co_return false;
        setConfig(call.arguments.toMap());
        ++m_updates;
        co_return true;
    }
    if (call.method == QLatin1String("getIpSegment"))
        co_return QString::fromLatin1(DefaultIpSegment);
    QVariant answer = co_await LinuxNativeSide::handle(std::move(call));
    co_return answer;
}
