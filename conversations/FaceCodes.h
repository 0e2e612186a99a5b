#pragma once
// Built-in faces and the face codes of the plain form of a message.
//
// FaceCodeTable index 0 is ("0.gif", "/unknown"), index k = 1..105 is
// ("k.gif", "/pjoehds" + k). Built-in face N (face/N.gif) has user value N+1 and is
// written as the code of index N+1; any other picture has user value 0 ("/unknown").
// A received code "/pjoehdsK" shows face K-1, matched longest first.
#include "conversations/MessageModel.h"

#include <QString>
#include <functional>

constexpr int FaceCount = 105;     // built-in faces face/0.gif .. face/104.gif
constexpr int FaceCodeCount = 106; // "/unknown" and "/pjoehds1" .. "/pjoehds105"
constexpr int MessageIndentTwips = 250;

struct FaceCodeEntry {
    QString fileName;
    QString code;
};

// The table of 106 entries, filled once.
const std::vector<FaceCodeEntry>& FaceCodeTable();
// Code of a table index (0..105); "/unknown" for an index out of range.
QString FaceCode(int index);
// "N.gif" of built-in face N, and its path under the program folder's face/.
QString FaceFileName(int face);
QString FacePicturePath(int face);
// Whether built-in face N's picture is installed and readable (a face without one is
// never offered).
bool FaceAvailable(int face);
// The hint (name) of built-in face N, "" out of range.
QString FaceName(int face);

// The plain form of a content: each picture becomes the code of its user value
// (0..105, anything else "/unknown"), paragraphs are joined by CR LF, hidden text is
// left out.
QString ContentToPlainText(const MessageContent& content);

// Loads a face picture's bytes; returns an empty array when the face is missing.
using FaceLoader = std::function<QByteArray(int face)>;
// The default loader reads FacePicturePath(face).
QByteArray LoadBuiltinFace(int face);

// A received plain form as content: every code "/pjoehdsK" (K = 1..105, the longest
// digits that name a face) whose face K-1 loads becomes that face's picture with user
// value K; codes whose face is missing stay text; "/unknown" shows as "[图片]".
MessageContent FaceCodesToContent(const QString& plain, const TextStyle& style = TextStyle(),
                                  const FaceLoader& loader = LoadBuiltinFace);
