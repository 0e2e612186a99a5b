#pragma once
// The signed-in account's state: its folder, and what the program keeps per account.
#include "core/AccountSettings.h"

#include <QString>
#include <atomic>

// The server to sign in at and the proxy to reach it through: config/Im.ini, section
// CurrentConfig (LoadGateSettings reads them, SaveGateSettings writes them).
struct TServerParams {
    bool UseGate = false;
    QString GateIp;
    int GatePort = 9900;
    int ProxyClass = 0; // 0 none, 1 SOCKS 5
    QString ProxyHost;
    int ProxyPort = 0;
    QString ProxyUser;
    QString ProxyPass; // kept as Im.ini holds it
};

// Carriers' three-digit number prefixes, comma separated. Empty until the server
// parameters arrive (SetCarrierPrefixLists).
struct TPhonePrefixes {
    QString Mobile;
    QString Unicom;
    QString Telecom;
};

class TDataModule1;
class TQvClient;
class TQvDatabase;
class TSeverInfo;

class TAccount {
public:
    // The data module of the running program and the shared objects it owns (nullptr
    // before start-up, until DataModuleCreate made them, and in tests that set them).
    TDataModule1* Data = nullptr;
    TQvClient* Client = nullptr;     // the session with the server
    TQvDatabase* Database = nullptr; // the account's local databases
    TSeverInfo* Servers = nullptr;   // config/server.bin
    QString UserDir;                 // the account's folder (ends with '/'), set by a successful sign-in
    TServerParams Server;
    TUserPreferences Prefs; // User.cfg, filled by LoadUserSettings
    TChatFont ChatFont;
    TPhonePrefixes PhonePrefixes;
    // Lead days of the SMS workbench's reminder lists (config/Im.ini, see ReminderLeadDays.h);
    // read by the birthday list from its own thread.
    std::atomic<int> LimitDateBefore{0};
    std::atomic<int> BirthdayDateBefore{0};
};

// The account of the running program (fields empty before the sign-in). The session and
// the windows reach the account's state through it.
TAccount& CurrentAccount();
