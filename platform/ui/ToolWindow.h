#pragma once
// Single-instance windows. A window registers "key=handle" in OpenWindows while it is
// open; an opener that finds the key focuses that window instead of making another.
#include <QWidget>
#include <functional>

class TToolWindow : public QWidget {
    Q_OBJECT
public:
    // key: the OpenWindows key (empty: not a single-instance window).
    TToolWindow(const QString& key, QWidget* owner);
    ~TToolWindow() override;

    const QString& RegistryKey() const { return m_key; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    // Window messages other than WM_SETFOCUS and WM_CLOSE; true when handled.
    virtual bool HandleWindowMessage(class TWindowMessageEvent& message);
    void Unregister();

private:
    QString m_key;
    bool m_registered = false;
};

// Focuses the window registered under key and returns true; false when none is open.
bool FocusOpenWindow(const QString& key);

// Opens the single instance of a tool window: focuses an open one, or makes one with
// make() and shows it without waiting. Returns the window shown or focused.
template <class W> QWidget* OpenToolWindow(const QString& key, const std::function<W*()>& make)
{
    if (FocusOpenWindow(key))
        return nullptr;
    W* window = make();
    window->show();
    return window;
}
