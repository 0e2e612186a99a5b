/*
 * Connects the transfer library's transfers to the item panels of chat windows. Each area is found
 * by group id, or by UCID when the group id is empty. It holds its parent widget, its panel, and
 * one TProxyPanelLink per transfer shown, which feeds the proxy's status, progress, offer-closed
 * and finished callbacks into that transfer's item. Clicks come back through the panel's
 * OnBtnClick to LinkClicked, which accepts, saves or cancels. The host chat is told of results
 * through OnPeerLinkEvent as lists of name=value lines. Links are freed by freeLink, mostly
 * deferred through RemoveLinkLater, and m_alive stops deferred work once the manager is destroyed.
 */
#include "conversations/TransferPanelManager.h"

#include "filetransfer/FileXmlOperationUt.h"
#include "filetransfer/TransLibrary.h"
#include "filetransfer/ULibFun.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using transfer::TDirection;
using transfer::TTransProxy;

namespace {

// RegisterArea looks for a panel of this name among the parent's direct children, so registering
// the same parent again reuses its panel.
const QString kPanelName = QStringLiteral("Wq_TransFileArea");

// Returns the value of the first line that starts with name=, e.g. "Result=abc" gives "abc"; it is
// empty when no line matches.
QString lineValue(const QStringList& lines, const QString& name)
{
    const QString prefix = name + u'=';
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

QPixmap itemIcon(const TTransProxy& t)
{
    static QFileIconProvider provider;
    QIcon icon;
    // Folders get the folder icon and sent files that exist get their own icon; anything else,
    // such as a received file not yet on disk, gets the generic file icon.
    const bool folder = !t.FolderInfo().isEmpty();
    if (folder)
        icon = provider.icon(QFileIconProvider::Folder);
    else if (t.Direction() == TDirection::Send && QFileInfo::exists(t.Path()))
        icon = provider.icon(QFileInfo(t.Path()));
    else
        icon = provider.icon(QFileIconProvider::File);
    return icon.pixmap(32, 32);
}

} // namespace

TTransPanelDialogs DefaultTransPanelDialogs()
{
    TTransPanelDialogs d;
    // Ask counts only mrYes as agreement; any other answer is a refusal.
    d.Ask = [](QWidget* parent, const QString& text) {
        return TSkinMessage::Show(parent, text, TMessageKind::Question, QStringLiteral("询问")) == mrYes;
    };
    d.Inform = [](QWidget* parent, const QString& text) {
        TSkinMessage::Show(parent, text, TMessageKind::Information, QStringLiteral("提示"));
    };
    d.SaveFile = [](QWidget* parent, const QString& title, const QString& name, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, title, name, filter);
    };
    d.ChooseFolder = [](QWidget* parent, const QString& caption) {
        return QFileDialog::getExistingDirectory(parent, caption);
    };
    return d;
}

TProxyPanelLink::TProxyPanelLink(TTransControlManager& manager, TTransControlItem& area, TTransProxy& t,
                                 TWqWorkItem* shown)
    : Transfer(&t), Item(shown), Area(&area)
{
    // Each callback reaches the item only through LiveItem, so it does nothing once the area's
    // panel is gone.
    t.OnStatus = [this](const QString& text) {
        if (TWqWorkItem* item = LiveItem()) {
            item->LabelC = QStringLiteral("状态:") + text;
            item->Refresh();
        }
    };
    t.OnProgress = [this](quint64 done, quint64 total) {
        TWqWorkItem* item = LiveItem();
        if (!item)
            return;
        // The bar counts in KiB so that sizes past 2 GiB fit its int range.
        item->ProgressBar->setMaximum(int(std::max<quint64>(total / 1024, 1)));
        item->ProgressBar->setValue(int(total ? done / 1024 : 0));
        // Once done reaches or passes the total, the bar is set exactly full.
        if (total && done >= total)
            item->ProgressBar->setValue(item->ProgressBar->maximum());
    };
    t.OnOfferClosed = [this, &manager] {
        if (TWqWorkItem* item = LiveItem()) {
            item->SetButtonEnabled(translink::Receive, false);
            item->SetButtonEnabled(translink::SaveAs, false);
            item->Refresh();
        }
        // An offer that has closed no longer counts as waiting, so the accept buttons are
        // recomputed.
        manager.refreshAcceptBar(Area->Parent);
    };
    t.OnFinished = [this, &manager](const QString& path, quint64 size, quint64 done) {
        manager.finished(*this, path, size, done);
    };
}

