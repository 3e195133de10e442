// The relay stand-in as a program: plovera_relay [--address 127.0.0.1] [--port 8084] [--project-id ID]
#include "relay_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local WalletConnect relay"));
    parser.addHelpOption();
    QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Address to listen on."),
                               QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on."),
                            QStringLiteral("port"), QString::number(RelayServer::DefaultPort));
    QCommandLineOption projectId(QStringLiteral("project-id"),
                                 QStringLiteral("Project id clients must present."), QStringLiteral("id"));
    parser.addOptions({address, port, projectId});
    parser.process(app);

    RelayServer::Options options;
    options.projectId = parser.value(projectId);
    RelayServer server(options);
    if (!server.listen(QHostAddress(parser.value(address)), quint16(parser.value(port).toUInt()))) {
        QTextStream(stderr) << "relay: cannot listen on " << parser.value(address) << ":"
                            << parser.value(port) << "\n";
        return 1;
    }
    QTextStream(stdout) << "relay: listening on " << server.url() << Qt::endl;
    return app.exec();
}
