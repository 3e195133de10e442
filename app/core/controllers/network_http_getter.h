#pragma once

#include "app/core/controllers/tunnel_deps.h"
#include "app/core/controllers/tunnel_error.h"

// The DNS-over-HTTPS GETs over the network stack.
class NetworkHttpGetter : public HttpGetter {
public:
    NetworkHttpGetter();
    ~NetworkHttpGetter() override;
    QCoro::Task<Reply> get(QString url) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