TWqWorkItem* TProxyPanelLink::LiveItem() const
{
    // Panel is a guarded pointer; once the panel is destroyed, Item is no longer handed out.
    return Area->Panel.isNull() ? nullptr : Item;
}

TTransControlManager::TTransControlManager(transfer::TTransLibrary& library) : m_lib(library) {}

TTransControlManager::~TTransControlManager()
{
    *m_alive = false;
    // Each link is freed through freeLink, which also removes its transfer from the library.
    for (auto& area : m_areas)
        while (!area->Links.empty())
            freeLink(area->Links.front().get());
}

TTransControlItem* TTransControlManager::findArea(const QString& groupId, const QString& ucid) const
{
    // With a group id only the group id has to match; with an empty one the UCID has to match as
    // well. For example, ("", "u1") finds only the area ("", "u1"), while ("g", x) finds the area
    // of group g whatever x is.
    for (const auto& area : m_areas)
        if (area->GroupID == groupId && (!groupId.isEmpty() || area->UCID == ucid))
            return area.get();
    return nullptr;
}

TTransControlItem* TTransControlManager::GetArea(const QString& groupId, const QString& ucid) const
{
    TTransControlItem* area = findArea(groupId, ucid);
    // Only areas whose parent widget and panel both still exist are returned.
    return area && area->Parent && area->Panel ? area : nullptr;
}

TWqItemPanel* TTransControlManager::PanelOf(const QString& groupId, const QString& ucid) const
{
    TTransControlItem* area = GetArea(groupId, ucid);
    return area ? area->Panel.data() : nullptr;
}

int TTransControlManager::ItemCount(const QString& groupId, const QString& ucid) const
{
    TTransControlItem* area = GetArea(groupId, ucid);
    TWqItemPanel* panel = area ? area->Panel.data() : nullptr;
    return panel ? panel->Count() : 0;
}

void TTransControlManager::RegisterArea(const QString& groupId, const QString& ucid, QObject* parentObject)
{
    auto* parent = qobject_cast<QWidget*>(parentObject);
    // A parent that is not a widget is ignored.
    if (!parent)
        return;
    // Registering known keys again updates the existing area instead of adding a second one.
    TTransControlItem* area = findArea(groupId, ucid);
    if (!area) {
        m_areas.push_back(std::make_unique<TTransControlItem>());
        area = m_areas.back().get();
    }
    area->GroupID = groupId;
    area->UCID = ucid;
    area->Parent = parent;
    auto* panel = parent->findChild<TWqItemPanel*>(kPanelName, Qt::FindDirectChildrenOnly);
    if (!panel) {
        panel = new TWqItemPanel(parent);
        panel->setObjectName(kPanelName);
        // A new panel joins the parent's layout when there is one; otherwise it is sized once to
        // the parent.
        if (parent->layout())
            parent->layout()->addWidget(panel);
        else
            panel->setGeometry(parent->rect());
    }
    area->Panel = panel;
    // The callback captures the keys, not the area, and looks the area up again on each click; the
    // weak pointer makes clicks do nothing once the manager has been destroyed.
    panel->OnBtnClick = [this, alive = std::weak_ptr<bool>(m_alive), groupId, ucid](TWqWorkItem* item,
                                                                                    int tag) {
        if (alive.expired())
            return;
        TTransControlItem* a = GetArea(groupId, ucid);
        if (TProxyPanelLink* link = a ? linkOf(*a, item) : nullptr)
            LinkClicked(*link, tag);
    };
    // Transfers the library already holds for this peer are shown at once; AddTransferItem skips
    // any that are already linked.
    for (TTransProxy* t : m_lib.Transfers().Transfers()) {
        const transfer::TLinkTransHost peer = t->Peer();
        if (peer.GroupID == groupId && (!groupId.isEmpty() || peer.UCID == ucid))
            AddTransferItem(groupId, ucid, *t);
    }
    refreshAcceptBar(parent);
}

