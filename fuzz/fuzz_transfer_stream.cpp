// A transfer connection's byte stream as a peer or the relay sends it: packets back to back,
// cut anywhere, read with the connection's own reader in both of its waiting modes.
#include "filetransfer/SockIo.h"
#include "filetransfer/UProtocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads packets until the reader has nothing whole; false when it met the end or bad bytes.
bool readPackets(transfer::TSocket& socket, const QByteArray& key, int timeoutMs, bool answerDue)
{
    using transfer::TSocket;
    transfer::TTransPacket packet;
    for (;;) {
        const TSocket::Read r = socket.ReadPacket(key, packet, timeoutMs, answerDue);
        if (r != TSocket::Read::Packet)
            return r == TSocket::Read::Timeout || r == TSocket::Read::Woken;
        // A packet is whole: its body has the length its header gives, and the payload seen in
        // place is the payload copied.
        if (packet.Body.size() != packet.Header.BodyLength || packet.PayloadView() != packet.Payload())
            __builtin_trap();
    }
}

} // namespace

// The first byte chooses the reader's mode; a wakeable reader also gets the rest in pieces of
// the second byte's size (times 97), reading what has come after each.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace transfer;
    static const QByteArray key = "0123456789abcdef";
    if (size < 2 || size > 65536)
        return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    const int bufferBytes = 256 * 1024; // a piece, or the whole input, fits: written before it is read
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    const bool wakeable = data[0] & 1;
    const bool answerDue = data[0] & 2;
    const size_t piece = wakeable ? size_t(data[1]) * 97 + 1 : size;
    const char* bytes = reinterpret_cast<const char*>(data) + 2;
    size_t left = size - 2;
    TSocket socket(fds[0], wakeable);
    bool reading = true;
    while (left > 0) {
        const size_t n = std::min(left, piece);
        const ssize_t sent = ::send(fds[1], bytes, n, MSG_NOSIGNAL);
        if (sent <= 0)
            break;
        bytes += sent;
        left -= size_t(sent);
        // A wakeable reader waits no time for what has not come (a reader that is not would
        // block): it reads after each piece.
        if (wakeable && !readPackets(socket, key, 0, false)) {
            reading = false; // the stream has ended for the reader: nothing after it is read
            break;
        }
    }
    ::close(fds[1]);
    if (reading)
        readPackets(socket, key, 1000, answerDue);
    return 0;
}
