/*
 * Keeps the one account of the program as a function-local static, created on first use.
 */
#include "core/Account.h"

TAccount& CurrentAccount()
{
    static TAccount account;
    return account;
}
