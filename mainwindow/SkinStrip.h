#pragma once
// The skin colours' chooser: the button "换肤" in the top bar opens a strip of the four
// colours under it; a click on the strip chooses the colour under the cursor.
#include <QObject>
#include <QString>

class QLabel;
class QPixmap;
class QToolButton;
class QWidget;

// The colour of the strip at x: four equal parts, blue, grey, green, red; blue outside.
QString SkinColourAt(int x, int stripWidth);

class TSkinStrip : public QObject {
    Q_OBJECT
public:
    // The button ("Button_ChangeSkin") goes at the end of the top bar, the strip
    // ("Panel_SkinList") over the window.
    TSkinStrip(QWidget* window, QWidget* topBar);

    // Shows the strip under the button at the window's right edge, or hides it.
    void Show(bool show);
    void SetPicture(const QPixmap& picture);

signals:
    void colourChosen(const QString& colour);

private:
    QWidget* m_window;
    QToolButton* m_button = nullptr;
    QLabel* m_strip = nullptr;
};
