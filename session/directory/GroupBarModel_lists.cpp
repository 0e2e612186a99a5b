// TGroupBarModel::LoadList: the organisation (reply 121) and the meeting rooms,
// multi-person chats and votes (reply 122) as XML documents, applied to the nodes.
#include "session/directory/GroupBarModel.h"

#include "core/WriteLog.h"
#include "platform/Gbk.h"
#include "session/commands/MeetingList.h"
#include "session/commands/Organisation.h"
#include "session/commands/Presence.h"

#include <QScopeGuard>
#include <QStringDecoder>
#include <QVarLengthArray>

using namespace command;

namespace {

// The record of the given type a node holds (a list read again changes it in place), or a
// new one when it holds none.
template <class T> std::shared_ptr<T> RecordOrNew(const TItemData& item)
{
    if (const auto* held = std::get_if<std::shared_ptr<T>>(&item); held && *held)
        return *held;
    return std::make_shared<T>();
}

// Removes characters with codes up to 32 from both ends.
QString TrimControl(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 32)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

// Base64 (standard alphabet, line breaks ignored) of code-page-936 text. Lists hold
// tens of thousands of such fields, so one decoder serves them all (loads run on the
// main thread only).
QString DecodeBase64(QStringView text)
{
    if (text.isEmpty())
        return {};
    QVarLengthArray<char, 256> latin1(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        latin1[i] = char(text[i].unicode() < 0x100 ? text[i].unicode() : '?');
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromRawData(latin1.data(), latin1.size()));
    bool ascii = true;
    for (char c : bytes)
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(bytes);
    static QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return gbk::decode(bytes);
    return decoder.decode(bytes);
}

// Copies the text where it differs; true when it did.
bool Assign(QString& to, QStringView from)
{
    if (to == from)
        return false;
    to = from.toString();
    return true;
}

template <typename T> bool Assign(T& to, const T& from)
{
    if (to == from)
        return false;
    to = from;
    return true;
}

// What a user's Base64 fields said at the last load, and what they were read as: a reload
// that finds both unchanged keeps the texts instead of decoding them again.
constexpr size_t FieldSeed = 0x9e3779b97f4a7c15ull;
size_t RawHash(const TOrgRecord& ev)
{
    return qHashMulti(FieldSeed, ev.Fields[XM], ev.Fields[NC], ev.Fields[MOBILE], ev.Fields[TEL],
                      ev.Fields[FX], ev.Fields[EM], ev.Fields[ZW]);
}
size_t ReadHash(const TFriendUser& u)
{
    return qHashMulti(FieldSeed, u.Name, u.Nickname, u.Mobile, u.Phone, u.Fax, u.Email, u.Position);
}

} // namespace

TBarResult TGroupBarModel::LoadList(const QByteArray& text936, int kind)
{
    return LoadList(gbk::decode(text936), kind);
}

TBarResult TGroupBarModel::LoadList(const QString& text, int kind)
{
    const QString body = TrimControl(text);
    if (body.isEmpty())
        return {};
    TBarResult result;
    switch (kind) {
    case listkind::Organisation: {
        // Read the whole document first: a text that is not well-formed loads nothing.
        QString refusal;
        const std::optional<TOrganisation> org = DecodeOrganisation(body, &refusal);
        result = org ? LoadOrganisation(*org) : TBarResult::Fail(refusal);
        break;
    }
    case listkind::MeetingRooms:
    case listkind::Chats:
    case listkind::Votes:
        result = LoadMeetingList(body, kind);
        break;
    default:
        return {};
    }
    if (result)
        m_loaded[kind] = true;
    return result;
}

TBarResult TGroupBarModel::LoadList(const TOrganisation& organisation)
{
    if (organisation.Text.isEmpty())
        return {};
    const TBarResult result = LoadOrganisation(organisation);
    if (result)
        m_loaded[listkind::Organisation] = true;
    return result;
}

TBarResult TGroupBarModel::LoadList(const TMeetingList& list, int kind)
{
    if (kind != listkind::MeetingRooms && kind != listkind::Chats && kind != listkind::Votes)
        return {};
    const TBarResult result = LoadMeetingList(list, kind, MeetingListGroup(kind));
    if (result)
        m_loaded[kind] = true;
    return result;
}

bool TGroupBarModel::ListLoaded(int kind) const
{
    return kind >= 0 && kind < int(std::size(m_loaded)) && m_loaded[kind];
}

