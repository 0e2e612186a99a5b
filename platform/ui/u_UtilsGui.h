#pragma once
// The routines of u_Utils that need the display: clipboard and windows under the mouse.
#include <QString>

// The path of the first picture of an HTML clipboard item that a rich-edit chat
// program put there (both "HTML Format" and "QQ_Unicode_RichEdit_Format" offered),
// else empty.
QString GetClipboardImagePath();
// What the clipboard offers a chat input: a picture path (see above), else the
// dropped-file list (each name followed by CR LF), else a bitmap saved as
// the program folder + "Clipboard.jpg" (JPEG quality 50) when no text is offered, else empty.
QString GetClipboardContent();
// objectName of the outermost window of this program under the screen point, or
// empty when the point is over none of its windows.
QString GetTopFormNameAt(int x, int y);
