/*
 * A single TChatRequests for the whole process, created on first call.
 */
#include "session/ChatRequests.h"

TChatRequests& ChatRequests()
{
    static TChatRequests requests;
    return requests;
}
