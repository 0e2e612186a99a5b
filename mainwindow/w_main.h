#pragma once
// Tform_main: the program's main window.
#include <QWidget>
#include <functional>

class Tform_main : public QWidget {
    Q_OBJECT
public:
    explicit Tform_main(QWidget* parent = nullptr);
    ~Tform_main() override;

    // Ends the process; replaced by tests so that closing the window can be observed.
    std::function<void(int)> ExitProcess;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormCreate();
};
