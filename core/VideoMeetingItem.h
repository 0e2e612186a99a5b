#pragma once
// One meeting of the user on the web-conferencing service.
#include <QString>

struct TVideoMeetingItem {
    QString ConfId; // the service's meeting id
    QString Subject;
    QString StartText; // "yymmdd hh:nn"
    QString EndText;   // "yymmdd hh:nn"
    quint8 Status = 0; // 0 not started, 1 running, 2 ended
    QString Members;   // member ids, each followed by "," ("0," for an empty id); the host first

    bool operator==(const TVideoMeetingItem&) const = default;
};
