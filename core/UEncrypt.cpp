/*
 * RC4 in place over a byte buffer. The key schedule permutes 256 state bytes with the key, then
 * each data byte is XORed with the next keystream byte.
 */
#include "core/UEncrypt.h"

#include <array>
#include <utility>

void TRC4::Apply(const char* key, qsizetype keyLength, char* data, qsizetype length)
{
    // An empty key or empty data leaves the data unchanged.
    if (keyLength <= 0 || length <= 0)
        return;
    std::array<quint8, 256> s;
    for (int i = 0; i < 256; ++i)
        s[i] = quint8(i);
    quint8 j = 0;
    for (int i = 0; i < 256; ++i) {
        j = quint8(j + s[i] + quint8(key[i % keyLength]));
        std::swap(s[i], s[j]);
    }
    quint8 a = 0;
    quint8 b = 0;
    auto* p = reinterpret_cast<quint8*>(data);
    for (qsizetype n = 0; n < length; ++n) {
        a = quint8(a + 1);
        b = quint8(b + s[a]);
        std::swap(s[a], s[b]);
        p[n] ^= s[quint8(s[a] + s[b])];
    }
}

void TRC4::Apply(const QByteArray& key, QByteArray& data)
{
    Apply(key.constData(), key.size(), data.data(), data.size());
}

QByteArray TRC4::Keystream(const QByteArray& key, qsizetype length)
{
    // Enciphering zero bytes yields the keystream itself.
    QByteArray stream(length, '\0');
    Apply(key, stream);
    return stream;
}

QByteArray TRC4::Crypt()
{
    m_output = Data;
    Apply(Key, m_output);
    return m_output;
}
