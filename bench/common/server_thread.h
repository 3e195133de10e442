#pragma once

#include "local_http_server.h"

#include <QEventLoop>
#include <QThread>

#include <future>
#include <memory>

// The benchmarks' local HTTP server on 127.0.0.1 in its own thread with its own event loop, as an
// outside server would be, answering every request with status 200 and `body`.
class ServerThread {
public:
    quint16 start(const QByteArray& body) {
        std::promise<quint16> ready;
        m_thread.reset(QThread::create([&ready, body] {
            LocalHttpServer server;
            if (!server.start()) {
                ready.set_value(0);
                return;
            }
            server.answer(200, body);
            ready.set_value(server.serverPort());
            QEventLoop loop;
            loop.exec();
        }));
        m_thread->start();
        return ready.get_future().get();
    }
    ~ServerThread() {
        if (m_thread) {
            m_thread->quit();
            m_thread->wait();
        }
    }

private:
    std::unique_ptr<QThread> m_thread;
};
