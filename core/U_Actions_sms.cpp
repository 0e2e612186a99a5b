// Messaging requests: mass sends with their uploads and the content check.
#include "core/CommandCodes.h"
#include "core/QvCodec.h"
#include "core/QvStatuCodes.h"
#include "core/U_Actions.h"
#include "core/U_Actions_common.h"
#include "core/U_Actions_text.h"
#include "core/WriteLog.h"
#include "platform/Clock.h"

#include <QFile>
#include <QFileInfo>

using namespace qvactions;
using qvbody::Element;

// --- 6: mass send ---------------------------------------------------------------------------

const QByteArray TQvMassSendActionExtend::UploadSeparator("\xFF\xFE\xFD", 3);

// SendTime starts at the moment of creation on AppClock and is sent only for a scheduled job.
TQvMassSendActionExtend::TQvMassSendActionExtend(TQvClient* client)
    : TQvAction(client), SendTime(AppClock().now())
{
    Init();
}

TQvMassSendActionExtend::~TQvMassSendActionExtend()
{
    // Only the copies made for the upload are removed; the user's own pictures and sounds stay.
    for (const QString& path : UploadPaths()) {
        const QString name = UploadName(path);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // The extension is compared lower-case with its dot: "clip.3GP" gives ".3gp" and counts as
        // temporary.
        const QString extension = dot < 0 ? QString() : name.mid(dot).toLower();
        const bool temporary = extension == QLatin1String(".mms") || extension == QLatin1String(".3gp") ||
                               path == QLatin1String("temp.file");
        // Only an existing regular file is removed; "temp.file" matches only as the whole path.
        if (temporary && QFileInfo(path).isFile())
            QFile::remove(path);
    }
}

void TQvMassSendActionExtend::Init()
{
    // One write only, compressed.
    Setup(*this, qvcmd::MassSend, LoadQvString(QvStatuCodes::SMassSendActionName), 1, false, true);
}

void TQvMassSendActionExtend::AddUploadFile(const QString& path)
{
    // Each path is stored in the local 8-bit encoding and closed by UploadSeparator, so "a.mms"
    // becomes its bytes followed by the separator.
    UploadFiles += QFile::encodeName(path) + UploadSeparator;
}

QStringList TQvMassSendActionExtend::UploadPaths() const
{
    QStringList paths;
    qsizetype at = 0;
    for (;;) {
        const qsizetype end = UploadFiles.indexOf(UploadSeparator, at);
        // indexOf gives -1 when no separator follows; a separator right at at means an empty path.
        // Either ends the list.
        if (end <= at) // no further separator, or an empty entry
            break;
        paths.append(QFile::decodeName(UploadFiles.mid(at, end - at)));
        // Skips the three separator bytes to the next entry.
        at = end + UploadSeparator.size();
    }
    return paths;
}

QString TQvMassSendActionExtend::UploadName(const QString& path)
{
    // Cuts after the last of the three delimiters: "C:\pics\a.jpg" gives "a.jpg", and a path
    // without any stays whole because cut stays -1.
    qsizetype cut = -1;
    for (const QChar delimiter : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')})
        cut = std::max(cut, path.lastIndexOf(delimiter));
    return path.mid(cut + 1);
}

void TQvMassSendActionExtend::BuildRequest()
{
    // The send kind first, then the ready-made Elements of the caller.
    QString elements = Element(QStringLiteral("短信类型"), QString::number(SmsType)) + Elements;
    // The upload wrapper is written whenever a path was added, and stays empty when every file is
    // skipped.
    if (!UploadFiles.isEmpty()) {
        elements += QStringLiteral("<上传文件>");
        for (const QString& path : UploadPaths()) {
            // A path that is not a regular file is skipped without a log entry; only a file that
            // fails to open is logged.
            if (!QFileInfo(path).isFile())
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                AppLog().Add(QStringLiteral("上传文件无法读取: ") + path);
                continue;
            }
            // The name is the user's own file name: escaped, so that it stays one attribute.
            elements += QStringLiteral("<文件 名称=\"") + qvcodec::EscapeRichText(UploadName(path)) +
                        QStringLiteral("\">") + qvbody::Base64Bytes(file.readAll()) +
                        QStringLiteral("</文件>");
        }
        elements += QStringLiteral("</上传文件>");
    }
    // Only a scheduled job carries a send time.
    if (Scheduled)
        elements += Element(QStringLiteral("定时时间"), qvbody::FormatTime(SendTime));
    WriteRequest(*this, elements);
}

QByteArray TQvMassSendActionExtend::ReplyPrefix() const
{
    // The reply is prefixed with this job's sequence and send kind.
    return MassSendPrefix(Sequence, SmsType);
}

// --- 8: content check --------------------------------------------------------------------------

TQvCheckContentAction::TQvCheckContentAction(TQvClient* client) : TQvAction(client)
{
    Init();
}

void TQvCheckContentAction::Init()
{
    Setup(*this, qvcmd::CheckContent, LoadQvString(QvStatuCodes::SCheckContentActionName), 2);
}

void TQvCheckContentAction::BuildRequest()
{
    // The text to check goes as Base64 of its code page 936 bytes.
    WriteRequest(*this, Element(QStringLiteral("检查内容"), qvbody::Base64Text(Content)));
}
