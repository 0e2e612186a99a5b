#pragma once
// The connection slots of a listener that strangers can reach: a cap on all connections
// together and a smaller share per remote address, so that one host cannot take every slot.
// Thread-safe; a slot taken with Take is given back with Give.
#include <QHash>
#include <QString>
#include <mutex>

class TConnectionSlots {
public:
    TConnectionSlots(int total, int perAddress) : m_total(total), m_perAddress(perAddress) {}

    // Takes a slot for a connection from address; false when the listener is full or the
    // address already holds its share.
    bool Take(const QString& address);
    void Give(const QString& address);
    int Count() const;

private:
    mutable std::mutex m_lock;
    const int m_total;
    const int m_perAddress;
    int m_count = 0;
    QHash<QString, int> m_byAddress;
};
