#pragma once
// Tform_main: the program's main window. While signed out it shows the login panel;
// after sign-in the directory pages with the colleague, meeting, recent-contact and
// address-book directories.
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

class Tform_main : public QWidget {
    Q_OBJECT
public:
    explicit Tform_main(QWidget* parent = nullptr);
    ~Tform_main() override;

    // Ends the process; replaced by tests so that closing the window can be observed.
    std::function<void(int)> ExitProcess;

    // Login panel controls (public so that scripted runs and tests can drive them).
    QWidget* panel_login = nullptr;
    QLabel* Label_userid = nullptr;
    QComboBox* ComboBox_userid = nullptr;
    QLabel* Label_userpass = nullptr;
    QLineEdit* spSkinPasswordEdit1 = nullptr;
    QLabel* Label_compid = nullptr;
    QLineEdit* Edit_compid = nullptr;
    QLabel* Label_loginstatus = nullptr;
    QToolButton* Button_loginstatus = nullptr;
    QLabel* Png_login = nullptr;
    QLabel* Image_login = nullptr;
    QPushButton* Button_login = nullptr;
    QCheckBox* RememberPass = nullptr;
    QCheckBox* AutoLoginCheckRadioBox = nullptr;
    QLabel* Label_gate = nullptr;
    QMenu* PopupMenu8 = nullptr;
    QTimer* Timer7 = nullptr;

    // Main user interface.
    QWidget* Panel_top = nullptr;
    QWidget* Panel_left = nullptr;
    QWidget* Panel_bottom = nullptr;
    QLabel* Label_ShowLoginerName = nullptr;
    QStackedWidget* Pages = nullptr;
    int LoginStatusImage = 0; // image index of the status button: 0 online, 1 away, 2 hidden

    void SetLoginControlsVisible(bool visible);
    void ShowLoginScreen();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void BuildLoginPanel();
    void BuildMainPanels();
    void FormShow();
    void MenuItem1Click(int tag);
    bool m_shown = false;
};
