/*
 * Keeps the main window's picture states and geometry as plain values for the window code to
 * apply. TTabPictures holds one down flag per tab picture. From those flags it derives which skin
 * file each picture shows and which pictures change on hover. TNavigationPictures holds the
 * current picture index of each navigation icon. The free functions compute spacer widths, grid
 * corners, a skin file path and a padded contact caption from the sizes and metrics they are
 * given.
 */
#include "mainwindow/MainLayout.h"

#include "core/GlobalParameter.h"
#include "platform/ProgramFolder.h"
#include "platform/ui/PersonPicture.h"

#include <QFileInfo>

namespace mainlayout {

namespace {

// Pictures 1 to 9 belong to the directory page and 10 to 15 to the address-book page. Tag 0 and
// anything above 15 belong to neither.
bool isDirectoryTab(int tag)
{
    return tag >= 1 && tag <= 9;
}

bool isAddressTab(int tag)
{
    return tag >= 10 && tag <= TabPictureCount;
}

// The first picture of the tab that holds the picture.
int tabStart(int tag)
{
    // Groups of three: tag 5 gives (4 / 3) * 3 + 1 = 4, and tag 12 gives 10.
    return (tag - 1) / 3 * 3 + 1;
}

} // namespace

TTabPictures::TTabPictures() = default;

bool TTabPictures::IsDown(int tag) const
{
    // The bounds are checked before indexing. m_down has one slot more than the count, so tags
    // index it directly and slot 0 stays unused.
    return tag >= 1 && tag <= TabPictureCount && m_down[size_t(tag)];
}

void TTabPictures::Select(int tag)
{
    // Example: tag 5 puts pictures 4 to 6 down and pictures 1 to 3 and 7 to 9 up. Address tags
    // only ever set their six flags to true and leave the directory flags alone.
    if (isDirectoryTab(tag)) {
        const int first = tabStart(tag);
        for (int t = 1; t <= 9; ++t)
            m_down[size_t(t)] = t >= first && t < first + 3;
    } else if (isAddressTab(tag)) {
        for (int t = 10; t <= TabPictureCount; ++t)
            m_down[size_t(t)] = true;
    }
}

QString TTabPictures::Kind(int tag)
{
    // The middle picture of each three-picture tab shows its icon; the outer two are spacers.
    switch (tag) {
    case 2:
        return QStringLiteral("friend");
    case 5:
        return QStringLiteral("meeting");
    case 8:
        return QStringLiteral("Communicater");
    case 11:
        return QStringLiteral("addcustomer");
    case 14:
        return QStringLiteral("addgroup");
    default:
        return QStringLiteral("space");
    }
}

QString TTabPictures::Hint(int tag)
{
    static const char* const hints[] = {"组织结构", "应用", "最近联系人", "添加新名单", "添加目录"};
    if (tag < 1 || tag > TabPictureCount)
        return {};
    // One hint per tab, shared by its three pictures: tag 11 gives index 3, and tag 15 gives index
    // 4.
    return QString::fromUtf8(hints[(tag - 1) / 3]);
}

QString TTabPictures::FileFor(int tag) const
{
    if (tag < 1 || tag > TabPictureCount)
        return {};
    // Only directory pictures use the down flag, so address-book pictures stay on "_default" even
    // after Select has set them down.
    const bool down = isDirectoryTab(tag) && IsDown(tag);
    return Kind(tag) + (down ? QStringLiteral("_down") : QStringLiteral("_default"));
}

QList<std::pair<int, QString>> TTabPictures::Hover(int tag, bool enter) const
{
    if (tag < 1 || tag > TabPictureCount)
        return {};
    // A selected directory tab keeps its down pictures on hover, so the list is empty.
    if (isDirectoryTab(tag) && IsDown(tag))
        return {};
    QList<std::pair<int, QString>> pictures;
    const int first = tabStart(tag);
    // Example: entering tag 11 gives pictures 10 to 12 with "space_move", "addcustomer_move" and
    // "space_move".
    for (int t = first; t < first + 3; ++t)
        pictures.append({t, Kind(t) + (enter ? QStringLiteral("_move") : QStringLiteral("_default"))});
    return pictures;
}

TNavigationPictures::TNavigationPictures(int count)
{
    // Example: count 3 starts as 0, 3, 6; the first then becomes selected, giving 2, 3, 6.
    for (int tag = 0; tag < count; ++tag)
        m_pictures << 3 * tag;
    if (count > 0)
        m_pictures[0] = 2;
}

bool TNavigationPictures::Press(int tag, int currentPage)
{
    if (tag < 0 || tag >= m_pictures.size() || tag == currentPage)
        return false;
    for (int t = 0; t < m_pictures.size(); ++t)
        m_pictures[t] = 3 * t + (t == tag ? 2 : 0);
    return true;
}

bool TNavigationPictures::Hover(int tag, bool enter, int currentPage)
{
    if (tag < 0 || tag >= m_pictures.size() || tag == currentPage)
        return false;
    // Only this icon changes: entering icon 2 sets it to 7, and leaving sets it to 6.
    m_pictures[tag] = 3 * tag + (enter ? 1 : 0);
    return true;
}

int TNavigationPictures::Picture(int tag) const
{
    // -1 marks a tag outside the icons.
    return tag >= 0 && tag < m_pictures.size() ? m_pictures[tag] : -1;
}

int DirectorySpacerWidth(int pageWidth, int iconWidth)
{
    // Six spacers share what the three icons leave: page 300 and icon 25 give (300 - 75 + 6) / 6 =
    // 38. A negative result is clamped to 0.
    return qMax(0, (pageWidth - 3 * iconWidth + 6) / 6);
}

int AddressSpacerWidth(int pageWidth, int iconWidth)
{
    // Four spacers around two icons: page 300 and icon 25 give (300 - 50 + 4) / 4 = 63.
    return qMax(0, (pageWidth - 2 * iconWidth + 4) / 4);
}

QList<QPoint> ButtonGrid(int panelWidth, QSize button, int count)
{
    constexpr int margin = 30;
    constexpr int rowGap = 15;
    const int stride = button.width() + margin;
    // Example: a 400-pixel panel and 64-wide buttons give stride 94 and 4 columns, so button 5
    // sits at (124, 82). A panel narrower than 188 pixels gives fewer than 2 columns, so all
    // buttons share one row.
    int columns = stride > 0 ? panelWidth / stride : 0;
    if (columns < 2 || columns > 9)
        columns = count; // one row
    QList<QPoint> corners;
    for (int i = 0; i < count; ++i) {
        const int row = columns > 0 ? i / columns : 0;
        const int column = columns > 0 ? i % columns : i;
        corners << QPoint(margin + column * stride, rowGap + row * (button.height() + rowGap));
    }
    return corners;
}

QString SkinPictureFile(const QString& colour, const QString& name)
{
    // A colour containing a slash or backslash, or starting with a dot, yields no path. The lookup
    // thus stays in a folder directly under the skins folder.
    if (colour.isEmpty() || colour.contains(u'/') || colour.contains(u'\\') || colour.startsWith(u'.'))
        return {};
    // .jpg is tried before .png, and the first path that is a regular file wins.
    for (const char* extension : {".jpg", ".png"}) {
        const QString path = programfolder::Resolve(AppPaths().SkinsDir + colour + u'/' + name +
                                                    QString::fromLatin1(extension));
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QImage GreyPicture(const QImage& picture)
{
    // Forwards to the global GreyPicture with the same signature.
    return ::GreyPicture(picture);
}

QString FitContactCaption(const QString& caption, const QString& hint, const QFontMetrics& metrics)
{
    // The reference width comes from a fixed sample string measured in the given metrics, so the
    // result depends on the font.
    const int reference = metrics.horizontalAdvance(QStringLiteral("测试允许长度测试允许长  "));
    const QString suffix = u'(' + hint + u')';
    QString text = caption + u' ';
    // A wide hint alone could never fit; a caption is at most padded to the reference.
    while (metrics.horizontalAdvance(text + suffix) < reference)
        text += u' ';
    // This loop can cut into the caption itself when caption plus suffix is already too wide. If
    // even the suffix alone is too wide, the text empties and only the suffix remains.
    while (!text.isEmpty() && metrics.horizontalAdvance(text + suffix) > reference)
        text.chop(1);
    return text + suffix;
}

} // namespace mainlayout
