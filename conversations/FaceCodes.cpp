/*
 * Converts between message content and its plain text form, in which each picture is written as a
 * face code, and locates and names the built-in face pictures. ContentToPlainText writes each
 * picture's user value through FaceCode. FaceCodesToContent goes the other way: it scans for
 * slashes, uses MatchFaceCode to read the digits, and asks the loader for the picture bytes. Text
 * between codes collects in a pending buffer, which is flushed as one text run before each picture
 * and once more at the end.
 */
#include "conversations/FaceCodes.h"

#include "core/GlobalParameter.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

const QString CodePrefix = QStringLiteral("/pjoehds");
const QString UnknownCode = QStringLiteral("/unknown");

// Built-in face names, shown as hints, by number.
const char16_t* const FaceNames[FaceCount] = {
    u"微笑",   u"撇嘴", u"色",   u"发呆",   u"得意",   u"流泪",   u"害羞",   u"闭嘴", u"睡",   u"大哭",
    u"尴尬",   u"发怒", u"调皮", u"呲牙",   u"惊讶",   u"难过",   u"酷",     u"冷汗", u"抓狂", u"吐",
    u"偷笑",   u"可爱", u"白眼", u"傲慢",   u"饥饿",   u"困",     u"惊恐",   u"流汗", u"憨笑", u"大兵",
    u"奋斗",   u"咒骂", u"疑问", u"嘘..",   u"晕",     u"折磨",   u"衰",     u"骷髅", u"敲打", u"再见",
    u"擦汗",   u"抠鼻", u"鼓掌", u"糗大了", u"坏笑",   u"左哼哼", u"右哼哼", u"哈欠", u"鄙视", u"委屈",
    u"快哭了", u"阴险", u"亲亲", u"吓",     u"可怜",   u"菜刀",   u"西瓜",   u"啤酒", u"篮球", u"兵乓",
    u"咖啡",   u"饭",   u"猪头", u"玫瑰",   u"凋谢",   u"示爱",   u"爱心",   u"心碎", u"蛋糕", u"闪电",
    u"炸弹",   u"刀",   u"足球", u"瓢虫",   u"便便",   u"月亮",   u"太阳",   u"礼物", u"拥抱", u"强",
    u"弱",     u"握手", u"胜利", u"抱拳",   u"勾引",   u"拳头",   u"差劲",   u"爱你", u"NO",   u"OK",
    u"爱情",   u"飞吻", u"跳跳", u"发抖",   u"怄火",   u"转圈",   u"磕头",   u"回头", u"跳绳", u"挥手",
    u"激动",   u"街舞", u"献吻", u"左太极", u"右太极",
};

// The longest run of digits (at most three) after the code prefix at `at` that names a
// face code index 1..105; 0 when none does.
int MatchFaceCode(QStringView text, qsizetype at, int* index)
{
    // Scanning keeps going past a match, so a longer code wins while it stays within 1..FaceCount.
    // For "/pjoehds123", one digit gives 1 and two digits give 12, but 123 is above 105, so the
    // result is 2 digits with index 12 and the "3" stays text.
    const qsizetype digitsStart = at + CodePrefix.size();
    int best = 0;
    int value = 0;
    for (int n = 1; n <= 3 && digitsStart + n <= text.size(); ++n) {
        const QChar c = text.at(digitsStart + n - 1);
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c.unicode() - u'0');
        // A leading zero ends the match, so "/pjoehds05" is not a code.
        if (n == 1 && value == 0)
            break;
        if (value >= 1 && value <= FaceCount) {
            best = n;
            *index = value;
        }
    }
    return best;
}

} // namespace

const std::vector<FaceCodeEntry>& FaceCodeTable()
{
    // The lambda runs once, on the first call, and later calls return the same vector.
    static const std::vector<FaceCodeEntry> table = [] {
        std::vector<FaceCodeEntry> entries;
        entries.push_back({QStringLiteral("0.gif"), UnknownCode});
        for (int k = 1; k < FaceCodeCount; ++k)
            entries.push_back({QString::number(k) + QStringLiteral(".gif"), CodePrefix + QString::number(k)});
        return entries;
    }();
    return table;
}

