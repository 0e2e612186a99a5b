#pragma once
// What the program hands to the desktop (web and mail addresses, local files and folders),
// caught through Qt's own handlers of URL schemes while a TDesktopOpens lives: recorded
// instead of opened, and taken as opened. Without one, the offscreen platform of the tests
// has no program for any address: an open fails as on a desktop without a browser.
#include <QList>
#include <QObject>
#include <QUrl>

namespace clienttest {

class TDesktopOpens : public QObject {
    Q_OBJECT
public:
    TDesktopOpens();
    ~TDesktopOpens() override;

    QList<QUrl> Opened;

public slots:
    void Open(const QUrl& url);
};

} // namespace clienttest
