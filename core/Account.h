#pragma once
// The signed-in account's state: its folder, and what the program keeps per account.
#include <QString>

class TAccount {
public:
    QString UserDir; // the account's folder (ends with '/'), set by a successful sign-in
};

// The account of the running program (fields empty before the sign-in). The session and
// the windows reach the account's state through it.
TAccount& CurrentAccount();
