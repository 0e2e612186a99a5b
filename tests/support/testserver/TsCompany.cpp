/*
 * Holds the test server's directory data: global server settings and a list of companies. Each
 * company has parameters, departments, accounts, meetings, video meetings and votes. The find
 * helpers scan these lists linearly and return pointers into them, valid only until that list is
 * changed. fromJson builds the whole structure from JSON, filling missing keys with defaults, and
 * toJson writes it back under the same keys. Account ids are checked for uniqueness across all
 * companies on load, which lets the by-id lookups stop at the first match.
 */
#include "tests/support/testserver/TsCompany.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace testserver {

// Matches the login name without regard to case and returns the first such account; fromJson
// checks ids, not names, for repeats, so two accounts may share a name.
Account* Company::findAccount(const QString& accountName)
{
    for (auto& a : accounts)
        if (a.account.compare(accountName, Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

// Linear scan by id; the const overload below returns the same entry.
Account* Company::findUser(qint64 id)
{
    for (auto& a : accounts)
        if (a.id == id)
            return &a;
    return nullptr;
}

const Account* Company::findUser(qint64 id) const
{
    for (const auto& a : accounts)
        if (a.id == id)
            return &a;
    return nullptr;
}

// Meeting, video meeting and vote ids are compared exactly and are not checked for repeats on
// load, so the first entry with an id wins.
Meeting* Company::findMeeting(const QString& id)
{
    for (auto& m : meetings)
        if (m.id == id)
            return &m;
    return nullptr;
}

VideoMeeting* Company::findVideoMeeting(const QString& id)
{
    for (auto& m : videoMeetings)
        if (m.id == id)
            return &m;
    return nullptr;
}

Vote* Company::findVote(const QString& id)
{
    for (auto& v : votes)
        if (v.id == id)
            return &v;
    return nullptr;
}

const Department* Company::findDepartment(qint64 id) const
{
    for (const auto& d : departments)
        if (d.id == id)
            return &d;
    return nullptr;
}

Company* CompanyData::findCompany(const QString& code)
{
    for (auto& c : companies)
        if (c.code == code)
            return &c;
    return nullptr;
}

// Returns the company whose account list holds the id; because fromJson keeps ids unique across
// companies, at most one loaded company can match.
Company* CompanyData::companyOfUser(qint64 id)
{
    for (auto& c : companies)
        if (c.findUser(id))
            return &c;
    return nullptr;
}

// Same search as companyOfUser, but returns the account itself; null when no company has the id.
Account* CompanyData::findUser(qint64 id)
{
    for (auto& c : companies)
        if (Account* a = c.findUser(id))
            return a;
    return nullptr;
}

// Name/value pairs given to a company whose JSON has no "parameters" key; an empty array under
// that key keeps the list empty instead.
QList<QPair<QString, QString>> CompanyData::defaultParameters()
{
    const char* const lines[][2] = {
        {"网络传真", "是"},      {"传真主机", ""},       {"语音短信", "是"},   {"网络电话", "否"},
        {"超长短信", "是"},      {"开通OA", "是"},       {"企业帐号", ""},     {"企业密码", ""},
        {"VOIP许可", ""},        {"VOIP帐号密码", ",,"}, {"视频会议", "否"},   {"视频参数", ""},
        {"移动长度", "60"},      {"联通长度", "70"},     {"小灵通长度", "45"}, {"UC公告栏", "测试公告"},
        {"缴费地址", "不允许"},  {"移动号段", ""},       {"联通G网号段", ""},  {"电信C网号段", ""},
        {"开通彩信", "是"},      {"彩信大小", "51200"},  {"彩信帧数", "10"},   {"铃音格式", "mid,mp3,wav"},
        {"图片格式", "jpg,gif"}, {"排序固定", "否"},     {"短信参数", ""},
    };
    QList<QPair<QString, QString>> out;
    for (const auto& l : lines)
        out.append({QString::fromUtf8(l[0]), QString::fromUtf8(l[1])});
    return out;
}

namespace {

// Takes numbers or numeric strings; a string that is not a number becomes 0, and a value that is
// not an array gives an empty list.
QList<qint64> idList(const QJsonValue& v)
{
    QList<qint64> out;
    for (const auto& x : v.toArray())
        out.append(x.isString() ? x.toString().toLongLong() : qint64(x.toDouble()));
    return out;
}

// Ids are written as JSON numbers, the form idList and num read back.
QJsonArray idArray(const QList<qint64>& ids)
{
    QJsonArray a;
    for (qint64 id : ids)
        a.append(double(id));
    return a;
}

// A non-numeric string gives 0, not def, while a missing key, a bool or any other type gives def.
// Fractions are truncated, e.g. 2.9 gives 2.
qint64 num(const QJsonObject& o, const char* key, qint64 def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString().toLongLong();
    if (v.isDouble())
        return qint64(v.toDouble());
    return def;
}

// A number becomes its integer text, so "id": 12 and "id": "12" both give "12", and any fractional
// part is lost.
QString str(const QJsonObject& o, const char* key, const QString& def = {})
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return def;
}

// Only real JSON booleans count; the string "true" or the number 1 falls back to def.
bool flag(const QJsonObject& o, const char* key, bool def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : def;
}

} // namespace

// Fails with nullopt only on a document that is not an object, or on an account whose id is
// missing, not positive or repeated. Any other missing or mistyped value falls back to a default
// instead of failing.
std::optional<CompanyData> CompanyData::fromJson(const QByteArray& json, QString* error)
{
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &perr);
    // error is written only when a pointer is given. A valid JSON array also ends here through the
    // isObject test, with perr reporting no parse error.
    if (doc.isNull() || !doc.isObject()) {
        if (error)
            *error = QStringLiteral("not a JSON object: %1").arg(perr.errorString());
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    CompanyData data;
    // A missing "settings" value gives an empty object, so each setting keeps the default it
    // already has.
    const QJsonObject s = root.value(QLatin1String("settings")).toObject();
    ServerSettings& st = data.settings;
    st.fileServers = str(s, "fileServers", st.fileServers);
    st.oaUrl = str(s, "oaUrl", st.oaUrl);
    st.sms800 = str(s, "sms800", st.sms800);
    st.gateway = str(s, "gateway", st.gateway);
    st.serverList = str(s, "serverList", st.serverList);
    st.oaExtension = str(s, "oaExtension", st.oaExtension);
    st.imUpdateUrl = str(s, "imUpdateUrl", st.imUpdateUrl);
    st.fileKey = str(s, "fileKey", st.fileKey);
    st.minBuild = int(num(s, "minBuild", st.minBuild));
    st.updateUrl = str(s, "updateUrl", st.updateUrl);

    // seen spans all companies, so an id used in two companies is rejected as a repeat too.
    QList<qint64> seen;
    for (const auto& cv : root.value(QLatin1String("companies")).toArray()) {
        const QJsonObject co = cv.toObject();
        Company c;
        c.code = str(co, "code");
        c.name = str(co, "name");
        c.contactMark = int(num(co, "contactMark", 1));
        if (co.contains(QLatin1String("parameters"))) {
            for (const auto& pv : co.value(QLatin1String("parameters")).toArray()) {
                const QJsonArray p = pv.toArray();
                // Each parameter is a two-element array [name, value]; a missing element reads as
                // an empty string.
                c.parameters.append({p.at(0).toString(), p.at(1).toString()});
            }
        } else {
            c.parameters = defaultParameters();
        }
        for (const auto& dv : co.value(QLatin1String("departments")).toArray()) {
            const QJsonObject d = dv.toObject();
            // Department ids and parents default to 0 and are not checked for repeats or for
            // naming an existing department.
            c.departments.append(
                {num(d, "id", 0), str(d, "name"), num(d, "parent", 0), flag(d, "outside", false)});
        }
        for (const auto& av : co.value(QLatin1String("accounts")).toArray()) {
            const QJsonObject o = av.toObject();
            Account a;
            a.account = str(o, "account");
            a.password = str(o, "password");
            a.id = num(o, "id", 0);
            // An absent key, a non-numeric string, 0 or a negative number all fail here, before
            // the rest of the account is read.
            if (a.id <= 0 || seen.contains(a.id)) {
                if (error)
                    *error = QStringLiteral("account %1: missing or repeated id").arg(a.account);
                return std::nullopt;
            }
            seen.append(a.id);
            // An account's department ids are kept as given, without checking them against
            // c.departments.
            a.departments = idList(o.value(QLatin1String("departments")));
            a.name = str(o, "name");
            a.nickname = str(o, "nickname");
            a.male = flag(o, "sex", true);
            a.age = int(num(o, "age", 30));
            a.title = str(o, "title");
            a.email = str(o, "email");
            a.phone = str(o, "phone");
            a.mobile = str(o, "mobile");
            a.fax = str(o, "fax");
            a.emergency = str(o, "emergency");
            a.enabled = flag(o, "enabled", true);
            a.restricted = flag(o, "restricted", false);
            a.presence = int(num(o, "presence", 1));
            a.ip = str(o, "ip");
            a.port = int(num(o, "port", 9051));
            a.picture = str(o, "picture");
            // pictureNumber is derived, not read: "0" without a picture, otherwise the picture
            // string's length in characters, e.g. a 1234-character picture gives "1234". toJson
            // does not write it.
            a.pictureNumber = a.picture.isEmpty() ? QStringLiteral("0") : QString::number(a.picture.size());
            // Each current Balance value is passed as the fallback, so missing keys keep the
            // Balance defaults.
            const QJsonObject b = o.value(QLatin1String("balance")).toObject();
            Balance& bal = a.balance;
            bal.sms = num(b, "sms", bal.sms);
            bal.faxPages = num(b, "fax", bal.faxPages);
            bal.voip = num(b, "voip", bal.voip);
            bal.voipEnabled = flag(b, "voipOn", bal.voipEnabled);
            bal.videoMeetings = num(b, "video", bal.videoMeetings);
            bal.videoEnabled = flag(b, "videoOn", bal.videoEnabled);
            bal.rmb = num(b, "rmb", bal.rmb);
            bal.voiceSms = num(b, "voiceSms", bal.voiceSms);
            c.accounts.append(a);
        }
        for (const auto& mv : co.value(QLatin1String("meetings")).toArray()) {
            const QJsonObject o = mv.toObject();
            Meeting m;
            m.id = str(o, "id");
            m.title = str(o, "title");
            m.type = int(num(o, "type", 0));
            m.creator = num(o, "creator", 0);
            m.members = idList(o.value(QLatin1String("members")));
            m.fixed = flag(o, "fixed", false);
            c.meetings.append(m);
        }
        for (const auto& mv : co.value(QLatin1String("videoMeetings")).toArray()) {
            const QJsonObject o = mv.toObject();
            c.videoMeetings.append({str(o, "id"), str(o, "title"), num(o, "host", 0),
                                    idList(o.value(QLatin1String("members")))});
        }
        for (const auto& vv : co.value(QLatin1String("votes")).toArray()) {
            const QJsonObject o = vv.toObject();
            Vote v;
            v.id = str(o, "id");
            v.title = str(o, "title");
            v.creator = num(o, "creator", 0);
            v.multi = flag(o, "multi", false);
            v.content = str(o, "content");
            for (const auto& x : o.value(QLatin1String("options")).toArray())
                v.options.append(x.toString());
            v.participants = idList(o.value(QLatin1String("participants")));
            // Ballot keys are user ids stored as JSON object keys, hence strings; a key that is
            // not a number becomes id 0.
            const QJsonObject ballots = o.value(QLatin1String("ballots")).toObject();
            for (auto it = ballots.begin(); it != ballots.end(); ++it) {
                QStringList choices;
                for (const auto& x : it.value().toArray())
                    choices.append(x.toString());
                v.ballots.insert(it.key().toLongLong(), choices);
            }
            c.votes.append(v);
        }
        data.companies.append(c);
    }
    return data;
}

// A file that cannot be opened fails here; its contents otherwise go through fromJson with the
// same error pointer.
std::optional<CompanyData> CompanyData::fromJsonFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot open %1").arg(path);
        return std::nullopt;
    }
    return fromJson(f.readAll(), error);
}

