// tavimo-testserver: the project's loopback communication server as a program, for trying the client on
// one machine. It serves the demo company (or a company file) and offers a line-based control port
// with the same scripting the tests use (see tests/support/testserver/TsControl.h).
//
//   tavimo-testserver [--port 9900] [--listen 127.0.0.1] [--company FILE] [--control PORT] [--verbose]
//                     [--answer IDS]   (default 10000002: 李四 answers every chat line sent to him
//                                       while nobody is signed in as him)
//                     [--sms-fail NUMBER:CODE,...]   (SMS to these numbers fail with that code)
//                     [--meeting-service PORT]   (plays the web-conferencing service on 127.0.0.1:PORT,
//                                                 with the company's web pages beside it)
//                     [--update-source DIR]   (serves DIR's files as /update/… on that port)
//   tavimo-testserver [--company FILE] --export OUT.json     (writes the company data as JSON)
//
// --company FILE is the initial data: a JSON company file (tools/demo-company.json is
// the demo company; without the option the built-in demo company is served). Demo sign-in: company
// code 8001, account "demo", password "123456". The first line printed is
//   "tavimo-testserver listening on HOST:PORT control HOST:PORT|off"
// so that a caller starting it with --port 0 learns the port.
#include "tests/support/DemoWebSite.h"
#include "tests/support/MeetingServiceStub.h"
#include "tests/support/testserver/TestCommServer.h"
#include "tests/support/testserver/TsControl.h"
#include "tests/support/testserver/TsEventLog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

