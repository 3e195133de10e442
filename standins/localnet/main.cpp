// plovera_localnet: starts every stand-in of the local network on loopback and prints where each
// listens. State lives in the data folder, so a restart keeps every account, device and value.
#include "local_network.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// SIGTERM and SIGINT end the event loop through a socket pair (the only safe thing a handler does
// is write a byte), so the servers close and the program exits with 0.
int g_signalPipe[2] = {-1, -1};
// Runs in signal context, so it only writes one byte into one end of the socket pair. The notifier
// on the other end turns that byte into a quit of the event loop. The write's result is ignored
// because a handler has nowhere to report it.
void onSignal(int) {
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[0], &b, 1);
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("plovera-localnet"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plovera's local network of stand-ins."));
    parser.addHelpOption();
    // The option defaults to defaultDataDir(), so value() always yields a folder even when --data
    // is not given.
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("The data folder."),
                                  QStringLiteral("dir"), LocalNetwork::defaultDataDir());
    LocalNetwork::Settings s;
    struct PortOption {
        const char* name;
        quint16* port;
    };
    // Each entry points into s, so a parsed port lands straight in the settings. The help text
    // shows the value s holds at this point, which is its default.
    const PortOption ports[] = {{"chain-rest-port", &s.chainRestPort},
                                {"chain-grpc-port", &s.chainGrpcPort},
                                {"center-port", &s.centerPort},
                                {"indexer-port", &s.indexerPort},
                                {"faucet-port", &s.faucetPort},
                                {"relay-port", &s.relayPort},
                                {"doh-port", &s.dohPort},
                                {"docs-port", &s.docsPort},
                                {"console-port", &s.consolePort}};
    QList<QCommandLineOption> portOptions;
    parser.addOption(data);
    const QCommandLineOption cooldown(
        QStringLiteral("faucet-cooldown"),
        QStringLiteral("Seconds before the faucet credits an address again (default %1).")
            .arg(s.faucetCooldownSeconds),
        QStringLiteral("seconds"));
    const QCommandLineOption online(
        QStringLiteral("online-seconds"),
        QStringLiteral("Seconds a device's report of its tunnel keeps it online (default %1).")
            .arg(s.onlineSeconds),
        QStringLiteral("seconds"));
    parser.addOption(cooldown);
    parser.addOption(online);
    // portOptions is filled in the same order as ports, so index i names the same option in both
    // lists. The check loop below relies on that.
    for (const auto& p : ports) {
        portOptions.append(QCommandLineOption(QLatin1String(p.name),
                                              QStringLiteral("Port (default %1).").arg(*p.port),
                                              QStringLiteral("port")));
        parser.addOption(portOptions.last());
    }
    parser.process(app);

    QTextStream err(stderr);
    // Only ports given on the command line replace the defaults. A value such as "70000" or "abc"
    // ends the program with exit code 2 before any server starts.
    for (qsizetype i = 0; i < portOptions.size(); ++i) {
        if (!parser.isSet(portOptions.at(i)))
            continue;
        bool ok = false;
        const uint v = parser.value(portOptions.at(i)).toUInt(&ok);
        if (!ok || v > 65535) {
            err << "plovera_localnet: --" << ports[i].name << " needs a port number\n";
            return 2;
        }
        *ports[i].port = quint16(v);
    }
    // Writes into either setting type through the auto pointer. lowest sets the floor: 0 for the
    // cooldown, where no waiting is allowed, and 1 for the online time, so "--online-seconds 0"
    // exits with 2.
    const auto seconds = [&](const QCommandLineOption& option, auto* target, uint lowest) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const uint v = parser.value(option).toUInt(&ok);
        if (!ok || v < lowest) {
            err << "plovera_localnet: --" << option.names().first() << " needs a number of seconds\n";
            return false;
        }
        *target = v;
        return true;
    };
    if (!seconds(cooldown, &s.faucetCooldownSeconds, 0) || !seconds(online, &s.onlineSeconds, 1))
        return 2;
    s.dataDir = parser.value(data);

    LocalNetwork network(s);
    QString error;
    // Exit code 1 means a server failed to start; code 2 is kept for bad arguments.
    if (!network.start(&error)) {
        err << "plovera_localnet: " << error << '\n';
        return 1;
    }
    QTextStream out(stdout);
    out << "data: " << s.dataDir << '\n';
    for (const auto& l : network.listening())
        out << l.name << ": " << (l.url.isEmpty() ? QStringLiteral("not started") : l.url) << '\n';
    out << "client settings: " << network.clientSettingsPath() << '\n';
    // "ready" comes last, after every address and the settings path. The stream is flushed so a
    // process reading stdout sees it at once.
    out << "ready\n";
    out.flush();

    // The handlers are installed only after the pair exists. If socketpair fails, the signals keep
    // their default action and end the program without the event loop's orderly close.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    return app.exec();
}