void TTransControlManager::refreshAcceptBar(QWidget* parent)
{
    // Only a TTransferPage has accept buttons; any other parent is skipped.
    auto* page = qobject_cast<TTransferPage*>(parent);
    if (!page)
        return;
    // Buttons are enabled when any area of this parent has a received offer in state 0 that is not
    // stopped.
    bool waiting = false;
    for (const auto& area : m_areas)
        if (area->Parent == parent)
            for (const auto& link : area->Links)
                waiting = waiting || (link->Transfer->Direction() == TDirection::Receive &&
                                      link->Transfer->State() == 0 && !link->Transfer->Stopped());
    page->AcceptAllButton->setEnabled(waiting);
    page->SaveAllButton->setEnabled(waiting);
}

TProxyPanelLink* TTransControlManager::linkOf(const TTransControlItem& area, const TWqWorkItem* item) const
{
    for (const auto& link : area.Links)
        if (link->Item == item)
            return link.get();
    return nullptr;
}

void TTransControlManager::AddTransferItem(const QString& groupId, const QString& ucid, TTransProxy& t)
{
    TTransControlItem* area = GetArea(groupId, ucid);
    if (!area)
        return;
    // Each transfer gets at most one link per area.
    for (const auto& link : area->Links)
        if (link->Transfer == &t)
            return;
    TWqItemPanel* panel = area->Panel.data();
    if (!panel)
        return;
    // The item is keyed by the transfer's OwnTag, so a tag already in the panel reuses its item.
    TWqWorkItem* item = panel->AddItem(t.OwnTag());
    area->Links.push_back(std::make_unique<TProxyPanelLink>(*this, *area, t, item));
    item->setMinimumHeight(100);
    item->setContentsMargins(5, 5, 5, 5);
    item->LinkSpacing = 8;
    item->AlignC = 0;
    item->ProgressRowHeight = 22;
    item->ProgressBar->setRange(0, 100);
    item->ProgressBar->setValue(0);
    item->ProgressBar->show();
    item->Picture = itemIcon(t);
    item->LabelA = QStringLiteral("文件: ") + transfer::LastComponent(t.Path());
    item->LabelB = QStringLiteral("大小: ") + transfer::SizeText(t.Size(), QStringLiteral("KB"));
    item->LabelC.clear();
    // The peer's name is shown between ※ marks as a link that stays disabled, so it cannot be
    // clicked.
    item->SetButton(QStringLiteral("※") + QueryName(groupId, t.Peer().UCID) + QStringLiteral("※"),
                    translink::Name);
    item->SetButtonEnabled(translink::Name, false);
    if (t.Direction() == TDirection::Send) {
        item->SetButton(QStringLiteral("取消"), translink::Cancel);
    } else {
        // A received offer shows whether it is waiting, expired or cancelled by the sender;
        // Receive and SaveAs are offered only while it is not stopped.
        item->LabelC = !t.Stopped() ? QStringLiteral("状态: 等待您接收...")
                       : t.OfferExpired()
                           ? QStringLiteral("状态: ") + QString::fromUtf16(transfer::kOfferExpiredText)
                           : QStringLiteral("状态: 发送方已取消传输");
        if (!t.Stopped()) {
            item->SetButton(QStringLiteral("接收"), translink::Receive);
            item->SetButton(QStringLiteral("另存为"), translink::SaveAs);
        }
        item->SetButton(QStringLiteral("取消"), translink::Cancel);
    }
    item->Refresh();
    refreshAcceptBar(area->Parent);
}

void TTransControlManager::callHost(QStringList lines)
{
    if (m_lib.Param().OnPeerLinkEvent)
        m_lib.Param().OnPeerLinkEvent(lines);
}

