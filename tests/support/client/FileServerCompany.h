#pragma once
// The demo company with a test file server: the server runs on 127.0.0.3 and the sign-in
// reply names it and its header key.
#include "tests/support/fileserver/TestFileServer.h"
#include "tests/support/testserver/TestCommServer.h"

#include <memory>

namespace clienttest {

// Starts files (made with key) and gives the demo company that names it; false when the file
// server did not start.
inline bool StartDemoFileServer(fileserver::FileServerThread& files, const QByteArray& key,
                                testserver::CompanyData& company)
{
    if (!files.start(QHostAddress(QStringLiteral("127.0.0.3"))))
        return false;
    company = testserver::DemoCompany();
    company.settings.fileServers = QStringLiteral("127.0.0.3:%1").arg(files.udpPort());
    company.settings.fileKey = QString::fromLatin1(key);
    return true;
}

// The same, with the communication server of that company started; false when either did not
// start.
inline bool StartDemoServers(std::unique_ptr<fileserver::FileServerThread>& files,
                             std::unique_ptr<testserver::TestCommServer>& server, const QByteArray& key)
{
    files = std::make_unique<fileserver::FileServerThread>(key);
    testserver::CompanyData company;
    if (!StartDemoFileServer(*files, key, company))
        return false;
    server = std::make_unique<testserver::TestCommServer>(company);
    return server->start();
}

} // namespace clienttest
