/*
 * Keeps the process's one colleague directory in a function-local static. Setting a new one
 * destroys the previous one, and getting it never hands over ownership.
 */
#include "conversations/ColleagueDirectoryService.h"

namespace {

std::unique_ptr<IColleagueDirectory>& Current()
{
    static std::unique_ptr<IColleagueDirectory> directory;
    return directory;
}

} // namespace

const IColleagueDirectory* ColleagueDirectory()
{
    return Current().get();
}

void SetColleagueDirectory(std::unique_ptr<IColleagueDirectory> directory)
{
    Current() = std::move(directory);
}
