#pragma once
// A left click on a widget that has no clicked signal (a label, a picture), as a callback.
#include <QObject>
#include <functional>

class TClickFilter : public QObject {
public:
    // Calls onClick on each left-button release over target; the filter belongs to target.
    static void Install(QObject* target, std::function<void()> onClick);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TClickFilter(QObject* parent, std::function<void()> onClick);
    std::function<void()> m_onClick;
};
