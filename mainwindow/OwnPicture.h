#pragma once
// The user's own picture at the left of the top bar ("Image_self") with the small presence
// badge in its corner ("Image_smallstatus"): the account's picture while present, grey
// while offline, the default picture when the account has none.
#include <QObject>
#include <QPixmap>
#include <functional>

class QLabel;
class QWidget;
class TDirectoryImages;

// Whether the account's own picture must be asked of the server at the entry into the main
// window: a picture of its own (an index above 500) whose file is missing or has another
// version than the index.
bool OwnPictureStale(const QString& pictureIndex, const QString& pictureFile);

class TOwnPicture : public QObject {
    Q_OBJECT
public:
    // The picture goes first into the top bar; a click runs onClick.
    TOwnPicture(QWidget* topBar, std::function<void()> onClick);

    // The picture for a presence: the account's own file (accountPicture) or the default,
    // with the badge of smallImages for away and hidden; offline greys what is shown.
    void Show(int presence, const QString& accountPicture, const TDirectoryImages& smallImages);
    // A branded default picture, shown at once.
    void SetDefault(const QPixmap& picture);
    QLabel* Label() const { return m_self; }

private:
    QLabel* m_self = nullptr;
    QLabel* m_status = nullptr;
    QPixmap m_default; // Image_application
};
