/*
 * Turns a document file into page images at fax resolution by running external programs. An office
 * suite converts files that are not PDF to PDF, then a PDF renderer writes one grayscale PNG per
 * page, and the PNGs are read back in page order. FindConverter locates both programs, and
 * CanConvert decides from the file suffix which of them a file needs. ConvertDocument does the
 * work inside a temporary folder that is removed when it returns, using Run to drive each program
 * with a time limit and a cancel test polled while it waits.
 */
#include "services/fax/FaxDocuments.h"

#include "services/fax/FaxPages.h"
#include "services/fax/TiffFile.h"

#include <QCollator>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>

namespace fax {

namespace {

// Sets the error text when a place for it is given and always yields false, so a caller can return
// its result directly.
bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool Cancelled(const std::function<bool()>& cancelled)
{
    return cancelled && cancelled();
}

// Starts the program in folder with both output channels merged and gives it 10 s to start. It
// then waits up to timeoutMs in total. Only a normal exit with code 0 counts as success.
bool Run(const QString& program, const QStringList& arguments, const QString& folder, int timeoutMs,
         QString* error, const std::function<bool()>& cancelled)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return Fail(error, QStringLiteral("无法启动转换程序：") + program);
    // Waits in short steps, so that a cancel ends the program within one.
    constexpr int StepMs = 100;
    QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(StepMs)) {
        const bool cancel = Cancelled(cancelled);
        // On a cancel or an expired deadline the process is killed, and the call waits up to 5 s
        // for it to end before reporting which of the two happened.
        if (cancel || deadline.hasExpired()) {
            process.kill();
            process.waitForFinished(5000);
            return Fail(error, cancel ? QStringLiteral("文档转换已取消") : QStringLiteral("文档转换超时"));
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return Fail(error, QStringLiteral("文档转换失败"));
    return true;
}

} // namespace

TConverter FindConverter()
{
    TConverter converter;
    // soffice is preferred; libreoffice is tried only when soffice is not on the path. A program
    // that is not found stays an empty string, which Documents() and Pdf() read as missing.
    for (const char* name : {"soffice", "libreoffice"}) {
        converter.Office = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!converter.Office.isEmpty())
            break;
    }
    converter.Renderer = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    return converter;
}

const QStringList& DocumentSuffixes()
{
    static const QStringList suffixes = {QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("odt"),
                                         QStringLiteral("rtf"), QStringLiteral("wps"),  QStringLiteral("txt"),
                                         QStringLiteral("pdf")};
    return suffixes;
}

bool IsDocument(const QString& path)
{
    return DocumentSuffixes().contains(QFileInfo(path).suffix().toLower());
}

bool CanConvert(const TConverter& converter, const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // A PDF needs only the renderer. Every other listed suffix needs both programs, and a suffix
    // that is not listed cannot be converted.
    if (suffix == QLatin1String("pdf"))
        return converter.Pdf();
    return IsDocument(path) && converter.Documents();
}

QList<QImage> ConvertDocument(const TConverter& converter, const QString& path, QString* error, int timeoutMs,
                              const std::function<bool()>& cancelled)
{
    if (!CanConvert(converter, path)) {
        Fail(error, QStringLiteral("没有可用的文档转换程序"));
        return {};
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        Fail(error, QStringLiteral("无法创建临时文件夹"));
        return {};
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The copy keeps only the lower-case suffix, so "Report 1.DOCX" becomes document.docx.
    const QString document = folder.filePath(QStringLiteral("document.") + suffix);
    if (!QFile::copy(path, document)) {
        Fail(error, QStringLiteral("无法读取文件：") + path);
        return {};
    }
    QString pdf = document;
    if (suffix != QLatin1String("pdf")) {
        // A profile of its own: a running office suite of the user is left alone.
        const QString profile = QUrl::fromLocalFile(folder.filePath(QStringLiteral("profile"))).toString();
        if (!Run(converter.Office,
                 {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                  QStringLiteral("--norestore"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                  QStringLiteral("--outdir"), folder.path(), document},
                 folder.path(), timeoutMs, error, cancelled))
            return {};
        // The suite names its output after its input, so document.docx yields document.pdf in the
        // same folder.
        pdf = folder.filePath(QStringLiteral("document.pdf"));
    }
    // Renders grayscale PNGs at the fax's horizontal resolution and stops after MaxTiffPages
    // pages. The files take their names from the prefix "page".
    if (!Run(converter.Renderer,
             {QStringLiteral("-r"), QString::number(FaxDpiX), QStringLiteral("-gray"), QStringLiteral("-png"),
              QStringLiteral("-l"), QString::number(MaxTiffPages), pdf,
              folder.filePath(QStringLiteral("page"))},
             folder.path(), timeoutMs, error, cancelled))
        return {};
    QStringList names = QDir(folder.path()).entryList({QStringLiteral("page-*.png")}, QDir::Files);
    QCollator collator;
    collator.setNumericMode(true);
    // Numeric collation puts page-10 after page-9 whatever the width of the numbers.
    std::sort(names.begin(), names.end(), collator);
    QList<QImage> pages;
    for (const QString& name : names) {
        QImageReader reader(folder.filePath(name));
        const QImage page = reader.read();
        // An unreadable page is skipped instead of failing the whole document.
        if (!page.isNull())
            pages << page;
    }
    // An empty result still sets an error text for the caller to show.
    if (pages.isEmpty())
        Fail(error, QStringLiteral("文档没有可发送的页"));
    return pages;
}

} // namespace fax
