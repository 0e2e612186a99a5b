#pragma once
// The MMS of a kind-75 mass send as the server sees it: the description file (an INI text in code
// page 936, section "MMS") among the uploaded files, and which of the files it names arrived.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace testserver {

struct MmsFrame {
    QString picture; // the name as written in the description, empty for none
    QString text;    // "\r\n" (four characters) turned into CR LF
    int seconds = 0;
};

struct MmsUpload {
    QString file;  // the uploaded name of the description, empty when none was uploaded
    QString sound; // as written
    QList<MmsFrame> frames;
    // Names the description gives that are not bare file names or that were not uploaded.
    QStringList unresolved;
};

// Reads the description among files (uploaded name -> bytes): the one whose name ends in ".mms".
MmsUpload decodeMms(const QMap<QString, QByteArray>& files);

} // namespace testserver
