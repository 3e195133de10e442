#pragma once

#include "linux_native_side.h"

// The native side of the channel "korvex" as an Android phone answers it, in the application's own
// process on a Linux machine that runs the phone layout. Besides the Linux side's methods it
// answers "updateTun" (the tunnel configuration is applied again) and "getIpSegment" (the address
// range of a new network). The tunnel descriptor comes from a socket pair standing in for the
// system's VPN service, so no privilege is needed.
class AndroidNativeSide : public LinuxNativeSide {
public:
    static inline const char* const DefaultIpSegment = "100.80.0.0/16";

    static Options defaultOptions();
    AndroidNativeSide(BinaryMessenger* messenger, Options options = defaultOptions());

    // Registers the process-wide Android side on the host messenger when the program runs as Android
    // on a Linux build; false (and nothing installed) otherwise.
    static bool installOnHost();

    int updateCount() const { return m_updates; }

protected:
    QCoro::Task<QVariant> handle(MethodCall call) override;

private:
    int m_updates = 0;
};

// A tunnel descriptor from a socket pair: one end is handed out, the other kept until closed.
class SocketPairTunDevice : public TunDevice {
public:
    ~SocketPairTunDevice() override;
    int open(QString* error) override;
    void close(int fd) override;
    QString name() const override { return m_fd > 0 ? QStringLiteral("vpn0") : QString(); }

private:
    int m_fd = 0;
    int m_peer = 0;
};
