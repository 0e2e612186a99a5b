#pragma once
// The pictures of the directories, drawn in code: the main window's small image list
// (presence pictures of colleagues, list icons, customer icons, card icons) and the
// state image list with the expand arrows of groups.
#include <QList>
#include <QPixmap>
#include <QSize>

class QPainter;

// A list of equally sized pictures addressed by index.
class TDirectoryImages {
public:
    TDirectoryImages() = default;
    explicit TDirectoryImages(QList<QPixmap> images);

    int Count() const { return int(m_images.size()); }
    // The picture at the index; a null pixmap when out of range.
    QPixmap Pixmap(int index) const;
    QSize ImageSize() const { return m_size; }
    // Draws the picture with its top-left corner at (x, y); nothing when out of range.
    void Draw(QPainter& painter, int x, int y, int index) const;

private:
    QList<QPixmap> m_images;
    QSize m_size{16, 16};
};

// Layout of the small image list. Colleague pictures follow the presence table
// (4..11); the list icons sit at fixed distances from the end of the list.
namespace smallimages {
constexpr int Count = 24;
constexpr int StatusOnline = 0;           // 0..3: one picture per presence code 0, 1, 2, 3
constexpr int CardLeft = Count - 12;      // the card's left icon (SMS)
constexpr int CardRight = Count - 11;     // the card's right icon (phone)
constexpr int Vote = Count - 10;          // vote
constexpr int CustomerFemale = Count - 8; // address-book customer, woman
constexpr int CustomerMale = Count - 7;   // address-book customer, man
constexpr int Chat = Count - 6;           // multi-person chat
constexpr int MeetingRoom = Count - 1;    // meeting room
} // namespace smallimages

// The main window's small image list (16 x 16).
TDirectoryImages BuildSmallImageList();
// The state images of groups: 0 collapsed, 1 expanded.
TDirectoryImages BuildStateImageList();
