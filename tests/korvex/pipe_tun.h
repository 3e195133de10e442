#pragma once

#include "tun_device.h"

#include <unistd.h>

// A tunnel device that hands out a pipe, for machines where this process may not open a real one.
struct PipeTun : TunDevice {
    int open(QString*) override {
        int fds[2];
        if (::pipe(fds) != 0)
            return -1;
        ::close(fds[1]);
        return fds[0];
    }
    void close(int fd) override { ::close(fd); }
    QString name() const override { return QStringLiteral("pipe0"); }
};
