#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

// One address the reachability check connects to.
struct ReachTarget {
    QString host; // an IP address (or a host name)
    quint16 port = 53;
    bool operator==(const ReachTarget&) const = default;
};

// The internet reachability check: whether a TCP connection to one of a list of addresses comes up.
class ReachabilityCheck {
public:
    virtual ~ReachabilityCheck() = default;
    // True as soon as one connection succeeds; false once every one has failed or timed out.
    virtual QCoro::Task<bool> hasConnection() = 0;

    // The check the program uses: TCP connections to the configured resolvers (the setting
    // `reachability_hosts`), 10 seconds each, unless a test installed another.
    static std::shared_ptr<ReachabilityCheck> current();
    static void setCurrent(std::shared_ptr<ReachabilityCheck> check);

    // The setting's text as targets: entries separated by blanks, commas or semicolons, each
    // "address", "address:port", "[IPv6]" or "[IPv6]:port"; a missing port is 53. Entries that do not
    // read are left out.
    static QList<ReachTarget> parseTargets(const QString& text);
};

// Connects to every target at the same time, each with its own time-out.
class TcpReachabilityCheck : public ReachabilityCheck {
public:
    static constexpr int kDefaultTimeoutMs = 10000;
    explicit TcpReachabilityCheck(QList<ReachTarget> targets, int timeoutMs = kDefaultTimeoutMs);
    QCoro::Task<bool> hasConnection() override;

    const QList<ReachTarget>& targets() const { return m_targets; }
    int timeoutMs() const { return m_timeoutMs; }

private:
    QList<ReachTarget> m_targets;
    int m_timeoutMs;
};
