/*
 * While an object lives, Qt's URL handlers for five schemes point at it, so
 * QDesktopServices::openUrl only appends the address to Opened.
 */
#include "tests/support/client/DesktopOpens.h"

#include <QDesktopServices>

namespace clienttest {

namespace {
const char* const Schemes[] = {"http", "https", "mailto", "ftp", "file"};
} // namespace

TDesktopOpens::TDesktopOpens()
{
    for (const char* scheme : Schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
}

TDesktopOpens::~TDesktopOpens()
{
    // Unregisters each scheme, so later openUrl calls no longer reach a destroyed object.
    for (const char* scheme : Schemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TDesktopOpens::Open(const QUrl& url)
{
    Opened << url;
}

} // namespace clienttest
