#include "session/Conversations.h"

#include "core/DataModule.h"
#include "session/ChatLog.h"

#include <algorithm>

namespace {
const QString ColleaguePrefix = QStringLiteral("1:");
const QString MeetingPrefix = QStringLiteral("2:");

QString MeetingIdOf(const QString& key)
{
    return TConversations::IsMeetingKey(key) ? TConversations::IdOf(key) : QStringLiteral("0");
}
} // namespace

TConversations::TConversations(QObject* parent) : QObject(parent) {}

QString TConversations::ColleagueKey(const QString& colleagueId)
{
    return ColleaguePrefix + colleagueId;
}

QString TConversations::MeetingKey(const QString& meetingId)
{
    return MeetingPrefix + meetingId;
}

bool TConversations::IsMeetingKey(const QString& key)
{
    return key.startsWith(MeetingPrefix);
}

QString TConversations::IdOf(const QString& key)
{
    return key.mid(2);
}

TQvDatabase* TConversations::Database() const
{
    return m_db ? m_db : CurrentAccount().Database;
}

void TConversations::SetLineCap(int lines)
{
    m_cap = std::max(1, lines);
    for (auto& [key, chat] : m_chats)
        Trim(chat);
}

TConversations::TChat& TConversations::ChatOf(const QString& key)
{
    return m_chats[key];
}

void TConversations::Trim(TChat& chat)
{
    // The oldest read lines go first; unread ones stay until their window takes them.
    auto read = int(chat.Lines.size()) - chat.Unread;
    for (auto it = chat.Lines.begin(); read > m_cap && it != chat.Lines.end();) {
        if (it->State == TLineState::Unread) {
            ++it;
            continue;
        }
        it = chat.Lines.erase(it);
        --read;
    }
}

void TConversations::Append(const QString& key, TChat& chat, const TChatLine& line, bool* added)
{
    chat.Lines.push_back(line);
    if (added)
        *added = true;
    const bool unread = line.State == TLineState::Unread;
    if (unread) {
        ++chat.Unread;
        ++m_unreadTotal;
        chat.LastUnread = ++m_order;
    }
    Trim(chat);
    emit LineAdded(key, line);
    if (unread)
        emit UnreadChanged(key, chat.Unread);
}

void TConversations::Add(const QString& key, const TChatLine& line)
{
    if (key.size() <= 2)
        return;
    bool added = false;
    try {
        Append(key, ChatOf(key), line, &added);
    } catch (...) {
        // Not shown to its end: the line goes, so that its copy, shown again, is there once.
        // (Not added at all, nothing goes: an earlier line like it stays.)
        const auto chat = added ? m_chats.find(key) : m_chats.end();
        if (chat != m_chats.end()) {
            auto& lines = chat->second.Lines;
            const auto it = std::find_if(lines.rbegin(), lines.rend(), [&line](const TChatLine& l) {
                return l.SenderId == line.SenderId && l.Time == line.Time && l.MsgType == line.MsgType &&
                       l.Content == line.Content;
            });
            if (it != lines.rend()) {
                if (it->State == TLineState::Unread) {
                    --chat->second.Unread;
                    --m_unreadTotal;
                }
                lines.erase(std::next(it).base());
            }
        }
        throw;
    }
}

bool TConversations::Log(const QString& key, const TChatLine& line, const QString& deliveryId, QString* error)
{
    return SaveChatRecord(Database(), line.SenderName, line.Content, MeetingIdOf(key), line.Time,
                          line.SenderId, deliveryId, false, error);
}

QString TConversations::Admit(int command, const TIncomingMessage& message, quint64 link, TAdmitted* admitted,
                              quint32 sequence)
{
    if (admitted)
        *admitted = TAdmitted::New;
    QString copyOf;
    QString identity = m_duplicates.Admit(command, message, link, &copyOf, sequence);
    if (identity.isEmpty() && m_unshown.remove(copyOf)) {
        // Its row is there: it is shown. Its row gone (with a commit that failed), it is
        // handled whole.
        m_unstored.remove(copyOf);
        if (admitted && Delivered(copyOf))
            *admitted = TAdmitted::ShowAgain;
        return copyOf;
    }
    if (identity.isEmpty() && m_unstored.contains(copyOf)) {
        if (!Delivered(copyOf)) {
            if (admitted)
                *admitted = TAdmitted::StoreAgain;
            return copyOf;
        }
        m_unstored.remove(copyOf);
    }
    // A line stored on an earlier connection or run keeps its identity in its row.
    if (!identity.isEmpty() && Delivered(identity))
        identity.clear();
    return identity;
}

void TConversations::Unstored(const QString& identity)
{
    if (!identity.isEmpty())
        m_unstored.insert(identity);
}

void TConversations::Unshown(const QString& identity)
{
    if (!identity.isEmpty())
        m_unshown.insert(identity);
}

bool TConversations::Delivered(const QString& deliveryId) const
{
    return ChatRecordDelivered(Database(), deliveryId);
}

