"""A small XMPP client for the peer comparison: signs in to the local prosody with PLAIN over the
loopback (no TLS, the bench's prosody allows it), watches presences, pings a full JID and sends
a burst of chat lines. Written on the standard library alone so that the burst goes out in one
write, without a client library's pacing in between."""

import base64
import socket
import time
import xml.etree.ElementTree as ET

NS_CLIENT = "jabber:client"
NS_STREAM = "http://etherx.jabber.org/streams"
NS_SASL = "urn:ietf:params:xml:ns:xmpp-sasl"
NS_BIND = "urn:ietf:params:xml:ns:xmpp-bind"
NS_PING = "urn:xmpp:ping"


def _escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("'", "&apos;")


class XmppError(Exception):
    pass


class Client:
    def __init__(self, host, port, user, domain, password, resource="bench"):
        self.user, self.domain, self.password, self.resource = user, domain, password, resource
        self.sock = socket.create_connection((host, port), timeout=30)
        self.parser = None
        self.depth = 0
        self.stanzas = []
        self.jid = None
        self._counter = 0

    # -- stream plumbing ------------------------------------------------------------------------
    def _open_stream(self):
        self.parser = ET.XMLPullParser(events=("start", "end"))
        self.depth = 0
        self.sock.sendall(
            (
                "<?xml version='1.0'?><stream:stream to='%s' xmlns='jabber:client' "
                "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>" % self.domain
            ).encode()
        )

    def _feed(self, data):
        self.parser.feed(data)
        for event, elem in self.parser.read_events():
            if event == "start":
                self.depth += 1
            else:
                self.depth -= 1
                if self.depth == 1:  # a whole stanza (a child of the stream)
                    self.stanzas.append(elem)

    def next_stanza(self, deadline):
        """The next top-level element, or None once deadline (time.monotonic()) passes."""
        while not self.stanzas:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                return None
            if not data:
                raise XmppError("the server closed the stream")
            self._feed(data)
        return self.stanzas.pop(0)

    def _expect(self, tag, seconds=30):
        deadline = time.monotonic() + seconds
        while True:
            elem = self.next_stanza(deadline)
            if elem is None:
                raise XmppError("no %s from the server" % tag)
            if elem.tag == tag:
                return elem
            if elem.tag == "{%s}failure" % NS_SASL:
                raise XmppError("authentication refused")

    def _next_id(self):
        self._counter += 1
        return "b%d" % self._counter

    # -- session --------------------------------------------------------------------------------
    def sign_in(self):
        self._open_stream()
        self._expect("{%s}features" % NS_STREAM)
        token = base64.b64encode(b"\0" + self.user.encode() + b"\0" + self.password.encode()).decode()
        self.sock.sendall(("<auth xmlns='%s' mechanism='PLAIN'>%s</auth>" % (NS_SASL, token)).encode())
        self._expect("{%s}success" % NS_SASL)
        self._open_stream()
        self._expect("{%s}features" % NS_STREAM)
        self.sock.sendall(
            (
                "<iq type='set' id='bind'><bind xmlns='%s'><resource>%s</resource></bind></iq>"
                % (NS_BIND, _escape(self.resource))
            ).encode()
        )
        bound = self._expect("{%s}iq" % NS_CLIENT)
        jid = bound.find("{%s}bind/{%s}jid" % (NS_BIND, NS_BIND))
        if jid is None:
            raise XmppError("no resource bound")
        self.jid = jid.text

    def send_presence(self):
        self.sock.sendall(b"<presence/>")

    def wait_available(self, full_jid, deadline):
        """Seconds on the monotonic clock when full_jid's available presence arrived, or None."""
        while True:
            elem = self.next_stanza(deadline)
            if elem is None:
                return None
            if (
                elem.tag == "{%s}presence" % NS_CLIENT
                and elem.get("from") == full_jid
                and elem.get("type") in (None, "available")
            ):
                return time.monotonic()

    def available_resources(self, bare_jid, deadline):
        """Full JIDs of bare_jid seen available until deadline."""
        seen = set()
        while True:
            elem = self.next_stanza(deadline)
            if elem is None:
                return seen
            if elem.tag == "{%s}presence" % NS_CLIENT and (elem.get("from") or "").startswith(bare_jid + "/"):
                if elem.get("type") in (None, "available"):
                    seen.add(elem.get("from"))
                else:
                    seen.discard(elem.get("from"))

    def ping(self, full_jid, seconds=120):
        """Round trip of an XMPP ping to full_jid (any answer, a result or an error, counts)."""
        ident = self._next_id()
        start = time.monotonic()
        self.sock.sendall(
            ("<iq type='get' to='%s' id='%s'><ping xmlns='%s'/></iq>" % (_escape(full_jid), ident, NS_PING)).encode()
        )
        deadline = start + seconds
        while True:
            elem = self.next_stanza(deadline)
            if elem is None:
                return None
            if elem.tag == "{%s}iq" % NS_CLIENT and elem.get("id") == ident:
                return time.monotonic() - start

    def send_burst(self, to, lines):
        """All lines as chat messages in one write."""
        body = "".join(
            "<message type='chat' to='%s' id='%s'><body>%s</body></message>"
            % (_escape(to), self._next_id(), _escape(line))
            for line in lines
        )
        self.sock.sendall(body.encode())

    def close(self):
        try:
            self.sock.sendall(b"</stream:stream>")
            self.sock.close()
        except OSError:
            pass
