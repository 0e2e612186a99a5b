#pragma once
// TSeverInfo: the list of communication servers (name, host, port) with the result of
// the last connection probe of each, kept scrambled in config/server.bin.
//
// Text form: entries "name:host:port" joined by ";". File: ScrambleText of the text
// form (code page 936) followed by CR LF. The file is read and written as raw bytes, so
// a scrambled byte that happens to be CR or LF survives the round trip.
#include <QString>
#include <QStringList>

class TSeverInfo {
public:
    // Used when config/server.bin is missing.
    static constexpr const char* BuiltInList = "服务器1:127.0.0.1:9903;服务器2:localhost:9903";

    // Stores the file name; when the file does not exist, takes the built-in list.
    explicit TSeverInfo(QString fileName);

    // Replaces the list by the entries of a text form. False when an item has fewer than
    // three ":"-separated parts; the entries read before it stay.
    bool Parse(const QString& text);
    // False when the file does not exist (list unchanged); else true, also when the
    // content does not parse (the entries read before the fault stay).
    bool LoadFromFile();
    // Writes every entry whose name does not contain "测试"; false when the file cannot
    // be written.
    bool SaveToFile() const;
    // Text form of every entry whose name does not contain "测试".
    QString ToText() const;

    void SetProbeResult(int index, qint64 milliseconds, int result);
    void Clear();
    void Add(const QString& name, const QString& host, const QString& port);

    QString FileName;
    int Count = 0;
    QStringList Names;
    QStringList Hosts;
    QStringList Ports;
    QStringList ProbeTimes;   // milliseconds of the last probe, "0" until probed
    QStringList ProbeResults; // "1" connected, "-1" not connected, "0" not probed
};

// Fills the list the way the sign-in does: the gateway as the only entry (empty name)
// when useGate, else config/server.bin when it exists, else the built-in list.
void FillSignInServerList(TSeverInfo& list, bool useGate, const QString& gateIp, int gatePort);
