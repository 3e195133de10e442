/*
 * Drives one device from the test process: start launches this same program with "--device"
 * through KEYRING_WRAPPER, with environment variables that choose the operating system name, the
 * client settings file, the xcb platform and the Basic controls style. order writes one JSON line
 * to the child's standard input and reads its standard output until a line starting with "E2E "
 * arrives, skipping all other output. The small helpers each build one order and pass it to order.
 * The first failure's text is kept for error(). stop, also called by the destructor, asks the
 * device to quit and kills it if it does not.
 */
#pragma once

// The test process's side of one device: starts the device process (this same test program with
// "--device", inside a private D-Bus session with its own keyring, home and runtime folders) and
// sends it orders (see device_driver.h).

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

class DeviceProcess {
public:
    // The name prefixes every error message; the os value is passed to the device as PLOVERA_OS.
    DeviceProcess(QString name, QString os) : m_name(std::move(name)), m_os(std::move(os)) {}
    ~DeviceProcess() { stop(); }

    const QString& name() const { return m_name; }
    const QString& error() const { return m_error; }

    // `clientIni`: the local network's client settings; `logPath`: the device's own output.
    bool start(const QString& clientIni, const QString& logPath) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLOVERA_OS"), m_os);
        env.insert(QStringLiteral("PLOVERA_CONFIG"), clientIni);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_QUICK_CONTROLS_STYLE"), QStringLiteral("Basic"));
        m_process.setProcessEnvironment(env);
        m_process.setStandardErrorFile(logPath);
        m_process.start(QStringLiteral(KEYRING_WRAPPER),
                        {QCoreApplication::applicationFilePath(), QStringLiteral("--device")});
        // Fails if the wrapper cannot be launched within 10 s; the reason is kept for error().
        if (!m_process.waitForStarted(10000)) {
            m_error = m_process.errorString();
            return false;
        }
        return true;
    }

    // Sends one order and waits for its answer; false with `error()` when the order failed.
    bool order(QJsonObject o, QJsonValue* value = nullptr) {
        // The device's own timeout plus a 20 s margin: the default 15000 gives 35000 ms here, so a
        // device-side timeout is normally reported before this side gives up.
        const int timeout = o.value("timeout").toInt(15000) + 20000;
        m_process.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeout) {
            // The first "E2E " line read is taken as this order's answer, since orders are sent
            // one at a time.
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (!line.startsWith("E2E "))
                    continue; // the application's own output
                const QJsonObject reply = QJsonDocument::fromJson(line.mid(4)).object();
                // A reply without "ok", or one that cannot be parsed, counts as a failure; the
                // message reads "name: op item: error".
                if (!reply.value("ok").toBool()) {
                    m_error = m_name + QStringLiteral(": ") + o.value("op").toString() + QStringLiteral(" ") +
                              o.value("name").toString() + QStringLiteral(": ") +
                              reply.value("error").toString();
                    return false;
                }
                if (value)
                    *value = reply.value("value");
                return true;
            }
            // A device that has exited can never answer, so there is no point waiting out the
            // timeout.
            if (m_process.state() != QProcess::Running) {
                m_error = m_name + QStringLiteral(" has exited");
                return false;
            }
            // Waits at most 100 ms for new output, then checks the lines and the process state
            // again.
            m_process.waitForReadyRead(100);
        }
        m_error = m_name + QStringLiteral(": no answer to ") + o.value("op").toString();
        return false;
    }

    bool click(const QString& item) { return order({{"op", "click"}, {"name", item}}); }
    bool wait(const QString& item, int timeoutMs = 15000) {
        return order({{"op", "wait"}, {"name", item}, {"timeout", timeoutMs}});
    }
    bool type(const QString& item, const QString& text) {
        return order({{"op", "type"}, {"name", item}, {"text", text}});
    }
    bool waitRoute(const QString& route, int timeoutMs = 15000) {
        return order({{"op", "waitRoute"}, {"route", route}, {"timeout", timeoutMs}});
    }
    bool waitProp(const QString& item, const QString& prop, const QString& value, int timeoutMs = 15000) {
        return order(
            {{"op", "waitProp"}, {"name", item}, {"prop", prop}, {"value", value}, {"timeout", timeoutMs}});
    }
    QString prop(const QString& item, const QString& prop) {
        QJsonValue v;
        // The JSON value goes through QVariant to text, so a bool reads "true" or "false"; a
        // failed order gives an empty string.
        return order({{"op", "prop"}, {"name", item}, {"prop", prop}}, &v) ? v.toVariant().toString()
                                                                           : QString();
    }
    QString clipboard() {
        QJsonValue v;
        return order({{"op", "clipboard"}}, &v) ? v.toString() : QString();
    }
    bool paste(const QString& item) { return order({{"op", "paste"}, {"name", item}}); }
    bool waitCount(const QString& item, int count, int timeoutMs) {
        return order({{"op", "waitCount"}, {"name", item}, {"count", count}, {"timeout", timeoutMs}});
    }
    bool waitGone(const QString& item, int timeoutMs = 30000) {
        return order({{"op", "waitGone"}, {"name", item}, {"timeout", timeoutMs}});
    }
    bool key(const QString& k) { return order({{"op", "key"}, {"key", k}}); }
    bool shot(const QString& path) { return order({{"op", "shot"}, {"path", path}}); }

    // Closing the write channel gives the driver end of file, which also ends the process if the
    // quit order goes unread; it is killed after 10 s.
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write(QByteArrayLiteral("{\"op\":\"quit\"}\n"));
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QString m_name;
    QString m_os;
    QString m_error;
    QProcess m_process;
};
