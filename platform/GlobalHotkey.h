#pragma once
// A system-wide hotkey: an X11 key grab on the root window of the display named by
// $DISPLAY, read over a connection of its own. Without a reachable X display (Wayland
// only, offscreen runs, no DISPLAY) the hotkey is "unavailable": Register returns false
// and nothing else happens. A display that goes away later only ends the hotkey.
#include <QObject>
#include <QString>

class QSocketNotifier;

class TGlobalHotkey : public QObject {
    Q_OBJECT
public:
    enum Modifier { ModCtrl = 1, ModAlt = 2, ModShift = 4 };

    explicit TGlobalHotkey(QObject* parent = nullptr);
    ~TGlobalHotkey() override;

    // A new hotkey id for the name, counted up per name like a global atom (first 1).
    static int AddAtom(const QString& name);

    // Grabs key (an ASCII letter or digit) with the modifier bits; an earlier grab of this
    // object is released first. False, with ErrorText, when no display is reachable, the
    // key is unknown or another program holds the combination.
    bool Register(int id, QChar key, int modifiers);
    void Unregister();

    bool IsRegistered() const { return m_registered; }
    int Id() const { return m_id; }
    const QString& ErrorText() const { return m_error; }

Q_SIGNALS:
    // The hotkey was pressed (main thread).
    void Activated(int id);

private:
    bool openDisplay();
    void closeDisplay();
    void readEvents();

    void* m_display = nullptr; // Display*
    QSocketNotifier* m_notifier = nullptr;
    bool m_lost = false; // the display's connection broke
    bool m_registered = false;
    int m_id = 0;
    unsigned m_keycode = 0;
    unsigned m_mask = 0;
    QString m_error;
};
