#pragma once
// TTransControlManager: the display areas of the chat windows (one per chat, found by
// group id, or by the peer's id when the group id is empty) and one item per transfer in
// them. TProxyPanelLink binds a transfer to its item: status, progress, and the item's
// links "接收", "另存为" and "取消". The host hears about it through the library's callback
// ("QUCInfo", "FileTransed", "AllFileTransed", "OtherLinkBegin", and the status notice
// "Result=HintMsg" of a withdrawn file). Main thread only.
#include "conversations/TransferPanel.h"
#include "filetransfer/UModDispatch.h"

#include <QPointer>
#include <memory>
#include <vector>

namespace transfer {
class TTransLibrary;
class TTransProxy;
} // namespace transfer

// Link tags of an item.
namespace translink {
constexpr int Name = 1;
constexpr int Receive = 2;
constexpr int Cancel = 3;
constexpr int SaveAs = 5;
} // namespace translink

// The questions and dialogs the links need; replaced by tests.
struct TTransPanelDialogs {
    // Yes/No question with the caption "询问".
    std::function<bool(QWidget* parent, const QString& text)> Ask;
    // A message with the caption "提示".
    std::function<void(QWidget* parent, const QString& text)> Inform;
    // Save dialog: title, offered file name, filter; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& title, const QString& name, const QString& filter)>
        SaveFile;
    // Folder dialog with a caption; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& caption)> ChooseFolder;
};
TTransPanelDialogs DefaultTransPanelDialogs();

class TTransControlManager;
struct TTransControlItem;

class TProxyPanelLink {
public:
    TProxyPanelLink(TTransControlManager& manager, TTransControlItem& area, transfer::TTransProxy& t,
                    TWqWorkItem* item);
    transfer::TTransProxy* Transfer = nullptr;
    TWqWorkItem* Item = nullptr; // an item of Area's panel
    // The item while its panel lives (the chat window may have been closed).
    TWqWorkItem* LiveItem() const;
    TTransControlItem* Area = nullptr;
};

struct TTransControlItem {
    QString GroupID;
    QString UCID;
    QPointer<QWidget> Parent;
    QPointer<TWqItemPanel> Panel;
    std::vector<std::unique_ptr<TProxyPanelLink>> Links;
};

class TTransControlManager : public TTransDisplay {
public:
    explicit TTransControlManager(transfer::TTransLibrary& library);
    ~TTransControlManager() override;

    TTransPanelDialogs Dialogs = DefaultTransPanelDialogs();

    // TTransDisplay
    void RegisterArea(const QString& groupId, const QString& ucid, QObject* parent) override;
    bool HasArea(const QString& groupId, const QString& ucid) const override
    {
        return GetArea(groupId, ucid);
    }
    int ItemCount(const QString& groupId, const QString& ucid) const override;
    void AddTransferItem(const QString& groupId, const QString& ucid, transfer::TTransProxy& t) override;
    void CancelTask(const QString& groupId, const QString& ucid, const QString& fileName) override;
    void AcceptAll(const QString& groupId, const QString& ucid, const QString& folder) override;
    bool HasTasksIn(const QObject* parent) const override;
    void CancelTasksIn(const QObject* parent) override;
    bool HasUnfinishedTasksIn(const QObject* parent) const override;

    TTransControlItem* GetArea(const QString& groupId, const QString& ucid) const;
    TWqItemPanel* PanelOf(const QString& groupId, const QString& ucid) const;
    // The colleague's display name as the host tells it ("QUCInfo").
    QString QueryName(const QString& groupId, const QString& ucid);
    // Frees the link after the current event (a transfer's own event may be running).
    void RemoveLinkLater(TProxyPanelLink* link);
    // The click on a link of an item (as the item's OnBtnClick does it).
    void LinkClicked(TProxyPanelLink& link, int tag);
    transfer::TTransLibrary& Library() { return m_lib; }

private:
    friend class TProxyPanelLink;
    TTransControlItem* findArea(const QString& groupId, const QString& ucid) const;
    TProxyPanelLink* linkOf(const TTransControlItem& area, const TWqWorkItem* item) const;
    void freeLink(TProxyPanelLink* link);
    void callHost(QStringList lines);
    void finished(TProxyPanelLink& link, const QString& path, quint64 size, quint64 done);
    // The note "文件[ name ]发送方已取消传输" for the chat of a sent file the user withdrew.
    void tellHostWithdrawn(const transfer::TTransProxy& t);
    // "全部接收" and "全部另存" of the file page that holds parent's areas are enabled while an
    // offer of those areas waits for the user.
    void refreshAcceptBar(QWidget* parent);
    // Accepts an offer into folder, asking before an existing file or folder is replaced.
    bool acceptInto(TProxyPanelLink& link, const QString& folder);
    void saveAs(TProxyPanelLink& link);
    void beginCheck(const TTransControlItem& area);

    transfer::TTransLibrary& m_lib;
    std::vector<std::unique_ptr<TTransControlItem>> m_areas;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
