#pragma once
// 编辑铃声: plays the sound chosen for an MMS and shows its length and size.
#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;

namespace mms {
class ISoundPlayer;
}

class TForm_editmmswav : public QDialog {
    Q_OBJECT
public:
    explicit TForm_editmmswav(QWidget* owner);
    ~TForm_editmmswav() override;

    // Plays the file and shows its size.
    void Play(const QString& path, qint64 size);

    std::unique_ptr<mms::ISoundPlayer> Player;
    QTimer* Timer1 = nullptr;
    QLabel* Label2 = nullptr;       // the length
    QLabel* Label4 = nullptr;       // the size
    QPushButton* Button1 = nullptr; // 返回

    void Timer1Timer();
};
