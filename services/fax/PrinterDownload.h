#pragma once
// The document printer's package: downloaded over HTTP and unpacked, on a worker thread,
// with the update program's checked download (2xx, the whole announced body) and its ZIP
// unpacking (entries flattened into one folder, sizes bounded). The package holds a
// Windows installer, which is never started here: the caller shows where it was unpacked.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>
#include <thread>

namespace fax {

// The package's address: the download server's "/down/smartprinter.zip". Tests point it at
// a local server.
QString PrinterPackageAddress();
void SetPrinterPackageAddress(const QString& address);

// The package's local name: the time as "MMddhhmmsszzz" and ".zip".
QString PackageFileName(const QDateTime& now);

class TPrinterDownload : public QObject {
    Q_OBJECT
public:
    // tempFolder: where the package is saved; it is unpacked into tempFolder + "printer/".
    TPrinterDownload(const QString& address, const QString& tempFolder, QObject* parent = nullptr);
    // A running worker is asked to stop and waited for (the download ends within about a
    // second); nothing it reports arrives any more.
    ~TPrinterDownload() override;

    // Starts the worker (once).
    void Start(const QDateTime& now);
    bool Running() const { return m_running; }
    QString PackagePath() const { return m_package; }
    QString Folder() const { return m_folder; }

signals:
    void received(qint64 bytes, qint64 total); // total 0: not announced
    void unpacking(int percent);
    // ok: the package is unpacked into Folder(); else error says why.
    void finished(bool ok, const QString& error);

private:
    struct TState;
    QString m_address;
    QString m_package;
    QString m_folder;
    QString m_temp;
    bool m_running = false;
    std::shared_ptr<TState> m_state;
    std::jthread m_worker; // declared last: it goes first
};

} // namespace fax
