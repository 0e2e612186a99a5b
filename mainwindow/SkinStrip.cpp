// The skin colours' chooser (see SkinStrip.h).
#include "mainwindow/SkinStrip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <functional>

namespace {

// Clicks on the colour strip, with their x position.
class TStripFilter : public QObject {
public:
    TStripFilter(QObject* parent, std::function<void(int x, int width)> onClick)
        : QObject(parent), m_onClick(std::move(onClick))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every press on the strip is consumed, whatever the button, so the label never handles
        // it. Only the left button reports x and the strip's width.
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                m_onClick(int(mouse->position().x()), static_cast<QWidget*>(watched)->width());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(int, int)> m_onClick;
};

} // namespace

QString SkinColourAt(int x, int stripWidth)
{
    static const char* const colours[] = {"蓝色", "灰色", "绿色", "红色"};
    // The strip is split into four equal parts by x / width * 4, truncated: on the 96-pixel strip,
    // x 50 gives 2.08, the third colour. An x at or past the width, or a zero width, falls back to
    // the first colour, and a small negative x truncates to 0, also the first.
    const int index = stripWidth > 0 ? int(double(x) / stripWidth * 4) : -1;
    return QString::fromUtf8(index >= 0 && index < 4 ? colours[index] : colours[0]);
}

TSkinStrip::TSkinStrip(QWidget* window, QWidget* topBar) : QObject(window), m_window(window)
{
    m_button = new QToolButton(topBar);
    m_button->setObjectName(QStringLiteral("Button_ChangeSkin"));
    m_button->setText(QStringLiteral("换肤"));
    m_button->setAutoRaise(true);
    // The button is added to the top bar's layout only when that layout is a QHBoxLayout;
    // otherwise it stays a child of the bar with no layout position.
    if (auto* top = qobject_cast<QHBoxLayout*>(topBar->layout()))
        top->addWidget(m_button);
    m_strip = new QLabel(window);
    m_strip->setObjectName(QStringLiteral("Panel_SkinList"));
    m_strip->setFixedSize(96, 14);
    m_strip->setScaledContents(true);
    m_strip->hide();
    // The filter is parented to this object, so it lives as long as the chooser.
    m_strip->installEventFilter(
        new TStripFilter(this, [this](int x, int width) { emit colourChosen(SkinColourAt(x, width)); }));
    connect(m_button, &QToolButton::clicked, this, [this] { Show(true); });
}

void TSkinStrip::Show(bool show)
{
    if (!show) {
        m_strip->hide();
        return;
    }
    // Only the y of the point two pixels below the button is used; x is set from the window's
    // right edge, 10 pixels in.
    const QPoint below = m_button->mapTo(m_window, QPoint(0, m_button->height() + 2));
    m_strip->move(m_window->width() - m_strip->width() - 10, below.y());
    m_strip->raise();
    m_strip->show();
}

void TSkinStrip::SetPicture(const QPixmap& picture)
{
    m_strip->setPixmap(picture);
}
