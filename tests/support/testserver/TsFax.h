#pragma once
// The test server's view of a fax job (send kind 72): the "[网络传真]" block of the job's
// element and the TIFF file it names among the uploads, whose pages are counted with
// libtiff. Written apart from the client's code.
#include <QByteArray>
#include <QMap>
#include <QString>

namespace testserver {

struct FaxSend {
    bool present = false;  // the block was found
    QString fileName;      // Filename=
    int imageCount = -1;   // ImageCount=
    QString description;   // Descrption=
    bool uploaded = false; // a file of that name came with the job
    int tiffPages = -1;    // its pages by libtiff; -1 when it is not a TIFF file
    QString error;         // what was wrong, empty when all is consistent
};

// Reads the decoded element content (CR LF lines) and the uploaded files.
FaxSend decodeFax(const QString& block, const QMap<QString, QByteArray>& files);

// The pages of TIFF bytes; -1 when libtiff refuses them.
int tiffPageCount(const QByteArray& bytes);

} // namespace testserver