QString FaceCode(int index)
{
    // Index 0 and anything outside 1..105 all give "/unknown", so a picture that is not a built-in
    // face is written as that code.
    if (index <= 0 || index >= FaceCodeCount)
        return UnknownCode;
    return CodePrefix + QString::number(index);
}

QString FaceFileName(int face)
{
    return QString::number(face) + QStringLiteral(".gif");
}

QString FacePicturePath(int face)
{
    return AppPaths().ProgramDir + QStringLiteral("face/") + FaceFileName(face);
}

bool FaceAvailable(int face)
{
    if (face < 0 || face >= FaceCount)
        return false;
    const QString path = FacePicturePath(face);
    // Both checks must pass: the path has to be a regular file, and Qt has to be able to decode it
    // as an image.
    return QFileInfo(path).isFile() && QImageReader(path).canRead();
}

QString FaceName(int face)
{
    if (face < 0 || face >= FaceCount)
        return {};
    return QString::fromUtf16(FaceNames[face]);
}

QString ContentToPlainText(const MessageContent& content)
{
    QString out;
    // The separator goes before every paragraph except the first, so there is no trailing CR LF.
    for (size_t p = 0; p < content.paragraphs.size(); ++p) {
        if (p > 0)
            out += QStringLiteral("\r\n");
        for (const MessageRun& run : content.paragraphs[p].runs) {
            // A picture run is written only as its code; its text and hidden flag are not
            // consulted.
            if (run.isPicture)
                out += FaceCode(run.picture.userValue);
            else if (!run.style.hidden)
                out += QString(run.text).replace(QChar::LineSeparator, QStringLiteral("\r\n"));
        }
    }
    return out;
}

QByteArray LoadBuiltinFace(int face)
{
    if (face < 0 || face >= FaceCount)
        return {};
    QFile file(FacePicturePath(face));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 4 MiB is read, so a larger file is cut short rather than read whole.
    return file.read(4 * 1024 * 1024);
}

MessageContent FaceCodesToContent(const QString& plain, const TextStyle& style, const FaceLoader& loader)
{
    MessageContent content;
    // Without a slash no code can occur, so the whole string becomes one text run.
    if (!plain.contains(u'/')) {
        content.appendText(plain, style);
        return content;
    }
    QString pending;
    const QStringView text(plain);
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype slash = text.indexOf(u'/', i);
        if (slash < 0) {
            pending += text.mid(i);
            break;
        }
        pending += text.mid(i, slash - i);
        i = slash;
        // "/unknown" is checked before the digit codes and becomes the picture placeholder text,
        // not a picture.
        if (text.mid(i).startsWith(UnknownCode)) {
            pending += QString::fromUtf16(PictureText);
            i += UnknownCode.size();
            continue;
        }
        int index = 0;
        const int digits = text.mid(i).startsWith(CodePrefix) ? MatchFaceCode(text, i, &index) : 0;
        if (digits > 0) {
            // The loader takes the face number, one less than the code's index, so "/pjoehds1"
            // loads face 0. A missing loader or empty bytes leaves the code as text.
            const QByteArray data = loader ? loader(index - 1) : QByteArray();
            if (!data.isEmpty()) {
                content.appendText(pending, style);
                pending.clear();
                MessagePicture picture;
                picture.userValue = index;
                picture.data = data;
                content.appendPicture(picture);
                // The last run of the last paragraph gets the caller's style, so the picture is
                // styled like the text around it.
                content.paragraphs.back().runs.back().style = style;
                i += CodePrefix.size() + digits;
                continue;
            }
        }
        // A slash that starts no loadable code is kept as text, and the scan moves on by one
        // character. This way "/pjoehds999" or "/x" survives unchanged.
        pending += u'/';
        ++i;
    }
    content.appendText(pending, style);
    return content;
}
