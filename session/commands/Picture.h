#pragma once
// Command 134, the reply that carries a colleague's (or the user's own) picture.
#include <QByteArray>
#include <QString>
#include <optional>

namespace command {

struct TPicture {
    QString Id;         // whose picture (trimmed; may be anything: the receiver checks it)
    QByteArray Picture; // the image file's bytes
    bool operator==(const TPicture&) const = default;
};

// Nothing when the reply is not a successful picture one (状态 0, 类型 1).
std::optional<TPicture> DecodePicture(const QString& body);

} // namespace command
