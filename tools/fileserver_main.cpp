// tavimo-fileserver: the project's test file server as a program (UDP signalling and the TCP relay
// of file transfers), to try transfers between clients on one machine.
//
//   tavimo-fileserver [--listen 127.0.0.2] [--port 9902] [--relay-port 9903] [--key KEY]
//                     [--refuse-login] [--drop COMMAND]... [--delay COMMAND:MS]...
//
// The key must be the header key the communication server hands out at sign-in (the demo company's
// "fileKey"). Clients never dial 127.0.0.1 for transfers, so the default address is 127.0.0.2.
// The first line printed is "tavimo-fileserver listening on HOST udp PORT relay PORT".
#include "tests/support/fileserver/TestFileServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

using namespace fileserver;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavimo-fileserver"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Test file server for Tavimo UC transfers"));
    parser.addHelpOption();
    QCommandLineOption listenOpt(QStringLiteral("listen"), QStringLiteral("Address to serve on."),
                                 QStringLiteral("address"), QStringLiteral("127.0.0.2"));
    QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("UDP port (0 = any free)."),
                               QStringLiteral("port"), QStringLiteral("9902"));
    QCommandLineOption relayOpt(QStringLiteral("relay-port"),
                                QStringLiteral("TCP relay port (0 = any free)."), QStringLiteral("port"),
                                QStringLiteral("9903"));
    QCommandLineOption keyOpt(QStringLiteral("key"), QStringLiteral("Header key."), QStringLiteral("key"),
                              QStringLiteral("0123456789abcdef"));
    QCommandLineOption refuseOpt(QStringLiteral("refuse-login"), QStringLiteral("Refuse every login."));
    QCommandLineOption dropOpt(QStringLiteral("drop"), QStringLiteral("Drop packets of this command."),
                               QStringLiteral("command"));
    QCommandLineOption delayOpt(QStringLiteral("delay"),
                                QStringLiteral("Delay packets of a command: COMMAND:MS."),
                                QStringLiteral("command:ms"));
    parser.addOptions({listenOpt, portOpt, relayOpt, keyOpt, refuseOpt, dropOpt, delayOpt});
    parser.process(app);

    TestFileServer server(parser.value(keyOpt).toUtf8());
    server.setRefuseLogin(parser.isSet(refuseOpt));
    for (const QString& c : parser.values(dropOpt))
        server.setDropCommand(c.toInt(), true);
    for (const QString& d : parser.values(delayOpt))
        server.setDelayCommand(d.section(u':', 0, 0).toInt(), d.section(u':', 1).toInt());
    const QHostAddress host(parser.value(listenOpt));
    if (!server.start(host, quint16(parser.value(portOpt).toUInt()),
                      quint16(parser.value(relayOpt).toUInt()))) {
        std::fprintf(stderr, "tavimo-fileserver: cannot listen on %s\n", qPrintable(host.toString()));
        return 2;
    }
    std::printf("tavimo-fileserver listening on %s udp %u relay %u\n", qPrintable(host.toString()),
                server.udpPort(), server.relayPort());
    std::fflush(stdout);
    return app.exec();
}