using namespace testserver;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavimo-testserver"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback communication server for Tavimo UC"));
    parser.addHelpOption();
    QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port to listen on (0 = any free)."),
                               QStringLiteral("port"), QStringLiteral("9900"));
    QCommandLineOption listenOpt(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                 QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    QCommandLineOption companyOpt(QStringLiteral("company"), QStringLiteral("Company file (JSON)."),
                                  QStringLiteral("file"));
    QCommandLineOption controlOpt(
        QStringLiteral("control"),
        QStringLiteral("Control port on the same address (0 = any free; absent = off)."),
        QStringLiteral("port"));
    QCommandLineOption verboseOpt(QStringLiteral("verbose"), QStringLiteral("Print every event."));
    QCommandLineOption exportOpt(QStringLiteral("export"),
                                 QStringLiteral("Write the company data as JSON to the file and stop."),
                                 QStringLiteral("file"));
    QCommandLineOption answerOpt(
        QStringLiteral("answer"),
        QStringLiteral("Colleague ids (comma list) that answer every chat line sent to them while nobody is "
                       "signed in as them; 0 = none."),
        QStringLiteral("ids"), QStringLiteral("10000002"));
    QCommandLineOption smsFailOpt(
        QStringLiteral("sms-fail"),
        QStringLiteral("Numbers whose SMS fail, as NUMBER:CODE items separated by commas."),
        QStringLiteral("items"));
    QCommandLineOption meetingOpt(QStringLiteral("meeting-service"),
                                  QStringLiteral("Port of the web-conferencing service played on 127.0.0.1."),
                                  QStringLiteral("port"));
    QCommandLineOption updateOpt(QStringLiteral("update-source"),
                                 QStringLiteral("Folder served as /update/ on the meeting service's port."),
                                 QStringLiteral("folder"));
    parser.addOptions({portOpt, listenOpt, companyOpt, controlOpt, verboseOpt, exportOpt, answerOpt,
                       smsFailOpt, meetingOpt, updateOpt});
    parser.process(app);

    CompanyData data = DemoCompany();
    if (parser.isSet(companyOpt)) {
        QString error;
        auto loaded = CompanyData::fromJsonFile(parser.value(companyOpt), &error);
        if (!loaded) {
            std::fprintf(stderr, "tavimo-testserver: %s\n", qPrintable(error));
            return 2;
        }
        data = *loaded;
    }
    if (parser.isSet(exportOpt)) {
        QFile out(parser.value(exportOpt));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(data.toJson()) < 0) {
            std::fprintf(stderr, "tavimo-testserver: cannot write %s\n", qPrintable(out.fileName()));
            return 1;
        }
        return 0;
    }
    const QHostAddress address(parser.value(listenOpt));
    if (address.isNull()) {
        std::fprintf(stderr, "tavimo-testserver: not an address: %s\n", qPrintable(parser.value(listenOpt)));
        return 2;
    }
    TestCommServer server(data);
    server.updatePolicy([&](Policy& p) {
        for (const QString& id : parser.value(answerOpt).split(u',', Qt::SkipEmptyParts))
            if (id.trimmed().toLongLong() > 0)
                p.autoAnswerUsers << id.trimmed().toLongLong();
        for (const QString& item : parser.value(smsFailOpt).split(u',', Qt::SkipEmptyParts)) {
            const QStringList parts = item.split(u':');
            if (parts.size() == 2)
                p.massSendFailures.insert(parts[0].trimmed(), parts[1].trimmed().toInt());
        }
    });
    if (!server.start(quint16(parser.value(portOpt).toUInt()), address)) {
        std::fprintf(stderr, "tavimo-testserver: cannot listen on %s:%s\n", qPrintable(address.toString()),
                     qPrintable(parser.value(portOpt)));
        return 1;
    }

    TMeetingServiceStub meetingService;
    meetingService.SetOtherPages([folder = parser.value(updateOpt)](const THttpStub::TRequest& request) {
        return DemoWebPage(request, folder);
    });
    if (parser.isSet(meetingOpt) && !meetingService.Listen(quint16(parser.value(meetingOpt).toUInt()))) {
        std::fprintf(stderr, "tavimo-testserver: cannot open the meeting service port\n");
        return 1;
    }

    QTcpServer control;
    QString controlText = QStringLiteral("off");
    if (parser.isSet(controlOpt)) {
        if (!control.listen(address, quint16(parser.value(controlOpt).toUInt()))) {
            std::fprintf(stderr, "tavimo-testserver: cannot open the control port\n");
            return 1;
        }
        controlText = QStringLiteral("%1:%2").arg(address.toString()).arg(control.serverPort());
        QObject::connect(&control, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* sock = control.nextPendingConnection()) {
                QObject::connect(sock, &QTcpSocket::disconnected, sock, &QObject::deleteLater);
                QObject::connect(sock, &QTcpSocket::readyRead, sock, [&server, sock] {
                    while (sock->canReadLine()) {
                        const QString line = QString::fromUtf8(sock->readLine()).trimmed();
                        if (line == QLatin1String("quit")) {
                            sock->write("ok\n");
                            sock->disconnectFromHost();
                            return;
                        }
                        if (line == QLatin1String("shutdown")) {
                            sock->write("ok\n");
                            sock->flush();
                            QTimer::singleShot(50, qApp, &QCoreApplication::quit);
                            return;
                        }
                        sock->write(executeControl(server, line).toUtf8() + '\n');
                    }
                    if (sock->bytesAvailable() > 64 * 1024) // no line that long: not a control client
                        sock->abort();
                });
            }
        });
    }
    std::printf("tavimo-testserver listening on %s control %s\n",
                qPrintable(server.hostPort().replace(QStringLiteral("127.0.0.1"), address.toString())),
                qPrintable(controlText));
    std::printf("demo sign-in: company 8001, account demo, password 123456\n");
    std::fflush(stdout);

    if (parser.isSet(verboseOpt)) {
        auto* timer = new QTimer(&app);
        auto next = std::make_shared<qint64>(0);
        QObject::connect(timer, &QTimer::timeout, [&server, next] {
            for (const Event& e : server.events(*next)) {
                std::printf("%s\n", qPrintable(EventLog::describe(e)));
                *next = e.index + 1;
            }
            std::fflush(stdout);
        });
        timer->start(100);
    }
    return app.exec();
}
