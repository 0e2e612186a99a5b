#pragma once
// The results of a vote as the main window hands them to the open vote view with
// WM_NEW_MESSAGE; the view frees the record.
#include <QStringList>

struct TTicketRecieve {
    QStringList Results;  // one line per option in the vote's order: option "=" count
    QStringList NotVoted; // ids of the participants who have not voted yet
};
