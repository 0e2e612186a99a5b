/*
 * Loads and stores the meeting chat window's size, position and split heights in the user's ini
 * file, under the CurrentConfig section. A maximized window is stored as a single flag, and in
 * that case the other values are neither read nor written.
 */
#include "conversations/MeetingTalkGeometry.h"

#include "platform/IniFile.h"

#include <algorithm>

namespace {

const QString Section = QStringLiteral("CurrentConfig");

} // namespace

TMeetingTalkGeometry TMeetingTalkGeometry::Read(const QString& userCfg)
{
    TMeetingTalkGeometry g;
    // An empty path gives the default geometry and does not touch any file.
    if (userCfg.isEmpty())
        return g;
    const TIniFile ini(userCfg);
    if (ini.ReadInteger(Section, QStringLiteral("MeetingTalkMax"), 0) == 1) {
        g.Maximized = true;
        // When the window is maximized, the remaining fields keep their defaults.
        return g;
    }
    const TMeetingTalkGeometry defaults;
    g.Height = ini.ReadInteger(Section, QStringLiteral("MeetingTalkHeight"), defaults.Height);
    g.Width = ini.ReadInteger(Section, QStringLiteral("MeetingTalkWidth"), defaults.Width);
    g.Top = ini.ReadInteger(Section, QStringLiteral("MeetingTalkTop"), defaults.Top);
    // The key of the left edge is spelled without its final "t".
    g.Left = ini.ReadInteger(Section, QStringLiteral("MeetingTalkLef"), defaults.Left);
    g.LeftDownHeight =
        ini.ReadInteger(Section, QStringLiteral("MeetingTalkLeftDownHeight"), defaults.LeftDownHeight);
    return g;
}

bool TMeetingTalkGeometry::Write(const QString& userCfg) const
{
    if (userCfg.isEmpty())
        return false;
    TIniFile ini(userCfg);
    if (Maximized)
        return ini.WriteInteger(Section, QStringLiteral("MeetingTalkMax"), 1);
    bool ok = ini.WriteInteger(Section, QStringLiteral("MeetingTalkMax"), 0);
    // Each write comes before the && and so runs even after an earlier one failed. The result is
    // false if any write failed.
    ok = ini.WriteInteger(Section, QStringLiteral("MeetingTalkHeight"), Height) && ok;
    ok = ini.WriteInteger(Section, QStringLiteral("MeetingTalkWidth"), Width) && ok;
    ok = ini.WriteInteger(Section, QStringLiteral("MeetingTalkTop"), Top) && ok;
    ok = ini.WriteInteger(Section, QStringLiteral("MeetingTalkLef"), Left) && ok;
    ok = ini.WriteInteger(Section, QStringLiteral("MeetingTalkLeftDownHeight"), LeftDownHeight) && ok;
    // A width below 1 is stored as 1.
    ok = ini.WriteInteger(Section, QStringLiteral("MeetingTalkRightPanelWidth"),
                          std::max(RightPanelWidth, 1)) &&
         ok;
    return ok;
}