// Writes each field fromJson reads, under the same keys, and leaves out pictureNumber, which
// fromJson derives from picture. Parameters are written even when empty, so a reload never falls
// back to defaultParameters. The output is indented JSON.
QByteArray CompanyData::toJson() const
{
    QJsonObject root;
    QJsonObject s;
    s.insert(QLatin1String("fileServers"), settings.fileServers);
    s.insert(QLatin1String("oaUrl"), settings.oaUrl);
    s.insert(QLatin1String("sms800"), settings.sms800);
    s.insert(QLatin1String("gateway"), settings.gateway);
    s.insert(QLatin1String("serverList"), settings.serverList);
    s.insert(QLatin1String("oaExtension"), settings.oaExtension);
    s.insert(QLatin1String("imUpdateUrl"), settings.imUpdateUrl);
    s.insert(QLatin1String("fileKey"), settings.fileKey);
    s.insert(QLatin1String("minBuild"), settings.minBuild);
    s.insert(QLatin1String("updateUrl"), settings.updateUrl);
    root.insert(QLatin1String("settings"), s);
    QJsonArray companiesArr;
    for (const auto& c : companies) {
        QJsonObject co;
        co.insert(QLatin1String("code"), c.code);
        co.insert(QLatin1String("name"), c.name);
        co.insert(QLatin1String("contactMark"), c.contactMark);
        QJsonArray params;
        // Each parameter becomes a [name, value] array, the form fromJson expects.
        for (const auto& p : c.parameters)
            params.append(QJsonArray{p.first, p.second});
        co.insert(QLatin1String("parameters"), params);
        QJsonArray deps;
        for (const auto& d : c.departments)
            deps.append(QJsonObject{{"id", double(d.id)},
                                    {"name", d.name},
                                    {"parent", double(d.parent)},
                                    {"outside", d.outside}});
        co.insert(QLatin1String("departments"), deps);
        QJsonArray accs;
        for (const auto& a : c.accounts) {
            QJsonObject o{{"account", a.account},   {"password", a.password},
                          {"id", double(a.id)},     {"departments", idArray(a.departments)},
                          {"name", a.name},         {"nickname", a.nickname},
                          {"sex", a.male},          {"age", a.age},
                          {"title", a.title},       {"email", a.email},
                          {"phone", a.phone},       {"mobile", a.mobile},
                          {"fax", a.fax},           {"emergency", a.emergency},
                          {"enabled", a.enabled},   {"restricted", a.restricted},
                          {"presence", a.presence}, {"ip", a.ip},
                          {"port", a.port},         {"picture", a.picture}};
            const Balance& b = a.balance;
            o.insert(QLatin1String("balance"), QJsonObject{{"sms", double(b.sms)},
                                                           {"fax", double(b.faxPages)},
                                                           {"voip", double(b.voip)},
                                                           {"voipOn", b.voipEnabled},
                                                           {"video", double(b.videoMeetings)},
                                                           {"videoOn", b.videoEnabled},
                                                           {"rmb", double(b.rmb)},
                                                           {"voiceSms", double(b.voiceSms)}});
            accs.append(o);
        }
        co.insert(QLatin1String("accounts"), accs);
        QJsonArray meets;
        for (const auto& m : c.meetings)
            meets.append(QJsonObject{{"id", m.id},
                                     {"title", m.title},
                                     {"type", m.type},
                                     {"creator", double(m.creator)},
                                     {"members", idArray(m.members)},
                                     {"fixed", m.fixed}});
        co.insert(QLatin1String("meetings"), meets);
        QJsonArray videos;
        for (const auto& m : c.videoMeetings)
            videos.append(QJsonObject{
                {"id", m.id}, {"title", m.title}, {"host", double(m.host)}, {"members", idArray(m.members)}});
        co.insert(QLatin1String("videoMeetings"), videos);
        QJsonArray votesArr;
        for (const auto& v : c.votes) {
            QJsonObject ballots;
            for (auto it = v.ballots.begin(); it != v.ballots.end(); ++it)
                ballots.insert(QString::number(it.key()), QJsonArray::fromStringList(it.value()));
            votesArr.append(QJsonObject{{"id", v.id},
                                        {"title", v.title},
                                        {"creator", double(v.creator)},
                                        {"multi", v.multi},
                                        {"content", v.content},
                                        {"options", QJsonArray::fromStringList(v.options)},
                                        {"participants", idArray(v.participants)},
                                        {"ballots", ballots}});
        }
        co.insert(QLatin1String("votes"), votesArr);
        companiesArr.append(co);
    }
    root.insert(QLatin1String("companies"), companiesArr);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace testserver