QString TTransControlManager::QueryName(const QString& groupId, const QString& ucid)
{
    // The name is read from a Result= line in the list after the host's handler has run; without
    // one it is empty.
    QStringList lines{QStringLiteral("Action=QUCInfo"), QStringLiteral("GroupID=") + groupId,
                      QStringLiteral("UCID=") + ucid};
    if (m_lib.Param().OnPeerLinkEvent)
        m_lib.Param().OnPeerLinkEvent(lines);
    return lineValue(lines, QStringLiteral("Result"));
}

void TTransControlManager::finished(TProxyPanelLink& link, const QString& path, quint64 size, quint64 done)
{
    TTransProxy& t = *link.Transfer;
    // Fewer bytes done than the size reads as "传输结束", a full transfer as "传输完毕".
    const QString status = done < size ? QStringLiteral("传输结束") : QStringLiteral("传输完毕");
    if (TWqWorkItem* item = link.LiveItem()) {
        item->LabelC = status;
        item->Refresh();
    }
    const bool receiving = t.Direction() == TDirection::Receive;
    const bool folder = !t.FolderInfo().isEmpty();
    const QString localFolder = QDir::fromNativeSeparators(t.FolderInfo());
    // A received folder is named by the last part of its folder info, with one trailing slash
    // removed; anything else is named by the reported path, or the transfer's own path when that
    // is empty.
    const QString name =
        receiving && folder ? transfer::LastComponent(localFolder.chopped(localFolder.endsWith(u'/') ? 1 : 0))
                            : transfer::LastComponent(path.isEmpty() ? t.Path() : path);
    QStringList lines{QStringLiteral("Action=FileTransed"), QStringLiteral("GroupID=") + t.Peer().GroupID,
                      QStringLiteral("UCID=") + t.Peer().UCID,
                      QStringLiteral("MsgInfo=") + QStringLiteral("文件[ %1 ]").arg(name) + status};
    if (receiving) {
        const QString file = path.isEmpty() ? t.Path() : path;
        // For a folder, FileDir and FileName both carry the folder; for a file they carry its
        // folder and the file itself.
        lines << QStringLiteral("FileDir=") + (folder ? localFolder : QFileInfo(file).path())
              << QStringLiteral("FileName=") + (folder ? localFolder : file);
    }
    callHost(lines);
    // Removal is deferred because this runs inside the transfer's own callback.
    RemoveLinkLater(&link);
}

void TTransControlManager::tellHostWithdrawn(const TTransProxy& t)
{
    // A status notice: the chat shows it as a line and keeps it as a note, without a path.
    callHost({QStringLiteral("GroupID=") + t.Peer().GroupID, QStringLiteral("UCID=") + t.Peer().UCID,
              QStringLiteral("MsgInfo=") + QStringLiteral("文件[ %1 ]").arg(t.FileName()) +
                  QStringLiteral("发送方已取消传输"),
              QStringLiteral("Result=HintMsg")});
}

void TTransControlManager::RemoveLinkLater(TProxyPanelLink* link)
{
    // A zero timer runs after the current event, so a caller still using the link finishes first;
    // the link is searched for again because it may already have been freed.
    QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(m_alive), link] {
        if (alive.expired())
            return;
        for (auto& area : m_areas) {
            for (auto& l : area->Links) {
                if (l.get() != link)
                    continue;
                // Keys are copied first because freeLink destroys the link.
                const QString groupId = link->Transfer->Peer().GroupID;
                const QString ucid = link->Transfer->Peer().UCID;
                const bool last = area->Links.size() == 1;
                freeLink(link);
                // Freeing the area's last link also tells the host that all its transfers are
                // done.
                if (last)
                    callHost({QStringLiteral("Action=AllFileTransed"), QStringLiteral("GroupID=") + groupId,
                              QStringLiteral("UCID=") + ucid});
                return;
            }
        }
    });
}

