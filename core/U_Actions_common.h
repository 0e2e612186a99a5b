#pragma once
// Shared pieces of the action units (not for use outside them).
#include "core/U_BaseClass.h"

#include <QString>

namespace qvactions {

// Command code, name and flags of a request class; every request asks for acknowledgement,
// none is a reply, and the description is empty.
void Setup(TQvAction& action, int code, const QString& name, int maxSends, bool enciphered = false,
           bool compressed = false);
// Replaces the request body with the framed elements.
void WriteRequest(TQvAction& action, const QString& elements);
// Appends the framed elements to the peer body.
void WritePeer(TQvAction& action, const QString& elements);

} // namespace qvactions
