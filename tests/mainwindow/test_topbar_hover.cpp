// A hovered button of the main window's top bar stays readable in every skin: its white
// caption stands on a dark ground, not on the light panel a raised button would get.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QPalette>
#include <QSettings>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(TopBar, HoveredButtonsKeepTheirWhiteCaptionReadable)
{
    const QDir skins(QStringLiteral(TAVIMO_BIN_DIR "/skins"));
    const QStringList colours = skins.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_FALSE(colours.isEmpty());
    for (const QString& colour : colours) {
        SCOPED_TRACE(colour.toStdString());
        QFile qss(skins.filePath(colour + QStringLiteral("/style.qss")));
        ASSERT_TRUE(qss.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));

        // The top bar as the main window makes it: the skin's title picture behind the buttons.
        QWidget top;
        top.setObjectName(QStringLiteral("Panel_top"));
        top.resize(120, 40);
        QPalette palette = top.palette();
        palette.setBrush(
            QPalette::Window,
            QBrush(QImage(skins.filePath(colour + QStringLiteral("/ImageTitle.png"))).scaled(top.size())));
        top.setPalette(palette);
        top.setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(&top);
        auto* button = new QToolButton(&top);
        button->setText(QStringLiteral("历史记录"));
        button->setAutoRaise(true);
        layout->addWidget(button);
        top.show();
        button->setAttribute(Qt::WA_UnderMouse);
        const QImage hovered = button->grab().toImage();
        // The ground at the button's inner corner (away from the caption).
        const QColor ground = hovered.pixelColor(3, hovered.height() / 2);
        EXPECT_LT(ground.lightnessF(), 0.6) << ground.name().toStdString();
    }
    qApp->setStyleSheet(QString());
}

} // namespace
