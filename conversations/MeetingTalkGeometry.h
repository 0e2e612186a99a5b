#pragma once
// Where and how large group conversation windows open: the MeetingTalk* keys of the
// account's User.cfg (section CurrentConfig). Closing a window writes them; the next
// window of any meeting reads them. A maximized window stores only MeetingTalkMax = 1 and
// the next one opens maximized over the default size.
#include <QString>

struct TMeetingTalkGeometry {
    bool Maximized = false;
    int Height = 502;
    int Width = 565;
    int Top = 176;
    int Left = 166;
    int LeftDownHeight = 175; // the input area
    int RightPanelWidth = 185;

    // Reads the keys of this User.cfg (missing keys or file: the defaults). Maximized
    // gives the default size, place and input height.
    static TMeetingTalkGeometry Read(const QString& userCfg);
    // Writes the keys: only MeetingTalkMax = 1 when maximized; otherwise MeetingTalkMax = 0
    // and the rest (a right panel of width 0 stored as 1). False when the file cannot be
    // written.
    bool Write(const QString& userCfg) const;
};
