#pragma once
// The drawn controls of a chat window's file area: TWqWorkItem, one transfer shown as an
// icon, two texts, a progress bar, a status line and a row of clickable text links; and
// TWqItemPanel, the scrolling list of items, top to bottom in the order added.
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QProgressBar;
class QVBoxLayout;
class TWqWorkItem;

using TOnItemButtonClick = std::function<void(TWqWorkItem* sender, int tag)>;

struct TItemButton {
    QString Caption;
    int ButtonTag = 0;
    bool IsEnabled = true;
    QLabel* LinkLabel = nullptr;
};

class TWqWorkItem : public QWidget {
    Q_OBJECT
public:
    explicit TWqWorkItem(QWidget* parent = nullptr);

    QPixmap Picture;
    QProgressBar* ProgressBar = nullptr;
    std::vector<TItemButton> Buttons;
    QString LabelA = QStringLiteral("LabelA");
    QString LabelB = QStringLiteral("LabelB");
    QString LabelC = QStringLiteral("LabelC");
    int AlignA = 0, AlignB = 0;
    int AlignC = 2;
    int LinkAlign = 2;
    int GapA = 5, GapB = 5;
    int MarginC = 2;
    int IconRowHeight = 32;
    int ProgressRowHeight = 15;
    int StatusRowHeight = 17;
    int LinkRowHeight = 17;
    int LinkSpacing = 10;
    QColor LinkColor;
    QColor DisabledLinkColor;
    TOnItemButtonClick OnBtnClick;
    int Tag = 0;

    // A link with that tag gets the caption; otherwise a new enabled link is appended.
    void SetButton(const QString& caption, int tag);
    void SetButtonEnabled(int tag, bool enabled);
    const TItemButton* Button(int tag) const;
    // Redraws at once.
    void Refresh();
    // Places the children as the next paint would (also done by paintEvent).
    void Layout();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TItemButton* button(int tag);
    void setLinkStyle(QLabel* label, const QColor& colour, bool underline);
};

class TWqItemPanel : public QScrollArea {
    Q_OBJECT
public:
    explicit TWqItemPanel(QWidget* parent = nullptr);

    TOnItemButtonClick OnBtnClick;

    // The item with that tag, made below the others when missing.
    TWqWorkItem* AddItem(int tag);
    TWqWorkItem* FindItem(int tag) const;
    void RemoveItem(int tag);
    void Clear();
    int Count() const { return int(m_items.size()); }
    // Items top to bottom.
    std::vector<TWqWorkItem*> Items() const;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QWidget* m_body = nullptr;
    QVBoxLayout* m_layout = nullptr;
    std::vector<TWqWorkItem*> m_items; // children of m_body, freed by RemoveItem or with the panel
};

// A chat window's file page: the accept bar ("全部接收", "全部另存", hidden until an offer
// arrives) above the display area the transfer library fills. A chat window embeds it with
// one call and registers it as its area.
class TTransferPage : public QWidget {
    Q_OBJECT
public:
    explicit TTransferPage(QWidget* parent = nullptr);

    QWidget* AcceptBar = nullptr;
    class QPushButton* AcceptAllButton = nullptr; // "全部接收"
    class QPushButton* SaveAllButton = nullptr;   // "全部另存"
    // The display area inside (null until registered).
    TWqItemPanel* ItemPanel() const;
    int ItemCount() const;
};
