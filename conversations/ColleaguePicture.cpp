/*
 * Decides whether a colleague's stored picture is shown or asked for again, and reads a stored
 * picture file.
 */
#include "conversations/ColleaguePicture.h"

#include "session/SignInRules.h"

#include <QFileInfo>

namespace {

constexpr qint64 HighestBuiltInPicture = 500;

} // namespace

TPictureCheck CheckColleaguePicture(const QString& version, const QString& file)
{
    TPictureCheck check;
    const QString number = version.trimmed();
    // An empty number or "0" means no picture, so the check asks neither to load nor to request.
    if (number.isEmpty() || number == QStringLiteral("0"))
        return check;
    bool numeric = false;
    const qint64 wanted = number.toLongLong(&numeric);
    // An existing copy loads only when the number is numeric and equals its version; a stale copy
    // or a non-numeric number asks the server instead.
    if (QFileInfo(file).isFile()) {
        if (numeric && signin::PictureVersion(file) == wanted)
            check.Load = true;
        else
            check.Request = true;
        return check;
    }
    // Without a copy, numbers up to 500 are built in: "600" requests, "300" does not.
    check.Request = numeric && wanted > HighestBuiltInPicture;
    return check;
}

QPixmap LoadStoredPicture(const QString& file)
{
    QPixmap picture;
    if (!QFileInfo(file).isFile())
        return picture;
    if (!picture.load(file, "JPEG"))
        picture.load(file);
    return picture;
}