void TTransControlManager::freeLink(TProxyPanelLink* link)
{
    TTransControlItem* area = link->Area;
    const int tag = link->Transfer->OwnTag();
    // The transfer leaves the library first and the item is queued for deletion; erasing the link
    // from Links then destroys the link itself.
    m_lib.Transfers().RemoveTransfer(link->Transfer);
    if (TWqItemPanel* panel = area->Panel.data())
        panel->RemoveItem(tag);
    std::erase_if(area->Links, [link](const auto& l) { return l.get() == link; });
    refreshAcceptBar(area->Parent);
}

void TTransControlManager::CancelTask(const QString& groupId, const QString& ucid, const QString& fileName)
{
    TTransControlItem* area = findArea(groupId, ucid);
    if (!area)
        return;
    // An empty file name cancels the whole area and removes the area too.
    if (fileName.isEmpty()) {
        while (!area->Links.empty())
            freeLink(area->Links.front().get());
        std::erase_if(m_areas, [area](const auto& a) { return a.get() == area; });
        return;
    }
    // Matching uses only the last path component, and only the first matching link is freed.
    const QString name = transfer::LastComponent(QDir::fromNativeSeparators(fileName));
    for (const auto& link : area->Links) {
        if (transfer::LastComponent(link->Transfer->Path()) == name) {
            freeLink(link.get());
            return;
        }
    }
}

bool TTransControlManager::HasTasksIn(const QObject* parent) const
{
    // Counts only areas whose panel still exists and that hold at least one link.
    for (const auto& area : m_areas)
        if (static_cast<const QObject*>(area->Parent.data()) == parent && area->Panel && !area->Links.empty())
            return true;
    return false;
}

bool TTransControlManager::HasUnfinishedTasksIn(const QObject* parent) const
{
    for (const auto& area : m_areas)
        if (static_cast<const QObject*>(area->Parent.data()) == parent && area->Panel)
            for (const auto& link : area->Links)
                if (!link->Transfer->Stopped())
                    return true;
    return false;
}

void TTransControlManager::CancelTasksIn(const QObject* parent)
{
    // Keys are gathered first because CancelTask erases areas from m_areas.
    std::vector<std::pair<QString, QString>> keys;
    for (const auto& area : m_areas)
        if (static_cast<const QObject*>(area->Parent.data()) == parent)
            keys.emplace_back(area->GroupID, area->UCID);
    for (const auto& [groupId, ucid] : keys)
        CancelTask(groupId, ucid, QString());
}

void TTransControlManager::AcceptAll(const QString& groupId, const QString& ucid, const QString& folder)
{
    TTransControlItem* area = GetArea(groupId, ucid);
    // Without a registered area or a target folder, nothing is accepted.
    if (!area || folder.isEmpty())
        return;
    std::vector<TProxyPanelLink*> offers;
    // All state-0 receives are taken, stopped ones included, and listed before any is accepted.
    for (const auto& link : area->Links)
        if (link->Transfer->Direction() == TDirection::Receive && link->Transfer->State() == 0)
            offers.push_back(link.get());
    for (TProxyPanelLink* link : offers)
        acceptInto(*link, folder);
    refreshAcceptBar(area->Parent);
}

bool TTransControlManager::acceptInto(TProxyPanelLink& link, const QString& folder)
{
    TTransProxy& t = *link.Transfer;
    QWidget* parent = link.Area->Parent;
    const QString dir = transfer::IncludeBackslash(QDir::fromNativeSeparators(folder));
    if (!t.FolderInfo().isEmpty()) {
        transfer::TFhXmlOperation xml;
        // Folder info that does not load refuses the accept without a message.
        if (!xml.LoadFromText(t.FolderInfo()))
            return false;
        const QFileInfo top(dir + xml.TopFolderName());
        // Asked by the click handlers and by "accept all" alike: replacing is never silent.
        // A link of that name is not asked about: nothing is received through it.
        if (top.isDir() && !top.isSymLink() &&
            !Dialogs.Ask(parent, QStringLiteral("本地文件夹已经存在,是否覆盖?")))
            return false;
        return m_lib.AcceptInto(t, dir);
    }
    const QString name = transfer::LastComponent(t.Path());
    if (!transfer::IsSafeName(name))
        return m_lib.AcceptInto(t, dir); // refuses and tells the sender
    const QString target = dir + name;
    // An existing target is replaced only when the user agrees.
    if (QFileInfo::exists(target) && !Dialogs.Ask(parent, QStringLiteral("本地文件已经存在,是否覆盖?")))
        return false;
    // The old file stays until the new one is whole; only a folder cannot be replaced.
    if (QFileInfo(target).isDir()) {
        Dialogs.Inform(parent, QStringLiteral("无法覆盖指定文件!"));
        return false;
    }
    return m_lib.AcceptInto(t, dir);
}

