#pragma once
// Message content in a rich-text control: pictures and built-in faces as inline
// images, the RTF form of a selection, the plain form with face codes, and the start
// indent of message paragraphs. The work is done on the message model
// (MessageModel.h); these routines are the control-facing side.
#include "conversations/FaceCodes.h"
#include "conversations/MessageModel.h"

#include <QByteArray>
#include <QString>
#include <QTextEdit>
#include <functional>
#include <vector>

class QIODevice;
class QMimeData;

// The message input box. Pasted plain text is text: it takes the format of the text
// around the caret without the picture properties a neighbouring picture would lend it
// (Qt gives pasted plain text the caret's format, which after a picture is the picture).
//
// A paste of what the clipboard holds (Ctrl+V, "粘贴(&P)") asks ClipboardPaste first; when it
// took the clipboard's content (files, a picture) the box pastes nothing itself.
class TMessageInput : public QTextEdit {
    Q_OBJECT
public:
    explicit TMessageInput(QWidget* parent = nullptr) : QTextEdit(parent) {}
    // What a paste of the data does (the same as Ctrl+V or 粘贴 with it on the clipboard).
    void PasteData(const QMimeData* source) { insertFromMimeData(source); }
    std::function<bool()> ClipboardPaste;

protected:
    void insertFromMimeData(const QMimeData* source) override;
};

// A character format for text typed or pasted at a position: the given one without the
// properties of a picture.
QTextCharFormat TextFormatOf(const QTextCharFormat& format);

// The file-dialog filter of the pictures a message can carry (插入图片, the face manager).
QString PictureFileFilter();

// Replaces the selection by the picture of the file as an inline image carrying the
// user value (0 any picture, N+1 built-in face N). False when the file does not exist
// or is not a picture; the control is then unchanged.
bool InsertPictureObject(QTextEdit* control, const QString& file, int userValue);
// The user value of the image at a position of the control's document, -1 when none.
int PictureUserValue(QTextEdit* control, int position);

// Writes the selection of the control as RTF (the whole content when nothing is
// selected); false for a null control or a failed write.
bool RichEditStreamOut(QTextEdit* control, QIODevice& stream);
// The RTF of the control's whole content.
QByteArray RichEditContentRtf(QTextEdit* control);
// Reads RTF from the stream's position to its end and puts it in place of the
// control's selection (at the caret when nothing is selected). False, with the control
// unchanged, when the data is not RTF.
bool RichEditStreamIn(QTextEdit* control, QIODevice& stream);
bool RichEditStreamInBytes(QTextEdit* control, const QByteArray& rtf);

// The plain form of the control's whole content (pictures as face codes, CR LF).
QString RichEditToPlainText(QTextEdit* control);

struct ObjectPosition {
    int userValue = 0;
    int position = 0; // in the text where every paragraph break counts as CR LF
};
// One entry per picture in document order.
std::vector<ObjectPosition> GetObjectPositions(QTextEdit* control);

// The control holds a received plain form: every face code becomes the face picture
// (see FaceCodesToContent). Nothing happens when the text holds no "/".
void FaceCodesToObjects(QTextEdit* control, const QString& text);

// Saves the picture of every embedded picture of the control to basePath + extension
// (".gif" 0, ".bmp" 1, ".jpg" 2, ".jpeg" 3, chosen from the bytes; an existing file is
// overwritten) and returns the kind of the last; -1 with no picture or an unknown one.
int ExtractObjectPicture(QTextEdit* control, const QString& basePath);

// Gives the paragraphs of the selection an absolute start indent in twips and left
// alignment (0 removes the indent).
void SetParaIndent(QTextEdit* control, int twips);

// The two forms of what an input box holds, as sent and stored: the RTF with every
// paragraph indented by 250 twips, and the plain form.
struct MessageForms {
    QByteArray rich;
    QString plain;
};
MessageForms MessageFormsOf(QTextEdit* input);

// The shown text of a stored or received rich form (RTF); other bytes are read as code
// page 936 text.
QString MessageContentText(const QByteArray& content);
