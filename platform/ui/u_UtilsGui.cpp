// Clipboard and window routines of u_Utils.
#include "platform/ui/u_UtilsGui.h"

#include "platform/ProgramFolder.h"
#include "platform/SafeWrite.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

// A format is offered under its Windows name, or as Qt maps Windows clipboard names.
bool offers(const QMimeData& data, const QString& windowsName)
{
    // Matches either the bare Windows name or any format string ending in that name in quotes, so
    // one check covers both spellings.
    for (const QString& format : data.formats())
        if (format == windowsName || format.endsWith(u'"' + windowsName + u'"'))
            return true;
    return false;
}

// Prefers the text/html that Qt already converted; otherwise takes the raw bytes of a registered
// HTML Format as UTF-8. Empty when neither is offered.
QString htmlOf(const QMimeData& data)
{
    if (data.hasHtml())
        return data.html();
    for (const QString& format : data.formats())
        if (format == u"HTML Format" || format.endsWith(QStringLiteral("\"HTML Format\"")))
            return QString::fromUtf8(data.data(format));
    return {};
}

} // namespace

QString GetClipboardImagePath()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return {};
    const bool hasHtml = data->hasHtml() || offers(*data, QStringLiteral("HTML Format"));
    // Both formats must be offered: HTML from any other program yields empty here, and
    // GetClipboardContent goes on to files and bitmaps.
    if (!hasHtml || !offers(*data, QStringLiteral("QQ_Unicode_RichEdit_Format")))
        return {};
    const QString html = htmlOf(*data);
    static const QString marker = QStringLiteral("IMG src=\"file:///");
    const qsizetype at = html.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype from = at + marker.size();
    const qsizetype quote = html.indexOf(u'"', from);
    // The path runs up to the closing quote, or to the end of the HTML when there is no quote.
    QString path = html.mid(from, quote < 0 ? -1 : quote - from);
    // "file:///C:/x" names C:/x; "file:///home/x" names /home/x.
    if (!(path.size() >= 2 && path[1] == u':'))
        path.prepend(u'/');
    return path;
}

QString GetClipboardContent()
{
    const QString picture = GetClipboardImagePath();
    if (!picture.isEmpty())
        return picture;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return {};
    if (data->hasUrls()) {
        QString names;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                names += url.toLocalFile() + QStringLiteral("\r\n");
        if (!names.isEmpty())
            return names;
    }
    // A bitmap is saved only when no text comes with it, so text that has a picture variant
    // returns empty.
    if (!data->hasText() && data->hasImage()) {
        const QString path = programfolder::Path() + QStringLiteral("Clipboard.jpg");
        // An old file that cannot be removed stops the save, and the empty result means there is
        // nothing to paste.
        if (QFile::exists(path) && !QFile::remove(path))
            return {};
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!safewrite::WriteImage(path, image, "JPEG", 50))
            return {};
        return path;
    }
    return {};
}

QString GetTopFormNameAt(int x, int y)
{
    QWidget* widget = QApplication::widgetAt(x, y);
    if (!widget)
        return {};
    // Climbs to the top-level widget, whose objectName names the form.
    while (widget->parentWidget())
        widget = widget->parentWidget();
    return widget->objectName();
}