void TTransControlManager::saveAs(TProxyPanelLink& link)
{
    TTransProxy& t = *link.Transfer;
    QWidget* parent = link.Area->Parent;
    if (!t.FolderInfo().isEmpty()) {
        const QString folder = Dialogs.ChooseFolder(parent, QStringLiteral("请选择文件保存的路径"));
        if (!folder.isEmpty())
            acceptInto(link, folder);
        return;
    }
    const QString offered = transfer::LastComponent(t.Path());
    const QString ext = QFileInfo(offered).suffix();
    QString filter;
    // For example, an offered "report.pdf" gives the filter "PDF (*.pdf)"; without a suffix there
    // is no filter.
    if (!ext.isEmpty())
        filter = ext.toUpper() + QStringLiteral(" (*.") + ext + u')';
    QString chosen = Dialogs.SaveFile(parent, QStringLiteral("另存为"), offered, filter);
    if (chosen.isEmpty())
        return;
    // For example, "copy" becomes "copy.pdf", while "copy.PDF" is kept as chosen.
    if (!ext.isEmpty() && QFileInfo(chosen).suffix().compare(ext, Qt::CaseInsensitive) != 0)
        chosen += u'.' + ext;
    // The file is closed before the target is checked and before SetFile points the transfer at
    // it.
    t.CloseFile();
    if (QFileInfo(chosen).isDir()) {
        Dialogs.Inform(parent, QStringLiteral("无法覆盖指定文件!"));
        return;
    }
    t.SetFile(chosen, 0, {}); // a file of that name is replaced only when the new one is whole
    t.Accept();
}

void TTransControlManager::LinkClicked(TProxyPanelLink& link, int tag)
{
    TTransControlItem& area = *link.Area;
    switch (tag) {
    case translink::Cancel: {
        TTransProxy& t = *link.Transfer;
        // A file offered and not yet ended is withdrawn: the sender's chat keeps a note of it,
        // in the words the receiver's item shows.
        const int state = t.State();
        // The withdrawal note is sent only for a send in states 1 to 3 that is not stopped and not
        // yet complete.
        if (t.Direction() == TDirection::Send && state >= 1 && state <= 3 && !t.Stopped() &&
            t.Done() < t.Size())
            tellHostWithdrawn(t);
        // The state is set to 5 and the link is freed after this click handler has returned.
        t.SetState(5);
        RemoveLinkLater(&link);
        break;
    }
    case translink::Receive:
        // Receive and SaveAs act only in state 0, so repeated clicks on an accepted offer do
        // nothing.
        if (link.Transfer->State() == 0)
            acceptInto(link, m_lib.Param().ReceiveDir());
        break;
    case translink::SaveAs:
        if (link.Transfer->State() == 0)
            saveAs(link);
        break;
    default:
        break;
    }
    refreshAcceptBar(area.Parent);
    // Every click ends with a check of whether the area is still waiting on any offer.
    beginCheck(area);
}

void TTransControlManager::beginCheck(const TTransControlItem& area)
{
    // While any link is still in state 0 the host is not told; an area with no links sends
    // OtherLinkBegin right away.
    for (const auto& link : area.Links)
        if (link->Transfer->State() == 0)
            return;
    const QString groupId = area.GroupID;
    callHost({QStringLiteral("Action=OtherLinkBegin"), QStringLiteral("GroupID=") + groupId,
              QStringLiteral("UCID=") + area.UCID, QStringLiteral("OtherLinkBegin=true")});
}
