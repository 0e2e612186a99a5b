// A transfer connection's byte stream as a peer or the relay sends it: packets back to back,
// cut anywhere, read with the connection's own reader in both of its waiting modes.
#include "filetransfer/SockIo.h"
#include "filetransfer/UProtocol.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace transfer;
    static const QByteArray key = "0123456789abcdef";
    if (size < 1 || size > 65536)
        return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    const int bufferBytes = 256 * 1024; // the whole input fits: written before it is read
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    const bool wakeable = data[0] & 1;
    const bool answerDue = data[0] & 2;
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    size_t left = size - 1;
    while (left > 0) {
        const ssize_t n = ::send(fds[1], bytes, left, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        bytes += n;
        left -= size_t(n);
    }
    ::close(fds[1]);
    TSocket socket(fds[0], wakeable);
    TTransPacket packet;
    for (int i = 0; i < 4096; ++i) {
        const TSocket::Read r = socket.ReadPacket(key, packet, 1000, answerDue);
        if (r != TSocket::Read::Packet)
            break;
        // A packet is whole: its body has the length its header gives, and the payload seen in
        // place is the payload copied.
        if (packet.Body.size() != packet.Header.BodyLength || packet.PayloadView() != packet.Payload())
            __builtin_trap();
    }
    return 0;
}
