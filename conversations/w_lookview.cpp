#include "conversations/w_lookview.h"

#include "conversations/ConversationServices.h"
#include "conversations/LinkDispatcher.h"
#include "conversations/URicheditFun.h"
#include "core/U_BaseClass.h"
#include "session/Conversations.h"
#include "session/MessageTypes.h"
#include "session/Session.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

TForm_lookview::TForm_lookview(QWidget* owner) : TToolWindow(QStringLiteral("预览"), owner)
{
    setWindowTitle(QStringLiteral("预览"));
    setProperty("Tag", 0);
    resize(420, 360);
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("共有0条消息"), this);
    Button1 = new QPushButton(QStringLiteral("回复全部"), this);
    Button2 = new QPushButton(QStringLiteral("忽略全部"), this);
    top->addWidget(Label1, 1);
    top->addWidget(Button1);
    top->addWidget(Button2);
    root->addLayout(top);
    // The display is a direct child, so that each reply header counts on the window.
    Memo1 = new TMessageView(this);
    Memo1->setOpenLinks(false);
    root->addWidget(Memo1, 1);

    connect(Button1, &QPushButton::clicked, this, [this] {
        if (!OpenNode)
            return;
        for (const TNodeHandle& node : ReplyNodes)
            OpenNode(node);
    });
    connect(Button2, &QPushButton::clicked, this, &QWidget::close);
    auto* links = new TLinkClickWatcher(Memo1);
    connect(links, &TLinkClickWatcher::linkClicked, this,
            [this](const QString& text, Qt::MouseButton button, bool own) {
                if (button != Qt::LeftButton)
                    return;
                if (own)
                    DispatchLinkClick(text, this);
                else
                    DispatchMessageLink(text);
            });
    // Lines the chat router routes to the preview while it is open (registered with the
    // conversations from creation to close, as in OpenWindows).
    Conversations().ShowPreview(this);
    connect(&Conversations(), &TConversations::LineAdded, this,
            [this](const QString& key, const TChatLine& line) {
                if (line.State == TLineState::Preview)
                    ShowLine(key, line);
            });
}

int TForm_lookview::MessageCount() const
{
    return property("Tag").toInt();
}

void TForm_lookview::UpdateCount()
{
    Label1->setText(QStringLiteral("共有") + QString::number(MessageCount()) + QStringLiteral("条信息"));
}

void TForm_lookview::closeEvent(QCloseEvent* event)
{
    Conversations().HidePreview(this);
    TToolWindow::closeEvent(event);
}

void TForm_lookview::showEvent(QShowEvent* event)
{
    UpdateCount();
    TToolWindow::showEvent(event);
}

void TForm_lookview::ShowLine(const QString& chatKey, const TChatLine& line)
{
    bool multiPerson = false;
    if (TConversations::IsMeetingKey(chatKey)) {
        // 2 meeting room, 3 multi-person chat; without the directory's answer the message
        // type tells: a meeting chat line is written in multi-person chats.
        const IDirectoryLookup* directory = DirectoryLookup();
        const int kind = directory ? directory->MeetingKind(TConversations::IdOf(chatKey))
                                   : (line.MsgType == msgtype::MeetingChat ? 3 : 2);
        if (kind == 0)
            return; // the meeting is gone from the directory
        multiPerson = kind != 2;
    }
    AppendPreviewLine(Memo1, chatKey, line, multiPerson, line.MeetingName);
    if (isMinimized() || !isActiveWindow())
        QApplication::alert(this);
    UpdateCount();
}
