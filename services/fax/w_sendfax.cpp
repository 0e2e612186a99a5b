/*
 * The send-fax window: numbers in Edit1 (filled from Recipients), the text box, and the page list
 * m_pages, previewed one page at a time through m_page. A file is read on the std::jthread
 * m_converting; its result is posted back through the shared TAlive and reaches FinishLoad only
 * while the window exists. While m_loading is set, further loads and the send are refused.
 * Fax_UpdateBts brings m_page back into range and redraws the preview after every change to the
 * pages. Sending checks the form with CheckFaxSend, builds the job from the pages and posts it,
 * then closes. OpenSendFax and OpenSendFaxToCustomers open the window, keeping only one at a time
 * by its caption.
 */
#include "services/fax/w_sendfax.h"

#include "core/DataModule.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"
#include "platform/ui/ClickFilter.h"
#include "services/fax/FaxJob.h"
#include "services/fax/FaxServices.h"
#include "services/fax/w_printerdownload.h"
#include "services/sms/ContactDrops.h"
#include "services/sms/SmsServices.h"
#include "services/sms/w_formselectcustomer.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <thread>

namespace {

// Also the caption FocusOpenWindow searches for, so both openers find an existing window by it.
const QString kCaption = QStringLiteral("发送传真");
const QString kPreview = QStringLiteral("图片预览");
const QString kPrinterNotice =
    QStringLiteral("请注意:我们不提供虚拟打印机程序, 但可以协助您从互联网上查找可用的虚拟打印机程序, "
                   "对于搜索到的虚拟打印机安装程序, 不拥有任何版权，也不提供任何的使用保障。");

// The picture patterns are always offered. A document suffix is added only when the converter
// accepts a file with that suffix, tested with the dummy name "x." plus the suffix; for a suffix
// such as pdf this appends " *.pdf".
QString PictureFilter(const fax::TConverter& converter)
{
    QString patterns = QStringLiteral("*.bmp *.jpg *.jpeg *.gif *.png *.tif *.tiff");
    for (const QString& suffix : fax::DocumentSuffixes())
        if (fax::CanConvert(converter, QStringLiteral("x.") + suffix))
            patterns += QStringLiteral(" *.") + suffix;
    return QStringLiteral("图片或文档(") + patterns + u')';
}

// A label styled as a link, blue with a hand cursor; its clicks are caught by TClickFilter, which
// the constructor installs.
QLabel* LinkLabel(const QString& text, QWidget* parent, const char* name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setCursor(Qt::PointingHandCursor);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    return label;
}

} // namespace

// What a conversion on its worker reports to: the window, read on the main thread only.
struct TForm_sendfax::TAlive {
    QPointer<TForm_sendfax> Window;
};

