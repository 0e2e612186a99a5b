/*
 * Plays one sound through the player that MakeSoundPlayer makes and shows its size. Once a second
 * it also shows the length the player reports. The length label starts at 00:00 and changes only
 * after Play starts the timer. The player is stopped on the return button and again when the
 * dialog is destroyed.
 */
#include "services/mms/w_editmmswav.h"

#include "services/mms/SoundPlayer.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

TForm_editmmswav::TForm_editmmswav(QWidget* owner) : QDialog(owner), Player(mms::MakeSoundPlayer())
{
    setObjectName(QStringLiteral("TForm_editmmswav"));
    setWindowTitle(QStringLiteral("编辑铃声"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("声音时长"), this), 0, 0);
    Label2 = new QLabel(mms::LengthText(0), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    layout->addWidget(Label2, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("声音大小"), this), 1, 0);
    Label4 = new QLabel(QStringLiteral("0"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    layout->addWidget(Label4, 1, 1);
    Button1 = new QPushButton(QStringLiteral("返回"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    layout->addWidget(Button1, 2, 1, Qt::AlignRight);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm_editmmswav::Timer1Timer);
    // Stops the sound before closing, so it does not keep playing after the dialog is gone.
    connect(Button1, &QPushButton::clicked, this, [this] {
        if (Player)
            Player->Stop();
        accept();
    });
    resize(300, 120);
}

TForm_editmmswav::~TForm_editmmswav()
{
    if (Player)
        Player->Stop();
}

void TForm_editmmswav::Play(const QString& path, qint64 size)
{
    Label4->setText(QString::number(size));
    if (Player)
        Player->Play(path);
    // Polling starts only with Play. The player reports 0 until the duration is known, so the
    // label can read 00:00 for the first ticks.
    Timer1->start();
}

void TForm_editmmswav::Timer1Timer()
{
    Label2->setText(mms::LengthText(Player ? Player->Duration() : 0));
}