TBarResult TGroupBarModel::LoadOrganisation(const TOrganisation& organisation)
{
    if (!organisation.HasRoot)
        return {}; // an empty document, or one of another kind, loads nothing
    const auto& events = organisation.Records;

    const bool reload = m_loaded[listkind::Organisation];
    // A first load into an empty directory is announced to the view as one reset;
    // otherwise the changed rows are announced once per group at the end.
    const bool bulk = Root()->ChildCount() == 0;
    QSet<TBarNode*> touched;
    bool complete = false;
    if (bulk)
        BeginBulkLoad();
    else
        m_batch = &touched;
    auto finish = qScopeGuard([&] {
        m_batch = nullptr;
        if (complete)
            SortAll();
        if (bulk) {
            EndBulkLoad();
            return;
        }
        QSet<TBarNode*> rows = touched;
        for (TBarNode* p : touched)
            if (p)
                rows.insert(p->Parent()); // the counts shown by the groups
        for (TBarNode* p : rows)
            if (p)
                ChangedChildren(p);
    });

    // Groups by caption, first registered first (a reload reuses them by caption).
    QHash<QString, TBarNode*> byCaption;
    if (reload)
        for (TBarNode* g : Groups())
            if (const QString key = g->Data.Caption.toCaseFolded(); !byCaption.contains(key))
                byCaption.insert(key, g);
    std::vector<TBarNode*> stack; // groups being loaded
    QStringList names;            // their name attributes
    int skipped = 0;              // depth inside a group that is not loaded
    for (const TOrgRecord& ev : events) {
        if (ev.Kind == TOrgRecord::GroupEnd) {
            if (skipped > 0)
                --skipped;
            else {
                stack.pop_back();
                names.removeLast();
            }
            continue;
        }
        if (skipped > 0) {
            if (ev.Kind == TOrgRecord::GroupStart)
                ++skipped;
            continue;
        }
        TBarNode* parent = stack.empty() ? nullptr : stack.back();
        if (ev.Kind == TOrgRecord::GroupStart) {
            if (ev.Name.isEmpty()) {
                // A department without a name cannot be shown; it is left out with
                // everything in it.
                AppLog().Add(QStringLiteral("组织列表: 部门没有名称, 已忽略 (id %1)").arg(ev.Id));
                skipped = 1;
                continue;
            }
            TBarNode* group = reload ? byCaption.value(ev.Name.toCaseFolded()) : nullptr;
            if (!group) {
                group = AddGroup(ev.Name, parent);
                if (reload)
                    byCaption.insert(ev.Name.toCaseFolded(), group);
            }
            group->ListKind = listkind::Organisation;
            SetID(group, ev.Id.toString());
            group->Data.IsOutside =
                ev.Type.compare(QLatin1String("outside"), Qt::CaseInsensitive) == 0 ? 1 : 0;
            group->Data.ItemKind = itemkind::Colleague;
            Touch(group);
            stack.push_back(group);
            names.append(ev.Name);
            continue;
        }

        // A user.
        TBarNode* group = parent;
        if (!group)
            continue; // users stand only inside groups
        bool ok = true;
        const QStringView idText = ev.Id.isEmpty() ? QStringView(u"0") : ev.Id;
        const qint64 id = idText.toLongLong(&ok);
        if (!ok)
            return TBarResult::Fail(QStringLiteral("'%1' is not a valid integer value").arg(idText));
        // Nodes carry the id in decimal, so the lookup uses the decimal text too (an id
        // with leading zeros would otherwise never be found again).
        const QString key = QString::number(id);
        TBarNode* found = FindMember(key);
        TBarNode* node = reload ? found : nullptr;
        std::shared_ptr<TFriendUser> record;
        if (found)
            if (auto* shared = std::get_if<std::shared_ptr<TFriendUser>>(&found->Data.ItemData))
                record = *shared;
        const size_t raw = RawHash(ev);
        // The texts are read again unless this node's record still holds what the same
        // fields were read as last time.
        const bool reuse = node && record && node->m_loadedRaw == raw && node->m_loadedRead != 0 &&
                           node->m_loadedRead == ReadHash(*record);
        QString name = reuse ? record->Name : DecodeBase64(ev.Fields[XM]);
        bool changed = !node;
        if (!node)
            node = AddMember(group, name);
        if (!record)
            record = std::make_shared<TFriendUser>();

        TFriendUser& u = *record;
        changed |= Assign(u.ID, id);
        changed |= Assign(u.Name, name);
        if (!reuse) {
            changed |= Assign(u.Nickname, DecodeBase64(ev.Fields[NC]));
            changed |= Assign(u.Mobile, DecodeBase64(ev.Fields[MOBILE]));
            changed |= Assign(u.Phone, DecodeBase64(ev.Fields[TEL]));
            changed |= Assign(u.Fax, DecodeBase64(ev.Fields[FX]));
            changed |= Assign(u.Email, DecodeBase64(ev.Fields[EM]));
            QString position = DecodeBase64(ev.Fields[ZW]);
            while (!position.isEmpty() && position.back() >= QLatin1Char('0') &&
                   position.back() <= QLatin1Char('9'))
                position.chop(1);
            changed |= Assign(u.Position, position);
        }
        changed |= Assign(u.PictureIndex, ev.Fields[TX].isEmpty() ? QStringView(u"0") : ev.Fields[TX]);
        changed |= Assign(u.Sex, ev.Fields[SEX]);
        const int status = ev.Fields[ZT].toInt(&ok);
        changed |= Assign(u.Status, ok ? status : int(presence::Offline));
        changed |= Assign(u.IP, ev.Fields[IP]);
        const int port = ev.Fields[PT].toInt(&ok);
        changed |= Assign(u.Port, ok ? port : 9051);
        changed |= Assign(u.GroupName, QStringView(names.last()));
        changed |= Assign(u.SameLan, GatewayHost(ev.Fields[GIP].toString()) == m_ownGateway &&
                                         u.Status != presence::Offline);
        node->m_loadedRaw = raw;
        if (!reuse) // else the texts are the ones the hash was taken of
            node->m_loadedRead = ReadHash(u);

        node->ListKind = listkind::Organisation;
        node->Data.ItemKind = itemkind::Colleague;
        auto* held = std::get_if<std::shared_ptr<TFriendUser>>(&node->Data.ItemData);
        if (!held || *held != record) {
            node->Data.ItemData = record;
            changed = true;
        }
        SetID(node, key);
        changed |= Assign(node->Data.ImageIndex, ::StatusImageIndex(u));
        if (!changed)
            continue; // nothing shown or kept changed
        Touch(node);
        if (reload)
            SetMemberImageIndex(key, node->Data.ImageIndex);
    }
    complete = true;
    return {};
}

