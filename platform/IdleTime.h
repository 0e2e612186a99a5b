#pragma once
// Milliseconds since the user's last input on the desktop, from the X screen-saver
// extension. No value when there is no X display or the server lacks the extension.
#include <QtGlobal>
#include <memory>
#include <optional>

class IIdleSource {
public:
    virtual ~IIdleSource() = default;
    virtual std::optional<qint64> IdleMs() = 0;
};

// The X11 source; opens its own display connection once and keeps it.
class TX11IdleSource : public IIdleSource {
public:
    TX11IdleSource();
    ~TX11IdleSource() override;
    TX11IdleSource(const TX11IdleSource&) = delete;
    TX11IdleSource& operator=(const TX11IdleSource&) = delete;

    bool Available() const { return m_display != nullptr; }
    std::optional<qint64> IdleMs() override;

private:
    void* m_display = nullptr;
    void* m_info = nullptr;
};