void TConversations::AddOwn(const QString& peerId, const QString& meetingId, const TChatLine& line)
{
    const bool group = !meetingId.isEmpty() && meetingId != QStringLiteral("0");
    SaveChatRecord(Database(), line.SenderName, line.Content, group ? meetingId : QStringLiteral("0"),
                   line.Time, peerId.toLongLong(), {}, line.Kind == TLineKind::Notice);
    TChatLine own = line;
    own.State = TLineState::Own;
    const QString key = group ? MeetingKey(meetingId) : ColleagueKey(peerId);
    Append(key, ChatOf(key), own);
}

int TConversations::MarkUndelivered(const QStringList& peerIds, const QString& meetingId,
                                    const QByteArray& content, bool undelivered)
{
    const bool group = !meetingId.isEmpty() && meetingId != QStringLiteral("0");
    QStringList keys;
    if (group)
        keys << MeetingKey(meetingId);
    else
        for (const QString& peer : peerIds)
            keys << ColleagueKey(peer);
    for (const QString& key : keys) {
        const auto found = m_chats.find(key);
        if (found == m_chats.end())
            continue;
        auto& lines = found->second.Lines;
        const auto it = std::find_if(lines.rbegin(), lines.rend(), [&](const TChatLine& l) {
            return l.State == TLineState::Own && l.Content == content && l.Undelivered != undelivered;
        });
        if (it != lines.rend())
            it->Undelivered = undelivered;
    }
    return MarkChatRecordUndelivered(Database(), peerIds, group ? meetingId : QStringLiteral("0"), content,
                                     undelivered);
}

QList<TChatLine> TConversations::Lines(const QString& key) const
{
    const auto found = m_chats.find(key);
    if (found == m_chats.end())
        return {};
    return QList<TChatLine>(found->second.Lines.begin(), found->second.Lines.end());
}

QList<TChatLine> TConversations::TakeUnread(const QString& key,
                                            const std::function<bool(const TChatLine&)>& accept)
{
    QList<TChatLine> taken;
    const auto found = m_chats.find(key);
    if (found == m_chats.end() || found->second.Unread == 0)
        return taken;
    TChat& chat = found->second;
    for (TChatLine& line : chat.Lines)
        if (line.State == TLineState::Unread && (!accept || accept(line))) {
            taken << line;
            line.State = TLineState::Window;
        }
    if (taken.isEmpty())
        return taken;
    chat.Unread -= int(taken.size());
    m_unreadTotal -= int(taken.size());
    Trim(chat);
    emit UnreadChanged(key, chat.Unread);
    return taken;
}

int TConversations::UnreadCount(const QString& key) const
{
    const auto found = m_chats.find(key);
    return found == m_chats.end() ? 0 : found->second.Unread;
}

QList<TChatLine> TConversations::PendingOffers(const QString& key) const
{
    QList<TChatLine> offers;
    const auto found = m_chats.find(key);
    if (found != m_chats.end())
        for (const TChatLine& line : found->second.Lines)
            if (line.State == TLineState::Unread && line.Kind == TLineKind::FileOffer)
                offers << line;
    return offers;
}

QStringList TConversations::UnreadChats() const
{
    std::vector<std::pair<quint64, QString>> order;
    for (const auto& [key, chat] : m_chats)
        if (chat.Unread > 0)
            order.emplace_back(chat.LastUnread, key);
    std::sort(order.begin(), order.end());
    QStringList keys;
    for (const auto& entry : order)
        keys << entry.second;
    return keys;
}

void TConversations::AddPending(const QString& key, int imageIndex)
{
    if (key.size() <= 2)
        return;
    m_pending.append({key, imageIndex});
    emit PendingChanged();
}

int TConversations::RemovePending(const QString& key)
{
    return RemovePendingIf([&key](const TPending& entry) { return entry.Key == key; });
}

int TConversations::RemovePendingIf(const std::function<bool(const TPending&)>& gone)
{
    const auto removed = m_pending.removeIf(gone);
    if (removed > 0)
        emit PendingChanged();
    return int(removed);
}

bool TConversations::ShowChat(const QString& key, QObject* window)
{
    if (key.isEmpty() || !window || m_shown.contains(key))
        return false;
    m_shown.insert(key, window);
    // A window destroyed without HideChat (an owner going first) withdraws its chat too.
    connect(window, &QObject::destroyed, this, [this, key, window] { HideChat(key, window); });
    return true;
}

void TConversations::HideChat(const QString& key, const QObject* window)
{
    const auto it = m_shown.constFind(key);
    if (it != m_shown.cend() && it.value() == window)
        m_shown.erase(it);
}

bool TConversations::ShowPreview(QObject* window)
{
    if (!window || m_preview)
        return false;
    m_preview = window;
    connect(window, &QObject::destroyed, this, [this, window] { HidePreview(window); });
    return true;
}

void TConversations::HidePreview(const QObject* window)
{
    if (m_preview == window)
        m_preview = nullptr;
}

void TConversations::Clear()
{
    ForgetDeliveries();
    m_preview = nullptr;
    const QStringList waiting = UnreadChats();
    m_chats.clear();
    m_unreadTotal = 0;
    const bool pending = !m_pending.isEmpty();
    m_pending.clear();
    for (const QString& key : waiting)
        emit UnreadChanged(key, 0);
    if (pending)
        emit PendingChanged();
}

TConversations& Conversations()
{
    static TConversations store;
    return store;
}
