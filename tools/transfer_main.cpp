// tavimo-transfer: sends or receives one file or folder through a file server, to try the transfer
// engine without windows.
//
//   tavimo-transfer --server HOST:PORT --id ACCOUNT [--key KEY] [--address ADDR] send PEER PATH
//   tavimo-transfer --server HOST:PORT --id ACCOUNT [--key KEY] [--address ADDR] receive FOLDER
//
// The receiver accepts the first offer into FOLDER. --address is what the peer is told to dial for a
// direct transfer (127.0.0.1 is never dialled, so it forces the relay). Every status is printed;
// the exit code is 0 when the transfer finished whole, 1 when it failed, 2 on bad arguments.
#include "filetransfer/TransLibrary.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>

using namespace transfer;

namespace {

// Flushes after every line so statuses show at once even when stdout is a pipe or a file, where it
// would otherwise be buffered until exit.
void say(const QString& text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Statuses after which nothing more happens to a transfer.
bool isFailure(const QString& s)
{
    // Each listed status ends the run with exit code 1 as soon as it is reported; any other status
    // is only printed.
    static const QStringList failures = {"没有要发的文件",
                                         "文件目录太复杂，不允许发送",
                                         "读取文件错误",
                                         "接收方已取消传输",
                                         "发送方已取消传输",
                                         "创建文件失败",
                                         "文件传输失败(网络断开)",
                                         "发送失败，请重发",
                                         "无法连接文件服务器",
                                         "传输异常结束",
                                         "文件传输已被对方取消",
                                         "文件名非法,拒绝接收",
                                         "传输文件失败(非法文件名)",
                                         "传输文件失败,文件打开或0字节不允许发送",
                                         "文件目录过于复杂，不允许发送",
                                         "传输文件失败,文件超过4GB不允许发送",
                                         QString::fromUtf16(kOfferExpiredText),
                                         QString::fromUtf16(kOfferExpiredSenderText),
                                         QString::fromUtf16(kFolderIsLinkText)};
    return failures.contains(s);
}

void follow(TTransProxy& t)
{
    // Every status is printed, and a failure status ends the event loop with code 1, so app.exec()
    // in main returns 1.
    t.OnStatus = [](const QString& s) {
        say(QStringLiteral("状态:") + s);
        if (isFailure(s))
            QCoreApplication::exit(1);
    };
    t.OnProgress = [](quint64 done, quint64 total) { say(QStringLiteral("%1/%2").arg(done).arg(total)); };
    // A transfer that stops short ends with code 1: with size 100 and done 60 it prints "传输结束" and
    // exits 1, while done 100 prints "传输完毕" and exits 0.
    t.OnFinished = [](const QString& path, quint64 size, quint64 done) {
        say(QStringLiteral("%1 %2").arg(done < size ? QStringLiteral("传输结束") : QStringLiteral("传输完毕"),
                                        path));
        QCoreApplication::exit(done < size ? 1 : 0);
    };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavimo-transfer"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Send or receive a file or folder through a file server"));
    parser.addHelpOption();
    QCommandLineOption serverOpt(QStringLiteral("server"), QStringLiteral("File server HOST:PORT."),
                                 QStringLiteral("host:port"), QStringLiteral("127.0.0.2:9902"));
    QCommandLineOption idOpt(QStringLiteral("id"), QStringLiteral("Own account number."),
                             QStringLiteral("id"));
    QCommandLineOption keyOpt(QStringLiteral("key"), QStringLiteral("Header key."), QStringLiteral("key"),
                              QStringLiteral("0123456789abcdef"));
    QCommandLineOption addressOpt(QStringLiteral("address"), QStringLiteral("Address the peer dials."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.2"));
    QCommandLineOption timeoutOpt(QStringLiteral("timeout"), QStringLiteral("Give up after SECONDS."),
                                  QStringLiteral("seconds"), QStringLiteral("300"));
    parser.addOptions({serverOpt, idOpt, keyOpt, addressOpt, timeoutOpt});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("send PEER PATH | receive FOLDER"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    // A command is valid only with its exact count of positional arguments: "send" needs PEER and
    // PATH (three in all), "receive" needs FOLDER (two). args.value(0) yields an empty string when
    // there are none, so this needs no size check first.
    const bool send = args.value(0) == u"send" && args.size() == 3;
    const bool receive = args.value(0) == u"receive" && args.size() == 2;
    if (!parser.isSet(idOpt) || (!send && !receive)) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return 2;
    }

    TTransLibraryOptions options;
    options.listenerAddress = parser.value(addressOpt);
    TTransLibrary lib(options);
    // The module is initialised with a folder even when sending; the sender uses the system
    // temporary folder.
    const QString folder = receive ? args[1] : QDir::tempPath();
    // All three calls run in order when the braced list is built, before any result is checked;
    // the loop then stops at the first non-empty error message and exits 1.
    for (const QString& error :
         {lib.InitTransModule(folder), lib.SetTransServerList(parser.value(serverOpt)),
          lib.LoginTransServer(parser.value(idOpt), parser.value(idOpt), parser.value(keyOpt), {})}) {
        if (!error.isEmpty()) {
            std::fprintf(stderr, "tavimo-transfer: %s\n", qPrintable(error));
            return 1;
        }
    }
    // Only the receiver reacts to a new transfer: it prints the offer, follows its statuses and
    // accepts it at once. The process exits on the first transfer that finishes or fails.
    lib.OnTransferCreated = [&](TTransProxy& t) {
        if (!receive)
            return;
        say(QStringLiteral("offer from %1: %2 (%3 bytes)").arg(t.Peer().UCID, t.FileName()).arg(t.Size()));
        follow(t);
        lib.AcceptInto(t, lib.Param().ReceiveDir());
    };
    // Polls the UDP login state every 20 ms, because a file can be sent only after the login has
    // gone through.
    QTimer loggedIn;
    loggedIn.setInterval(20);
    QObject::connect(&loggedIn, &QTimer::timeout, [&] {
        const TUDPServerStatus status = lib.Udp().Status();
        // A refused login ends with code 1.
        if (status == TUDPServerStatus::ssLoginFailed) {
            say(QStringLiteral("login refused"));
            QCoreApplication::exit(1);
        }
        if (status != TUDPServerStatus::ssLogin)
            return;
        // Stopping the timer makes the send below happen once only.
        loggedIn.stop();
        say(QStringLiteral("logged in"));
        if (send) {
            // A null proxy means the send could not be started, which ends the program with code
            // 1.
            TTransProxy* t = lib.SendFile({}, args[1], args[2]);
            if (!t) {
                QCoreApplication::exit(1);
                return;
            }
            follow(*t);
        }
    });
    loggedIn.start();
    // The whole run is limited to --timeout seconds, 300 by default, so 300 000 ms. A value that
    // is not a number gives 0, and the timer then fires as soon as the event loop starts.
    QTimer::singleShot(parser.value(timeoutOpt).toInt() * 1000, [] {
        say(QStringLiteral("timed out"));
        QCoreApplication::exit(1);
    });
    // Returns the code passed to the first QCoreApplication::exit call: 0, 1 or the timeout's 1.
    return app.exec();
}