// FormShow runs at the end of construction, before the opener sets Recipients, which is why
// OpenSendFax runs it again.
TForm_sendfax::TForm_sendfax(QWidget* owner, fax::TConverter converter)
    : TToolWindow(kCaption, owner), m_converter(std::move(converter)), m_alive(std::make_shared<TAlive>())
{
    m_alive->Window = this;
    setObjectName(QStringLiteral("TForm_sendfax"));
    setWindowTitle(kCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 560);

    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    layout->addLayout(left, 1);

    auto* numbers = new QHBoxLayout;
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("传真号码"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Contact drops onto the number field go to sms::AcceptContactDrops for fax numbers, with
    // Recipients given to it.
    sms::AcceptContactDrops(Edit1, sms::TNumberField::Fax, nullptr, &Recipients);
    numbers->addWidget(SpeedButton1);
    numbers->addWidget(Edit1, 1);
    left->addLayout(numbers);
    left->addWidget(new QLabel(QStringLiteral("多个传真之间用逗号分割"), this));
    Label13 = LinkLabel(QStringLiteral("提示:怎样直接选择发送Word文档进行发送?"), this, "Label13");
    left->addWidget(Label13);
    DocNote = new QLabel(this);
    DocNote->setObjectName(QStringLiteral("DocNote"));
    DocNote->setWordWrap(true);
    left->addWidget(DocNote);

    auto* content = new QGroupBox(QStringLiteral("传真内容"), this);
    auto* contentLayout = new QVBoxLayout(content);
    TContent_Fax = new QPlainTextEdit(content);
    TContent_Fax->setObjectName(QStringLiteral("TContent_Fax"));
    contentLayout->addWidget(TContent_Fax);
    left->addWidget(content, 1);

    auto* buttons = new QHBoxLayout;
    Bt_ToSendFax = new QPushButton(QStringLiteral("发送传真"), this);
    Bt_ToSendFax->setObjectName(QStringLiteral("Bt_ToSendFax"));
    Button1 = new QPushButton(QStringLiteral("设定传真文件"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button3 = new QPushButton(QStringLiteral("插入内容"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button2 = new QPushButton(QStringLiteral("取消(&N)"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QPushButton* b : {Bt_ToSendFax, Button1, Button3, Button2})
        buttons->addWidget(b);
    left->addLayout(buttons);

    PFaxPic = new QGroupBox(kPreview, this);
    PFaxPic->setObjectName(QStringLiteral("PFaxPic"));
    auto* preview = new QVBoxLayout(PFaxPic);
    FaxPreview = new QLabel(PFaxPic);
    FaxPreview->setObjectName(QStringLiteral("FaxPreview"));
    FaxPreview->setAlignment(Qt::AlignCenter);
    // An eighth of a fax page, 216 by 286 pixels, so the preview is never shrunk below that.
    FaxPreview->setMinimumSize(fax::PageWidth / 8, fax::PageHeight / 8);
    FaxPreview->setToolTip(QStringLiteral("设定传真文件后 在此显示缩略图."));
    preview->addWidget(FaxPreview, 1);
    label14 = new QLabel(PFaxPic);
    label14->setObjectName(QStringLiteral("label14"));
    label14->setWordWrap(true);
    label14->hide();
    preview->addWidget(label14);
    auto* bar = new QHBoxLayout;
    Image1 = new QToolButton(PFaxPic);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setArrowType(Qt::LeftArrow);
    Image1->setToolTip(QStringLiteral("上一页"));
    LbFaxinfo = new QLabel(PFaxPic);
    LbFaxinfo->setObjectName(QStringLiteral("LbFaxinfo"));
    LbFaxinfo->setToolTip(QStringLiteral("页码信息 如 2/4 表示共有4页 当前预览的为第2页"));
    Image2 = new QToolButton(PFaxPic);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setArrowType(Qt::RightArrow);
    Image2->setToolTip(QStringLiteral("下一页"));
    Label10 = LinkLabel(QStringLiteral("添加"), PFaxPic, "Label10");
    Label11 = LinkLabel(QStringLiteral("删除"), PFaxPic, "Label11");
    Label9 = LinkLabel(QStringLiteral("?"), PFaxPic, "Label9");
    Label9->setToolTip(QStringLiteral("了解怎样发传真"));
    for (QWidget* w : std::initializer_list<QWidget*>{Image1, LbFaxinfo, Image2})
        bar->addWidget(w);
    bar->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{Label10, Label11, Label9})
        bar->addWidget(w);
    preview->addLayout(bar);
    layout->addWidget(PFaxPic, 1);

    // Builds a named action whose triggered signal runs the given slot; the menu below then
    // arranges the actions.
    const auto action = [this](const char* name, const QString& text, auto slot) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    Fax_Add_New = action("Fax_Add_New", QStringLiteral("设定传真文件"), [this] { Fax_Add_NewExecute(); });
    Fax_Page_Next = action("Fax_Page_Next", QStringLiteral("下一页"), [this] { NextPage(); });
    Fax_Page_Prev = action("Fax_Page_Prev", QStringLiteral("上一页"), [this] { PrevPage(); });
    Fax_Del_All = action("Fax_Del_All", QStringLiteral("清空全部"), [this] { DeleteAll(); });
    Fax_Del_This = action("Fax_Del_This", QStringLiteral("删除当前页"), [this] { DeleteThis(); });
    // "As new page" inserts before the current page; "as last page" appends after every page.
    Fax_Add_Text = action("Fax_Add_Text", QStringLiteral("插入备注作为新页"), [this] { AddText(false); });
    Fax_Add_TextEnd =
        action("Fax_Add_TextEnd", QStringLiteral("插入备注作为尾页"), [this] { AddText(true); });
    Fax_Help = action("Fax_Help", QStringLiteral("传真使用帮助"), [this] {
        TSkinMessage::Show(
            this, QStringLiteral("1. 点击\"传真号码\"选择客户，或直接输入传真号码，多个号码用逗号分割；\n"
                                 "2. 点击\"设定传真文件\"选择图片文件（安装了文档转换程序时也可选择文档）；\n"
                                 "3. 在\"传真内容\"中输入文字，点击\"插入内容\"作为新的一页；\n"
                                 "4. 点击\"发送传真\"。"));
    });
    PM_Fax = new QMenu(this);
    PM_Fax->setObjectName(QStringLiteral("PM_Fax"));
    PM_Fax->addActions({Fax_Add_New, Fax_Add_Text, Fax_Add_TextEnd});
    PM_Fax->addSeparator();
    PM_Fax->addActions({Fax_Page_Prev, Fax_Page_Next});
    PM_Fax->addSeparator();
    PM_Fax->addActions({Fax_Del_All, Fax_Del_This});
    PM_Fax->addSeparator();
    PM_Fax->addAction(Fax_Help);

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm_sendfax::SpeedButton1Click);
    connect(Bt_ToSendFax, &QPushButton::clicked, this, &TForm_sendfax::Bt_ToSendFaxClick);
    connect(Button1, &QPushButton::clicked, this, &TForm_sendfax::Fax_Add_NewExecute);
    connect(Button3, &QPushButton::clicked, this, [this] { AddText(false); });
    connect(Button2, &QPushButton::clicked, this, &QWidget::close);
    connect(Image1, &QToolButton::clicked, this, &TForm_sendfax::PrevPage);
    connect(Image2, &QToolButton::clicked, this, &TForm_sendfax::NextPage);
    TClickFilter::Install(Label13, [this] { ShowPrinterDownload(); });
    TClickFilter::Install(Label9, [this] { Fax_Help->trigger(); });
    // The add and delete links share one menu, so PreparePopup picks the visible actions before
    // each popup.
    TClickFilter::Install(Label10, [this] {
        PreparePopup(true);
        PM_Fax->popup(QCursor::pos());
    });
    TClickFilter::Install(Label11, [this] {
        PreparePopup(false);
        PM_Fax->popup(QCursor::pos());
    });
    FormShow();
}

// Clearing Window makes calls the worker has already queued do nothing. The worker itself, a
// std::jthread member, is asked to stop and joined when the members are destroyed.
TForm_sendfax::~TForm_sendfax()
{
    m_alive->Window = nullptr;
}

// The numbers are the recipients' keys joined with commas; the preview and buttons are refreshed
// through Fax_UpdateBts.
void TForm_sendfax::FormShow()
{
    QStringList keys;
    for (const TRecipient& r : std::as_const(Recipients))
        keys << r.Key;
    Edit1->setText(keys.join(u','));
    LbFaxinfo->clear();
    // Documents go onto pages only through a converter; the tip offers the printer instead.
    const bool documents = m_converter.Documents();
    Label13->setVisible(!documents);
    if (documents)
        DocNote->clear();
    else if (m_converter.Pdf())
        DocNote->setText(
            QStringLiteral("未安装文档转换程序(LibreOffice)，可添加图片和PDF文件，不能添加Word等文档。"));
    else
        DocNote->setText(QStringLiteral(
            "未安装文档转换程序(LibreOffice和pdftoppm)，只能添加图片文件，不能添加Word等文档。"));
    DocNote->setVisible(!documents);
    Fax_UpdateBts();
}

// An empty text hides the status line.
void TForm_sendfax::ShowStatus(const QString& text)
{
    label14->setText(text);
    label14->setVisible(!text.isEmpty());
}

void TForm_sendfax::Fax_Add_NewExecute()
{
    // Ignored while a file is loading, since a new load would replace m_converting.
    if (m_loading)
        return;
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("设定传真文件"), QString(),
                                                      PictureFilter(m_converter));
    if (!path.isEmpty())
        LoadFile(path);
}

void TForm_sendfax::LoadFile(const QString& path)
{
    if (m_loading)
        return;
    // A new file replaces every page rather than adding to them, and the preview returns to the
    // first page.
    m_page = 0;
    m_pages.Clear();
    ShowStatus({});
    if (fax::IsDocument(path) && !fax::CanConvert(m_converter, path)) {
        Fax_UpdateBts();
        const QString suffix = QFileInfo(path).suffix().toLower();
        // Word files open the printer download wizard; any other document the converter cannot
        // take shows the DocNote text as status.
        if (suffix == QLatin1String("doc") || suffix == QLatin1String("docx"))
            ShowPrinterDownload();
        else
            ShowStatus(DocNote->text());
        return;
    }
    PFaxPic->setTitle(kPreview + QStringLiteral(" 加载中..."));
    LbFaxinfo->hide();
    Image1->hide();
    Image2->hide();
    // A conversion takes seconds, and the pages of a large TIFF file too: the file is read on
    // a worker (the window tells the page it is at; closing it stops the read), and its pages,
    // fitted there, come back here.
    m_loading = true;
    Button1->setEnabled(false);
    Bt_ToSendFax->setEnabled(false);
    // Moving a new std::jthread into m_converting asks any previous worker to stop and joins it;
    // the worker captures copies of the converter and the path.
    m_converting = std::jthread([alive = m_alive, converter = m_converter, path](std::stop_token stop) {
        QString error;
        fax::TFaxPages read;
        if (fax::IsDocument(path)) {
            read.AddPictures(fax::ConvertDocument(converter, path, &error, fax::DefaultConvertTimeoutMs,
                                                  [&stop] { return stop.stop_requested(); }));
        } else {
            // Each page's progress title is posted, shown only while the window is still loading,
            // and a requested stop makes the callback return false, which ends the read.
            read.AddPictureFile(path, &error, [&stop, alive](int page, int pages) {
                mainthread::Post([alive, page, pages] {
                    if (TForm_sendfax* window = alive->Window.data(); window && window->Loading())
                        window->PFaxPic->setTitle(
                            kPreview + QStringLiteral(" 加载中...(第%1页/共%2页)").arg(page + 1).arg(pages));
                });
                return !stop.stop_requested();
            });
        }
        // A stopped worker posts nothing, so a window being destroyed gets no result.
        if (stop.stop_requested())
            return;
        // The pages are copied into the posted call, so they survive the worker's end.
        mainthread::Post([alive, pictures = read.Pages(), error] {
            if (TForm_sendfax* window = alive->Window.data())
                window->FinishLoad(pictures, error);
        });
    });
}

// Pages are appended to a list LoadFile cleared. An empty error hides the status line, and any
// other error shows it.
void TForm_sendfax::FinishLoad(const QList<QImage>& pictures, const QString& error)
{
    m_loading = false;
    Button1->setEnabled(true);
    Bt_ToSendFax->setEnabled(true);
    m_pages.AddPictures(pictures);
    ShowStatus(error);
    Fax_UpdateBts();
}

void TForm_sendfax::Fax_UpdateBts()
{
    const int count = m_pages.Count();
    // Keeps m_page inside the list: with 3 pages and m_page at 5 it becomes 2, shown as "3/3". An
    // empty list resets it to 0.
    m_page = count == 0 ? 0 : std::clamp(m_page, 0, count - 1);
    LbFaxinfo->setText(count == 0 ? QString() : QStringLiteral("%1/%2").arg(m_page + 1).arg(count));
    PFaxPic->setTitle(count == 0 ? kPreview
                                 : QStringLiteral("图片预览(第%1页/共%2页)").arg(m_page + 1).arg(count));
    // The page controls appear only when there is more than one page to move through.
    for (QWidget* w : std::initializer_list<QWidget*>{Image1, Image2, LbFaxinfo})
        w->setVisible(count > 1);
    if (count == 0) {
        FaxPreview->clear();
        return;
    }
    // The page is scaled to the label's current size, but no smaller than its minimum, keeping the
    // aspect ratio.
    const QSize box = FaxPreview->size().expandedTo(FaxPreview->minimumSize());
    FaxPreview->setPixmap(
        QPixmap::fromImage(m_pages.Page(m_page).scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TForm_sendfax::NextPage()
{
    // Moving past either end leaves the page where it is; the redraw still runs.
    if (m_page < m_pages.Count() - 1)
        ++m_page;
    Fax_UpdateBts();
}

void TForm_sendfax::PrevPage()
{
    if (m_page > 0)
        --m_page;
    Fax_UpdateBts();
}

void TForm_sendfax::AddText(bool atEnd)
{
    const QString text = TContent_Fax->toPlainText();
    // Text of only whitespace makes no page.
    if (text.trimmed().isEmpty())
        return;
    // Inserting at m_page puts the new pages before the current one, and m_page stays the same, so
    // the preview shows the first new page.
    m_pages.InsertText(text, atEnd ? m_pages.Count() : m_page);
    Fax_UpdateBts();
}

void TForm_sendfax::DeleteThis()
{
    if (m_pages.IsEmpty())
        return;
    // The clamp in Fax_UpdateBts handles deleting the last page: with 3 pages and the third shown,
    // m_page 2 becomes 1.
    m_pages.Delete(m_page);
    Fax_UpdateBts();
}

void TForm_sendfax::DeleteAll()
{
    m_page = 0;
    m_pages.Clear();
    Fax_UpdateBts();
}

void TForm_sendfax::PreparePopup(bool add)
{
    // Every action is hidden first; the navigation actions are never shown again by this method.
    for (QAction* a : PM_Fax->actions())
        a->setVisible(false);
    if (add) {
        for (QAction* a : {Fax_Add_New, Fax_Add_Text, Fax_Help})
            a->setVisible(true);
        // "As last page" is offered only when there are pages to follow.
        Fax_Add_TextEnd->setVisible(!m_pages.IsEmpty());
    } else {
        for (QAction* a : {Fax_Del_All, Fax_Del_This, Fax_Help})
            a->setVisible(true);
    }
}

QWidget* TForm_sendfax::ShowPrinterDownload()
{
    // The wizard is a child of this window, modal to it only, and deletes itself when closed.
    auto* wizard = new TFUpdate(this);
    wizard->label2->setText(kPrinterNotice);
    wizard->setWindowModality(Qt::WindowModal);
    wizard->show();
    return wizard;
}

void TForm_sendfax::SpeedButton1Click()
{
    // When the user cancels the choice, Edit1 is left unchanged.
    if (!ChooseRecipients(this, QStringLiteral("1"), Recipients))
        return;
    QStringList numbers;
    for (const TRecipient& r : std::as_const(Recipients))
        if (r.Key.size() > 3 && !numbers.contains(r.Key))
            numbers << r.Key;
    Edit1->setText(numbers.join(u','));
}

void TForm_sendfax::Bt_ToSendFaxClick()
{
    // No send while a file is still loading, since the pages are incomplete.
    if (m_loading)
        return;
    fax::TFaxSendForm form;
    // Counted as offline when there is no client, or when the client's Status is 1.
    form.Offline = !CurrentAccount().Client || CurrentAccount().Client->Status == 1;
    form.Numbers = Edit1->text();
    form.PageCount = m_pages.Count();
    const fax::TFaxSendCheck check = fax::CheckFaxSend(form);
    if (!check.Message.isEmpty()) {
        TSkinMessage::Show(this, check.Message);
        // When the numbers are at fault, the focus goes to Edit1 so they can be corrected.
        if (check.NumbersWrong)
            Edit1->setFocus();
        return;
    }
    const QDateTime now = AppClock().now();
    QString error;
    // The job is built from every page, with a description made from the text box and the time
    // taken once for both.
    std::unique_ptr<fax::TFaxJob> job =
        fax::BuildFaxJob(CurrentAccount().Client, check, m_pages, CurrentAccount().Client->UserName,
                         fax::Description(TContent_Fax->toPlainText(), now), now, &error);
    if (!job) {
        TSkinMessage::Show(this, error);
        return;
    }
    // A job that cannot be posted is reported as needing to go online first, and the window stays
    // open.
    if (!sms::PostJob(std::move(job))) {
        TSkinMessage::Show(this, QStringLiteral("请先上线"));
        return;
    }
    close();
}

QWidget* OpenSendFax(QWidget* owner, const TRecipientList& recipients)
{
    // With a send window already open it gets the focus and nullptr is returned; no recipients are
    // added to it.
    if (FocusOpenWindow(kCaption))
        return nullptr;
    auto* window = new TForm_sendfax(owner, fax::FindConverter());
    // Recipients are set after construction, so FormShow runs again to put their numbers into
    // Edit1.
    window->Recipients = recipients;
    window->FormShow();
    window->show();
    return window;
}

QWidget* OpenSendFaxToCustomers(QWidget* owner, const QList<std::shared_ptr<TCustomerUser>>& customers,
                                bool single)
{
    if (FocusOpenWindow(kCaption))
        return nullptr;
    TRecipientList recipients;
    // Null customers and fax numbers of three characters or fewer after trimming are skipped, so
    // "123" is dropped and "1234" kept.
    for (const auto& customer : customers)
        if (customer && customer->Fax.trimmed().size() > 3)
            recipients << TRecipient{customer->Fax.trimmed(), TItemData(customer)};
    // Only the single-customer case is refused; several customers with no fax numbers still open
    // an empty window.
    if (single && recipients.isEmpty()) {
        TSkinMessage::Show(owner, QStringLiteral("无传真号码"));
        return nullptr;
    }
    return OpenSendFax(owner, recipients);
}
