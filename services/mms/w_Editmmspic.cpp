/*
 * Provides the picture-cutting dialog and two helpers it shares with the MMS editor. SetSource
 * shows a picture and previews it bounded by TComposer. Each non-empty selection change crops the
 * source, bounds it and previews that instead. Every preview goes through AsSavedJpeg, so the
 * preview and its size label show the picture as it will be stored. The OK button encodes the last
 * preview into Result and ResultSize.
 */
#include "services/mms/w_Editmmspic.h"

#include "services/mms/MmsComposer.h"
#include "services/mms/SelectionView.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryFile>
#include <QVBoxLayout>

namespace mms {

// Encodes to a temporary JPEG and flushes it, so the file size is the full encoded length. The
// image is decoded back by name while the temporary file still exists, and the file is removed
// when it goes out of scope.
QImage AsSavedJpeg(const QImage& picture, qint64* size)
{
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("mms-XXXXXX.jpg")));
    // A null picture or any failing step gives a null image with size 0.
    if (picture.isNull() || !file.open() || !picture.save(&file, "JPG") || !file.flush()) {
        *size = 0;
        return {};
    }
    *size = file.size();
    return QImage(file.fileName());
}

QString AskPicture(QWidget* owner)
{
    QStringList patterns;
    // Builds one filter entry per format the image reader supports; they are joined by spaces for
    // the file dialog.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QFileDialog::getOpenFileName(owner, QStringLiteral("选择图片"), QString(),
                                        QStringLiteral("图片文件(%1)").arg(patterns.join(u' ')));
}

} // namespace mms

TForm_Editmmspic::TForm_Editmmspic(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TForm_Editmmspic"));
    setWindowTitle(QStringLiteral("对图片进行切割和文字编辑"));
    auto* layout = new QVBoxLayout(this);
    auto* pictures = new QHBoxLayout;
    SourceArea = new QScrollArea(this);
    SourceArea->setAlignment(Qt::AlignCenter);
    SourceView = new mms::TSelectionView(SourceArea);
    SourceArea->setWidget(SourceView);
    pictures->addWidget(SourceArea, 2);
    auto* right = new QVBoxLayout;
    PreviewView = new QLabel(this);
    PreviewView->setObjectName(QStringLiteral("PreviewView"));
    PreviewView->setAlignment(Qt::AlignCenter);
    // The preview area starts at half the composer's largest frame size.
    PreviewView->setMinimumSize(mms::TComposer::MaxWidth / 2, mms::TComposer::MaxHeight / 2);
    right->addWidget(PreviewView, 1);
    auto* size = new QHBoxLayout;
    size->addWidget(new QLabel(QStringLiteral("本帧图片大小："), this));
    Label_size = new QLabel(QStringLiteral("0"), this);
    Label_size->setObjectName(QStringLiteral("Label_size"));
    size->addWidget(Label_size, 1);
    right->addLayout(size);
    right->addWidget(new QLabel(QStringLiteral("编辑本帧的文字内容"), this));
    memo1 = new QPlainTextEdit(this);
    memo1->setObjectName(QStringLiteral("memo1"));
    right->addWidget(memo1, 1);
    pictures->addLayout(right, 1);
    layout->addLayout(pictures, 1);
    auto* buttons = new QHBoxLayout;
    Button8 = new QPushButton(QStringLiteral("载入图片"), this);
    Button8->setObjectName(QStringLiteral("Button8"));
    Button9 = new QPushButton(QStringLiteral("确定"), this);
    Button9->setObjectName(QStringLiteral("Button9"));
    Button10 = new QPushButton(QStringLiteral("取消"), this);
    Button10->setObjectName(QStringLiteral("Button10"));
    buttons->addWidget(Button8);
    buttons->addStretch(1);
    buttons->addWidget(Button9);
    buttons->addWidget(Button10);
    layout->addLayout(buttons);
    resize(760, 480);

    connect(SourceView, &mms::TSelectionView::selectionChanged, this, &TForm_Editmmspic::SelectionChanged);
    connect(Button8, &QPushButton::clicked, this, &TForm_Editmmspic::Button8Click);
    connect(Button9, &QPushButton::clicked, this, &TForm_Editmmspic::Button9Click);
    connect(Button10, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_Editmmspic::SetSource(const QImage& picture)
{
    SourceView->SetPicture(picture);
    // At first the preview is the whole source, brought within the composer's bound.
    ShowPreview(mms::TComposer::Bounded(picture));
}

void TForm_Editmmspic::ShowPreview(const QImage& picture)
{
    qint64 size = 0;
    // m_preview holds the JPEG decoded back, not the bounded picture.
    m_preview = mms::AsSavedJpeg(picture, &size);
    Label_size->setText(QString::number(size));
    // The preview is scaled to the label's current size, keeping its aspect ratio; a failed encode
    // clears the pixmap.
    PreviewView->setPixmap(
        m_preview.isNull() ? QPixmap()
                           : QPixmap::fromImage(m_preview.scaled(PreviewView->size(), Qt::KeepAspectRatio)));
}

void TForm_Editmmspic::SelectionChanged(const QRect& selection)
{
    // Empty selections are ignored, so the last preview stays.
    if (selection.isEmpty())
        return;
    ShowPreview(mms::TComposer::Bounded(SourceView->Picture().copy(selection)));
}

void TForm_Editmmspic::Button8Click()
{
    const QString file = mms::AskPicture(this);
    // A cancelled dialog or an unreadable file leaves the current source and preview unchanged.
    const QImage picture = file.isEmpty() ? QImage() : QImage(file);
    if (!picture.isNull())
        SetSource(picture);
}

void TForm_Editmmspic::Button9Click()
{
    // Result is encoded again from m_preview, so ResultSize is the size of that second encoding. A
    // null m_preview gives a null Result, which EditPicture then ignores.
    Result = mms::AsSavedJpeg(m_preview, &ResultSize);
    accept();
}
