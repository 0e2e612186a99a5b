#pragma once
// Message content in a rich-text control: pictures and built-in faces as inline
// images, the stream form of a selection, face codes of the plain form, and the start
// indent of message paragraphs.
//
// The stream form is the HTML of the control's document (UTF-8): what
// RichEditStreamOut writes, RichEditStreamIn reads back with its text, colours,
// fonts, links and pictures.
#include <QString>

class QIODevice;
class QTextEdit;

constexpr int FaceCount = 105;     // built-in faces face/0.gif .. face/104.gif
constexpr int FaceCodeCount = 106; // "/unknown" and "/pjoehds1" .. "/pjoehds105"
constexpr int MessageIndentTwips = 250;

// Code of a plain-form index: 0 "/unknown" (any picture), k = 1..105 "/pjoehds" + k.
QString FaceCode(int index);
// File name of the built-in face number 0..104 ("N.gif") and its full path under the
// program folder.
QString FaceFileName(int face);
QString FacePicturePath(int face);

// Replaces the selection by the picture of the file as an inline image carrying the
// user value (0 any picture, N+1 built-in face N). False when the file does not exist
// or is not a picture; the control is then unchanged.
bool InsertPictureObject(QTextEdit* control, const QString& file, int userValue);
// The user value of the image at a position of the control's document, -1 when none.
int PictureUserValue(QTextEdit* control, int position);

// The control holds a received plain form: every face code "/pjoehds" + k (k = 1..105,
// the longest run of digits that names a face) becomes the picture of built-in face
// k - 1, so that a face written as its number + 1 shows as itself. A code whose face
// file is missing, and "/unknown" (the picture itself does not travel in the plain
// form), stay as text. Nothing happens when text holds no "/".
void FaceCodesToObjects(QTextEdit* control, const QString& text);

// Writes the selection of the control in stream form; false for a null control or a
// failed write.
bool RichEditStreamOut(QTextEdit* control, QIODevice& stream);
// Reads the stream form from the stream's position to its end and puts it in place of
// the control's selection (at the caret when nothing is selected). False, with the
// control unchanged, when the data is empty, not UTF-8 or not a document.
bool RichEditStreamIn(QTextEdit* control, QIODevice& stream);
// The same from bytes in memory.
bool RichEditStreamInBytes(QTextEdit* control, const QByteArray& data);

// Gives the paragraphs of the selection an absolute start indent in twips and left
// alignment (0 removes the indent).
void SetParaIndent(QTextEdit* control, int twips);

// The plain text of a message content: the text of a stream-form document, otherwise
// the bytes read as code page 936 text.
QString MessageContentText(const QByteArray& content);
