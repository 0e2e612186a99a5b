#pragma once
// 对图片进行切割和文字编辑: cuts a frame's picture (the selection, brought within the frame's
// bound) and edits its text. Accepted, Result holds the cut picture as the frame will keep
// it (decoded from the JPEG it is saved as) and ResultSize that JPEG's size.
#include <QDialog>
#include <QImage>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace mms {
class TSelectionView;
}

class TForm_Editmmspic : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Editmmspic(QWidget* owner);

    // The picture to cut (the preview starts as the whole picture within the bound).
    void SetSource(const QImage& picture);

    mms::TSelectionView* SourceView = nullptr;
    QScrollArea* SourceArea = nullptr;
    QLabel* PreviewView = nullptr;
    QLabel* Label_size = nullptr;
    QPlainTextEdit* memo1 = nullptr;
    QPushButton* Button8 = nullptr;  // 载入图片
    QPushButton* Button9 = nullptr;  // 确定
    QPushButton* Button10 = nullptr; // 取消

    QImage Result;
    qint64 ResultSize = 0;

    void SelectionChanged(const QRect& selection);
    void Button8Click();
    void Button9Click();

private:
    void ShowPreview(const QImage& picture);
    QImage m_preview;
};

namespace mms {
// A picture saved as JPEG through a temporary file and read back: the picture as a frame
// keeps it and the file's size. A null picture when it cannot be written.
QImage AsSavedJpeg(const QImage& picture, qint64* size);
// The picture library's open dialog: a picture file chosen by the user, or empty.
QString AskPicture(QWidget* owner);
} // namespace mms
