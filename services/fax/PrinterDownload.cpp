/*
 * Downloads the printer package and unpacks it on a std::jthread, reporting back on the main
 * thread. Every report from the worker goes through mainthread::Post, wrapped so that it first
 * looks up the shared TState's Owner and is dropped once the destructor has cleared it. Start sets
 * m_running, and the last posted call clears it together with emitting finished, so a second Start
 * while the worker runs does nothing.
 */
#include "services/fax/PrinterDownload.h"

#include "filetransfer/UpdateZip.h"
#include "filetransfer/u_Qv_Http.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QPointer>
#include <thread>

#ifndef TAVIMO_PRINTER_PACKAGE_URL
#define TAVIMO_PRINTER_PACKAGE_URL "http://download.tavimo.example/down/smartprinter.zip"
#endif

namespace fax {

namespace {

// A function-local static holds the address for the whole process; SetPrinterPackageAddress
// overwrites it, and callers read it when they construct a download.
QString& Address()
{
    static QString address = QStringLiteral(TAVIMO_PRINTER_PACKAGE_URL);
    return address;
}

} // namespace

QString PrinterPackageAddress()
{
    return Address();
}

void SetPrinterPackageAddress(const QString& address)
{
    Address() = address;
}

// The name is the month, day and time down to milliseconds, with no year, followed by ".zip".
QString PackageFileName(const QDateTime& now)
{
    return now.toString(QStringLiteral("MMddhhmmsszzz")) + QStringLiteral(".zip");
}

// What the worker and the object share: the object, read on the main thread only.
struct TPrinterDownload::TState {
    QPointer<TPrinterDownload> Owner;
};

TPrinterDownload::TPrinterDownload(const QString& address, const QString& tempFolder, QObject* parent)
    : QObject(parent), m_address(address), m_temp(tempFolder), m_state(std::make_shared<TState>())
{
    m_state->Owner = this;
    // The trailing slash lets file names be appended directly. An empty folder stays empty, so the
    // paths become relative ones.
    if (!m_temp.isEmpty() && !m_temp.endsWith(u'/'))
        m_temp += u'/';
    m_folder = m_temp + QStringLiteral("printer/");
}

TPrinterDownload::~TPrinterDownload()
{
    m_state->Owner = nullptr;
}

void TPrinterDownload::Start(const QDateTime& now)
{
    if (m_running)
        return;
    m_running = true;
    m_package = m_temp + PackageFileName(now);
    // The lambda captures the shared state, not this, so posted calls can outlive the object
    // safely and find Owner null.
    const std::shared_ptr<TState> state = m_state;
    const auto post = [state](std::function<void(TPrinterDownload&)> fn) {
        mainthread::Post([state, fn = std::move(fn)] {
            if (TPrinterDownload* owner = state->Owner.data())
                fn(*owner);
        });
    };
    // The worker gets copies of the paths and address and never reads the object's members.
    m_worker = std::jthread([post, address = m_address, package = m_package, folder = m_folder,
                             temp = m_temp](std::stop_token stop) {
        QString error;
        if (!QDir().mkpath(temp) || !QDir().mkpath(folder)) {
            error = QStringLiteral("无法创建文件夹：") + folder;
        } else {
            TQvHttp http;
            http.Url = address;
            http.FileName = package;
            // The stop token is requested when the std::jthread is destroyed, which lets TQvHttp
            // abandon the transfer.
            http.Cancelled = [&stop] { return stop.stop_requested(); };
            http.OnProgress = [&post](TQvHttp& h) {
                post([bytes = h.Received, total = h.ContentLength](TPrinterDownload& d) {
                    emit d.received(bytes, total);
                });
            };
            if (!http.Download()) {
                // A cancelled download returns without posting anything, so neither finished is
                // emitted nor m_running reset.
                if (stop.stop_requested())
                    return;
                error = http.ErrorText.isEmpty() ? QStringLiteral("下载失败") : http.ErrorText;
            } else {
                const auto percent = [&post](int done) {
                    post([done](TPrinterDownload& d) { emit d.unpacking(done); });
                };
                // UnpackArchive may fill error itself; the generic text is used only when it
                // failed silently.
                if (!UnpackArchive(package, folder, percent, &error) && error.isEmpty())
                    error = QStringLiteral("解压缩失败");
            }
        }
        // m_running is reset on the main thread in the same call that emits finished, so a slot
        // sees Running() false.
        post([error](TPrinterDownload& d) {
            d.m_running = false;
            emit d.finished(error.isEmpty(), error);
        });
    });
}

} // namespace fax