TBarResult TGroupBarModel::LoadMeetingList(const QString& text, int kind)
{
    TBarNode* listGroup = MeetingListGroup(kind);
    QString refusal;
    const std::optional<TMeetingList> list =
        kind == listkind::Votes ? DecodeVoteList(text, &refusal) : DecodeMeetingList(text, &refusal);
    if (!list)
        return TBarResult::Fail(refusal);
    return LoadMeetingList(*list, kind, listGroup);
}

TBarNode* TGroupBarModel::MeetingListGroup(int kind)
{
    const QString caption = kind == listkind::MeetingRooms ? QStringLiteral("会议室")
                            : kind == listkind::Chats      ? QStringLiteral("多人会话")
                                                           : QStringLiteral("投票");
    const bool reload = m_loaded[kind];
    TBarNode* listGroup = reload ? FindGroupByCaption(caption) : nullptr;
    if (!listGroup)
        listGroup = AddGroup(caption);
    listGroup->Data.ItemKind = kind;
    listGroup->ListKind = kind;
    Touch(listGroup);
    return listGroup;
}

TBarResult TGroupBarModel::LoadMeetingList(const TMeetingList& list, int kind, TBarNode* listGroup)
{
    const bool reload = m_loaded[kind];
    if (!list.HasRoot)
        return {};

    const int count = m_pictureCount;
    const int image = count == 0                       ? 0
                      : kind == listkind::MeetingRooms ? count - 1
                      : kind == listkind::Chats        ? count - 6
                                                       : count - 10;
    for (const TListRecord& e : list.Records) {
        QString idList, firstId;
        bool first = true;
        for (const QString& id : e.Ids) {
            if (kind == listkind::Votes) {
                if (id.trimmed().isEmpty())
                    continue;
                idList += id + QLatin1Char(',');
            } else {
                idList += (id.isEmpty() ? QStringLiteral("0") : id) + QLatin1Char(',');
            }
            if (first)
                firstId = id;
            first = false;
        }
        const QString title = DecodeBase64(e.View);

        TBarNode* found = FindMember(e.Name);
        TBarNode* node = reload ? found : nullptr;
        if (!node)
            node = AddMember(listGroup, title);
        node->ListKind = kind;
        node->Data.ItemKind = kind;
        SetID(node, e.Name);
        node->Data.ImageIndex = image;
        if (kind == listkind::Votes) {
            const auto rec = RecordOrNew<TTicketData>(node->Data.ItemData);
            rec->Name = e.Name;
            rec->Title = title;
            rec->IdList = idList;
            rec->FirstId = firstId;
            rec->Single = e.HasSingle ? e.Single : QStringLiteral("true");
            rec->Content = DecodeBase64(e.Content);
            rec->Describe = DecodeBase64(e.Describe);
            rec->NoPassed = e.HasNoPassed ? e.NoPassed : QStringLiteral("true");
            node->Data.ItemData = rec;
        } else {
            const auto rec = RecordOrNew<TMeetingData>(node->Data.ItemData);
            rec->Name = e.Name;
            rec->Title = title;
            rec->IdList = idList;
            rec->FirstId = firstId;
            if (kind == listkind::MeetingRooms)
                rec->Fixed = (e.HasFix ? e.Fix : QStringLiteral("false")).toLower() == QLatin1String("true");
            node->Data.ItemData = rec;
        }
        Touch(node);
    }

    // Chats and votes the server no longer lists go; meeting rooms stay. The test is a
    // plain substring search over the whole text.
    if (kind == listkind::Chats || kind == listkind::Votes) {
        for (int i = listGroup->ChildCount() - 1; i >= 0; --i) {
            TBarNode* child = listGroup->Child(i);
            if (!list.Text.contains(child->Data.ID()))
                DeleteMember(child);
        }
    }
    return {};
}
