#pragma once
// RC4, the stream cipher of enciphered packet bodies and of the file-transfer headers.
// One object per use: fill Key and Data, call Crypt. Enciphering and deciphering are the
// same call. An object is not shared between threads without a lock.
#include <QByteArray>

class TRC4 {
public:
    QByteArray Key;  // at least one byte; an empty key leaves the data unchanged
    QByteArray Data; // the input

    // The keystream XOR Data: exactly as many bytes as Data. Also kept in Output.
    QByteArray Crypt();
    const QByteArray& Output() const { return m_output; }

    // The same cipher in place over a buffer (no copies), for packet bodies.
    static void Apply(const char* key, qsizetype keyLength, char* data, qsizetype length);
    static void Apply(const QByteArray& key, QByteArray& data);
    // The first length bytes of the keystream: XOR with them is Apply for data that short,
    // so a caller that encrypts many equal-sized pieces under one key can keep them.
    static QByteArray Keystream(const QByteArray& key, qsizetype length);

private:
    QByteArray m_output;
};
