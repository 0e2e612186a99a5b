#pragma once
// The picture of the colleague in a one-to-one chat: whether the account's stored copy
// (face/<id>) is current for the picture number the directory gives, and whether the
// server is asked for it anew. The default picture shows until a current copy is there.
#include <QPixmap>
#include <QString>

struct TPictureCheck {
    bool Load = false;    // the stored copy is current: show it
    bool Request = false; // ask the server for the picture
};

// version: the colleague record's picture number ("0": none); file: the stored copy.
// A stored copy is current when its version (signin::PictureVersion) equals the number;
// a missing copy is asked for only above 500 (lower numbers are built-in pictures).
TPictureCheck CheckColleaguePicture(const QString& version, const QString& file);

// A stored picture: read as JPEG first, then by its own format; a null pixmap when neither.
QPixmap LoadStoredPicture(const QString& file);
