/*
 * Finds a job's MMS description among its uploads and reads it. The .mms file that comes last in
 * map order is decoded from GBK and parsed as INI text, keeping only the keys of sections named
 * mms. decodeMms then maps wav, filecount and the numbered file, text and stay keys to a sound and
 * up to ten frames. Every named file that has a path character or no matching upload is recorded
 * in unresolved.
 */
#include "tests/support/testserver/TsMms.h"

#include "tests/support/testserver/TsCodec.h"

namespace testserver {

namespace {

// key (lower case) -> value of the section "MMS"; the first occurrence of a key counts.
QMap<QString, QString> mmsSection(const QString& text)
{
    QMap<QString, QString> values;
    bool inSection = false;
    // Splitting on LF and trimming also strips a trailing CR, so CR LF text parses the same.
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Every header switches the state, so keys are read only until a header with another
            // name. The name match ignores case and surrounding spaces.
            inSection =
                line.mid(1, line.size() - 2).trimmed().compare(QLatin1String("mms"), Qt::CaseInsensitive) ==
                0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq <= 0 skips lines with no '=' and lines with an empty key.
        if (!inSection || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        QString value = line.mid(eq + 1).trimmed();
        // Only a value quoted at both ends loses its quotes; a lone quote stays.
        if (value.size() >= 2 && value.front() == QLatin1Char('"') && value.back() == QLatin1Char('"'))
            value = value.mid(1, value.size() - 2);
        if (!values.contains(key))
            values.insert(key, value);
    }
    return values;
}

} // namespace

MmsUpload decodeMms(const QMap<QString, QByteArray>& files)
{
    MmsUpload mms;
    for (auto it = files.begin(); it != files.end(); ++it)
        if (it.key().endsWith(QLatin1String(".mms"), Qt::CaseInsensitive))
            mms.file = it.key();
    if (mms.file.isEmpty())
        return mms;
    const QMap<QString, QString> values = mmsSection(codec::fromGbk(files.value(mms.file)));
    auto uploaded = [&](const QString& name) {
        if (name.isEmpty())
            return;
        // A name with a slash, backslash or colon is unresolved even when an upload of exactly
        // that name exists.
        const bool bare = !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
                          !name.contains(QLatin1Char(':'));
        if (!bare || !files.contains(name))
            mms.unresolved.append(name);
    };
    mms.sound = values.value(QStringLiteral("wav"));
    uploaded(mms.sound);
    // A missing or non-numeric filecount gives no frames, and counts above ten are cut to ten.
    const int count = values.value(QStringLiteral("filecount")).toInt();
    for (int n = 1; n <= count && n <= 10; ++n) {
        const QString number = QString::number(n);
        MmsFrame frame;
        frame.picture = values.value(QStringLiteral("file") + number);
        frame.text = values.value(QStringLiteral("text") + number);
        frame.text.replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n"));
        frame.seconds = values.value(QStringLiteral("stay") + number).toInt();
        // Empty picture names return early in uploaded, so frames without a picture add nothing to
        // unresolved.
        uploaded(frame.picture);
        mms.frames.append(frame);
    }
    return mms;
}

} // namespace testserver
