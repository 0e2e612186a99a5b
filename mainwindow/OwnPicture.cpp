// The own picture of the top bar (see OwnPicture.h).
#include "mainwindow/OwnPicture.h"

#include "session/SignInRules.h"

#include "core/ContactRecords.h"
#include "mainwindow/DirectoryIcons.h"
#include "mainwindow/MainLayout.h"
#include "platform/ui/ClickFilter.h"
#include "platform/ui/PersonPicture.h"

#include <QBoxLayout>
#include <QFile>
#include <QLabel>
#include <QPainter>

namespace {

// The default own picture: a head and shoulders on a light ground.
QPixmap defaultOwnPicture()
{
    return DefaultPersonPicture();
}

} // namespace

// A value that doesn't parse, or is 500 or less, is never stale. For example, "620" with a file at
// version 620 gives false, and "620" with no file gives true, because PictureVersion then returns
// 0.
bool OwnPictureStale(const QString& pictureIndex, const QString& pictureFile)
{
    bool ok = false;
    const qint64 index = pictureIndex.toLongLong(&ok);
    if (!ok || index <= 500)
        return false;
    return signin::PictureVersion(pictureFile) != index; // 0 for a missing file
}

// m_default starts as the shared default picture, and SetDefault may replace it later.
TOwnPicture::TOwnPicture(QWidget* topBar, std::function<void()> onClick) : QObject(topBar)
{
    m_default = defaultOwnPicture();
    m_self = new QLabel(topBar);
    m_self->setObjectName(QStringLiteral("Image_self"));
    m_self->setFixedSize(40, 40);
    m_self->setScaledContents(true);
    m_self->setToolTip(QStringLiteral("设置"));
    m_self->setCursor(Qt::PointingHandCursor);
    m_self->setPixmap(m_default);
    m_status = new QLabel(m_self);
    m_status->setObjectName(QStringLiteral("Image_smallstatus"));
    // The 14×14 badge fills the bottom-right corner of the 40×40 picture, since 26 + 14 = 40.
    m_status->setGeometry(26, 26, 14, 14);
    m_status->setScaledContents(true);
    m_status->hide();
    // The picture is inserted at position 0 only when the top bar's layout is a box layout.
    // Otherwise the label stays an unplaced child of the bar.
    if (auto* top = qobject_cast<QBoxLayout*>(topBar->layout()))
        top->insertWidget(0, m_self);
    TClickFilter::Install(m_self, std::move(onClick));
}

void TOwnPicture::Show(int presence, const QString& accountPicture, const TDirectoryImages& smallImages)
{
    if (presence == presence::Offline) {
        // Offline greys whatever is on screen now, not the account file. A label without a pixmap
        // is left as it is.
        const QPixmap current = m_self->pixmap();
        if (!current.isNull())
            m_self->setPixmap(QPixmap::fromImage(mainlayout::GreyPicture(current.toImage())));
        m_status->hide();
        return;
    }
    QPixmap picture;
    // An empty path, a missing file or an image that won't load all fall back to m_default.
    if (accountPicture.isEmpty() || !QFile::exists(accountPicture) || !picture.load(accountPicture))
        picture = m_default;
    m_self->setPixmap(picture);
    if (presence == presence::Hidden || presence == presence::Away) {
        // The badge image is the online status image offset by the presence value. Other presences
        // keep the badge hidden.
        m_status->setPixmap(smallImages.Pixmap(smallimages::StatusOnline + presence));
        m_status->show();
        m_status->raise();
    } else {
        m_status->hide();
    }
}

void TOwnPicture::SetDefault(const QPixmap& picture)
{
    // Later Show calls fall back to this picture when the account has none.
    m_default = picture;
    m_self->setPixmap(picture);
}
