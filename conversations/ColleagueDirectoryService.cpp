#include "conversations/ColleagueDirectoryService.h"

TColleagueDirectory& ColleagueDirectory()
{
    static TColleagueDirectory directory;
    return directory;
}
