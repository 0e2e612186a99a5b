#pragma once
// State of the test communication server: companies, their organisation tree, accounts with profile and
// presence, meeting rooms and multi-person chats, video meetings, votes with ballots, balances and the
// server parameters of reply 109. Plain values: a test builds them in code or loads them from JSON.
//
// JSON form (every field optional unless said; see tools/demo-company.json for a full example):
// {
//   "settings": { "fileServers": "127.0.0.2:9902", "oaUrl": "...", "sms800": "...", "gateway": "",
//                 "serverList": "", "oaExtension": "", "imUpdateUrl": "...", "fileKey": "...",
//                 "minBuild": 0, "updateUrl": "..." },
//   "companies": [ {
//     "code": "8001", "name": "...", "contactMark": 1,
//     "parameters": [ ["网络传真", "是"], ... ]          (lines name=value of reply 109, in order)
//     "departments": [ { "id": 1, "name": "研发部", "parent": 0, "outside": false } ],
//     "accounts": [ { "account": "demo", "password": "123456", "id": 10000001, "departments": [1],
//                     "name": "张三", "nickname": "", "sex": true, "age": 30, "title": "经理",
//                     "email": "", "phone": "", "mobile": "", "fax": "", "emergency": "",
//                     "presence": 1, "ip": "", "port": 9051, "enabled": true, "restricted": false,
//                     "picture": "<Base64 text of a picture file>",
//                     "balance": { "sms": 500, "fax": 20, "voip": 0, "voipOn": false, "video": 0,
//                                  "videoOn": false, "rmb": 12345, "voiceSms": 2147483647 } } ],
//     "meetings": [ { "id": "...", "title": "...", "type": 0 (room) | 1 (multi-person chat),
//                     "creator": 10000001, "members": [ ... ], "fixed": false } ],
//     "videoMeetings": [ { "id": "CONF1", "title": "...", "host": 10000001, "members": [ ... ] } ],
//     "votes": [ { "id": "...", "title": "...", "creator": 10000001, "multi": false, "content": "...",
//                  "options": [ "A", "B" ], "participants": [ ... ], "ballots": { "10000002": ["A"] } } ]
//   } ]
// }
// Texts are Unicode in JSON; the server encodes them for the wire. Account names compare
// case-insensitively within a company; user ids are unique across the whole server.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace testserver {

// Reply 105. 2147483647 stands for unlimited.
struct Balance {
    int status = 0;
    qint64 sms = 500;
    qint64 faxPages = 20;
    qint64 voip = 0; // thousandths of a yuan
    bool voipEnabled = false;
    qint64 videoMeetings = 0;
    bool videoEnabled = false;
    qint64 rmb = 12345; // thousandths of a yuan
    qint64 voiceSms = 2147483647;
};

struct Department {
    qint64 id = 0;
    QString name;
    qint64 parent = 0; // 0 = top level
    bool outside = false;
};

struct Account {
    QString account;
    QString password;
    qint64 id = 0;
    QList<qint64> departments; // the first one is the home department (部门, 部门ID of the login reply)
    QString name, nickname;
    bool male = true;
    int age = 30;
    QString title, email, phone, mobile, fax, emergency;
    bool enabled = true;     // false: login status 4
    bool restricted = false; // true: login status 6
    QString picture;         // Base64 text of the uploaded picture, as uploaded; empty = none
    QString pictureNumber = QStringLiteral("0"); // tx: "0" or the length of picture
    Balance balance;
    // Live values, kept up to date by the server.
    int presence = 1;   // 0 online, 1 offline, 2 hidden, 3 away, 5 on mobile
    QString ip;         // address the client reported (本机ip)
    int port = 9051;    // its listener (监听端口)
    QString observedIp; // address the server saw
};

struct Meeting {
    QString id; // 会议名称 / group name
    QString title;
    int type = 0; // 0 meeting room, 1 multi-person chat
    qint64 creator = 0;
    QList<qint64> members; // creator first
    bool fixed = false;
};

struct VideoMeeting {
    QString id; // confID
    QString title;
    qint64 host = 0;
    QList<qint64> members; // host first
};

struct Vote {
    QString id;
    QString title;
    qint64 creator = 0;
    bool multi = false;
    QString content;
    QStringList options;
    QList<qint64> participants; // creator first
    QMap<qint64, QStringList> ballots;
};

struct Company {
    QString code;
    QString name;
    int contactMark = 1;
    QList<QPair<QString, QString>> parameters; // reply 109 lines
    QList<Department> departments;
    QList<Account> accounts;
    QList<Meeting> meetings;
    QList<VideoMeeting> videoMeetings;
    QList<Vote> votes;

    Account* findAccount(const QString& accountName);
    Account* findUser(qint64 id);
    const Account* findUser(qint64 id) const;
    Meeting* findMeeting(const QString& id);
    VideoMeeting* findVideoMeeting(const QString& id);
    Vote* findVote(const QString& id);
    const Department* findDepartment(qint64 id) const;
};

// Values the login reply hands every client (状态描述), and the version policy. The web
// addresses name the demo's web site on 127.0.0.1:9905 (tavimo-testserver --meeting-service
// 9905, as scripts/run.sh starts it; see tests/support/DemoWebSite.h).
struct ServerSettings {
    QString fileServers = QStringLiteral("127.0.0.2:9902"); // transfers never dial 127.0.0.1
    QString oaUrl = QStringLiteral("http://127.0.0.1:9905/");
    QString sms800 = QStringLiteral("http://127.0.0.1:9905/feedback");
    QString gateway;    // 网关ip and every gip; empty = "127.0.0.1:<listening port>"
    QString serverList; // serverlist; empty = "127.0.0.1:<listening port>"
    QString oaExtension;
    QString imUpdateUrl = QStringLiteral("http://127.0.0.1:9905/update/files.ini");
    QString fileKey = QStringLiteral("0123456789abcdef");
    int minBuild = 0; // a login announcing a lower 软件版本号 gets status 8
    QString updateUrl = QStringLiteral("http://127.0.0.1:9905/update/files.ini");
};

struct CompanyData {
    ServerSettings settings;
    QList<Company> companies;

    Company* findCompany(const QString& code);
    // The company holding user id, or nullptr.
    Company* companyOfUser(qint64 id);
    Account* findUser(qint64 id);

    // The parameters every company gets unless its own list says otherwise: keep the client off outside
    // services (no video conferencing, payment button hidden).
    static QList<QPair<QString, QString>> defaultParameters();

    static std::optional<CompanyData> fromJson(const QByteArray& json, QString* error);
    static std::optional<CompanyData> fromJsonFile(const QString& path, QString* error);
    QByteArray toJson() const;
};

} // namespace testserver
