// The relay stand-in as a program: plovera_relay [--address 127.0.0.1] [--port 8084] [--project-id ID]
// [--public-url URL]... [--handshake-timeout-ms N] [--idle-timeout-ms N] [--ping-interval-ms N]
// It prints "relay: listening on <url>" once it accepts connections.
#include "relay_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local WalletConnect relay"));
    parser.addHelpOption();
    // The default-constructed options supply the values shown in the help text and used when a
    // time option is not given.
    const RelayServer::Options defaults;
    QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Address to listen on."),
                               QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (0: a free one)."),
                            QStringLiteral("port"), QString::number(RelayServer::DefaultPort));
    // This option has no default, so an absent project id stays empty, and the server reads an
    // empty id as accepting any project id.
    QCommandLineOption projectId(QStringLiteral("project-id"),
                                 QStringLiteral("Project id clients must present."), QStringLiteral("id"));
    // Every value is kept when the option is given several times. With none given, the server
    // accepts tokens that name its own listening address.
    QCommandLineOption publicUrl(
        QStringLiteral("public-url"),
        QStringLiteral("An address of this relay that tokens may name (repeatable)."), QStringLiteral("url"));
    QCommandLineOption handshake(QStringLiteral("handshake-timeout-ms"),
                                 QStringLiteral("Time a connection has to finish its WebSocket handshake."),
                                 QStringLiteral("ms"), QString::number(defaults.handshakeTimeoutMs));
    QCommandLineOption idle(QStringLiteral("idle-timeout-ms"),
                            QStringLiteral("Time after which a client that sent nothing is closed."),
                            QStringLiteral("ms"), QString::number(defaults.idleTimeoutMs));
    QCommandLineOption ping(QStringLiteral("ping-interval-ms"),
                            QStringLiteral("Interval of the relay's pings."), QStringLiteral("ms"),
                            QString::number(defaults.pingIntervalMs));
    parser.addOptions({address, port, projectId, publicUrl, handshake, idle, ping});
    parser.process(app);

    QTextStream err(stderr);
    RelayServer::Options options;
    options.projectId = parser.value(projectId);
    options.publicUrls = parser.values(publicUrl);
    // times and targets are parallel arrays: index i reads option i into the matching field. Each
    // option has a default, so value() always yields text, and "0", "-5" or "abc" ends the program
    // with exit code 2.
    const QCommandLineOption* const times[] = {&handshake, &idle, &ping};
    int* const targets[] = {&options.handshakeTimeoutMs, &options.idleTimeoutMs, &options.pingIntervalMs};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int v = parser.value(*times[i]).toInt(&ok);
        if (!ok || v <= 0) {
            err << "relay: --" << times[i]->names().first() << " needs a positive number of milliseconds\n";
            return 2;
        }
        *targets[i] = v;
    }
    RelayServer server(options);
    // Port 0 lets the system pick a port; url() below then shows the chosen one.
    if (!server.listen(QHostAddress(parser.value(address)), quint16(parser.value(port).toUInt()))) {
        err << "relay: cannot listen on " << parser.value(address) << ":" << parser.value(port) << "\n";
        return 1;
    }
    // Qt::endl flushes the stream, so a process waiting for this line sees it as soon as the relay
    // accepts connections.
    QTextStream(stdout) << "relay: listening on " << server.url() << Qt::endl;
    return app.exec();
}
