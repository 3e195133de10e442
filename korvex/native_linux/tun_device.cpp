/*
 * Creates a kernel TUN interface through /dev/net/tun and returns its descriptor, keeping the
 * interface name the kernel chose until close clears it.
 */
#include "tun_device.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <unistd.h>

int LinuxTunDevice::open(QString* error) {
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("Cannot open the tunnel device: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof(ifr));
    // IFF_NO_PI makes reads and writes carry bare IP packets, without the kernel's packet
    // information header.
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    // The kernel replaces %d with the first free number, such as plovera0.
    std::strncpy(ifr.ifr_name, "plovera%d", IFNAMSIZ - 1);
    if (::ioctl(fd, TUNSETIFF, &ifr) < 0) {
        // errno is saved first because close can overwrite it.
        const int err = errno;
        ::close(fd);
        *error = QStringLiteral("Cannot create the tunnel device: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(err)));
        return -1;
    }
    // TUNSETIFF writes the final interface name back into ifr_name.
    m_name = QString::fromLatin1(ifr.ifr_name);
    return fd;
}

void LinuxTunDevice::close(int fd) {
    if (fd > 0)
        ::close(fd);
    m_name.clear();
}
