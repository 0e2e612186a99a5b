#pragma once
// The main window's arrangement without a window: the states and picture files of the
// fifteen tab pictures, the widths of their spacers, the button grids of the
// unified-communication and office-tool pages, the skin pictures of a colour and the
// caption that fits a contact into a button of the arrival pop-up.
#include <QFontMetrics>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <array>

namespace mainlayout {

constexpr int TabPictureCount = 15;
constexpr int TabStripHeight = 28;
constexpr int TabPictureWidth = 25;

// Pictures 1-9 make the three tabs of the directory page (organisation, applications,
// recent contacts), 10-15 the two tabs of the address-book page (add customer, add group);
// each tab is a spacer, its icon and a spacer.
class TTabPictures {
public:
    TTabPictures();

    // The tab of a picture is "down" (its state, kept per picture).
    bool IsDown(int tag) const;
    // Selects the tab of the picture: 1-9 put that tab down and the other two up; 10-15 put
    // all six address-book pictures down; any other tag changes nothing.
    void Select(int tag);
    // The skin picture a tab picture shows now: the "_down" variant when down, else
    // "_default" (the address-book pictures always show "_default").
    QString FileFor(int tag) const;
    // The pictures of the tab that the mouse entered or left, with the picture each loads:
    // the "_move" variant on enter, "_default" on leave. The directory tabs change only
    // while they are up; the address-book tabs always.
    QList<std::pair<int, QString>> Hover(int tag, bool enter) const;

    // Hints and what the icon in the middle of each tab shows.
    static QString Hint(int tag);
    static QString Kind(int tag); // "space", "friend", "meeting", "Communicater", "addcustomer", "addgroup"

private:
    std::array<bool, TabPictureCount + 1> m_down{};
};

// The pictures of the navigation icons: three per icon, 3 x tag normal, 3 x tag + 1
// hovered, 3 x tag + 2 selected. The icon of the page shown does not change.
class TNavigationPictures {
public:
    // count icons, the first one selected.
    explicit TNavigationPictures(int count);

    // Mouse down on an icon: unless it is the page shown, the icon is selected and every
    // other one normal. False when nothing changed.
    bool Press(int tag, int currentPage);
    // The mouse entered or left an icon: hovered or normal, unless it is the page shown.
    bool Hover(int tag, bool enter, int currentPage);
    int Picture(int tag) const;

private:
    QList<int> m_pictures;
};

// Widths of the spacers: those of the directory page share what its three icons leave,
// those of the address-book page what its two icons leave.
int DirectorySpacerWidth(int pageWidth, int iconWidth);
int AddressSpacerWidth(int pageWidth, int iconWidth);

// Top-left corners of a panel's buttons: columns = panel width div (button width + 30);
// the first at (30, 15), each next one 30 pixels right of the previous one's right edge, a
// new row 15 pixels below the previous one. Outside 2 to 9 columns every button sits in
// one row.
QList<QPoint> ButtonGrid(int panelWidth, QSize button, int count);

// The file of a skin picture of a colour (skins folder + colour + name, as .jpg or .png,
// letters in any case); empty when the colour's folder has none.
QString SkinPictureFile(const QString& colour, const QString& name);

// The own picture while offline: every pixel's red, green and blue become
// round(0.3 red + 0.59 green + 0.11 blue), as 24-bit colour.
QImage GreyPicture(const QImage& picture);

// The caption of an arrival pop-up button: the contact's caption padded with blanks or cut
// so that the caption and "(" + hint + ")" are as wide as the reference text.
QString FitContactCaption(const QString& caption, const QString& hint, const QFontMetrics& metrics);

} // namespace mainlayout
