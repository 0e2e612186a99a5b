#pragma once
// The one place where a click on a conversation link leads somewhere: "打开文件" and
// "打开文件夹" open an existing local file or folder with the desktop's handler
// (no shell string is ever built), "回复" opens a conversation through the chat host,
// web addresses open after a scheme check. Anything else is logged and dropped. These
// are the links a window writes itself; a link that arrives in a message opens only a web
// or mail address (DispatchMessageLink).
#include <QString>

class QWidget;

enum class LinkAction { None, OpenFile, OpenFolder, Reply, OfflineFile, Url };

struct LinkTarget {
    LinkAction action = LinkAction::None;
    QString argument; // the path, reply key, notice link text or address
};

// What a link-click text ("打开文件" + path, "打开文件夹" + path, "回复" + key, or the
// link text itself) asks for. Files and folders must exist; URLs must be http, https,
// mailto or ftp.
LinkTarget ParseLinkClick(const QString& text);

// Carries the click on a link the window wrote itself out. Returns false when nothing was
// done.
bool DispatchLinkClick(const QString& text, QWidget* parent = nullptr);

// A link that came inside a message (its shown text): only a web or mail address
// (http, https, mailto) opens; anything else, local paths and the window's own link words
// included, is logged and dropped. Returns false when nothing was done.
LinkTarget ParseMessageLink(const QString& text);
bool DispatchMessageLink(const QString& text);
