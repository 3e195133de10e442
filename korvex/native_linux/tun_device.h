#pragma once

#include <QString>

// Opens and closes the tunnel device the engine reads and writes packets on.
class TunDevice {
public:
    virtual ~TunDevice() = default;
    // Answers the file descriptor (> 0) or -1 with a readable `error`.
    virtual int open(QString* error) = 0;
    virtual void close(int fd) = 0;
    // The interface name of the last opened device ("" when none).
    virtual QString name() const = 0;
};

// A Linux TUN device (/dev/net/tun, no packet information). The device is not persistent: the
// kernel removes it when its descriptor is closed, so nothing is left behind.
class LinuxTunDevice : public TunDevice {
public:
    int open(QString* error) override;
    void close(int fd) override;
    QString name() const override { return m_name; }

private:
    QString m_name;
};
