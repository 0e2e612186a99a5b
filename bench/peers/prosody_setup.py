"""A private prosody for the peer comparison: its configuration, and its file storage written
directly: the account "bench" with a roster of N contacts in groups, each contact holding bench in
its own roster (so that bench's probes are answered with unavailable presences, as a real server
does for offline contacts), and the sender account "sender", subscribed both ways with bench."""

import os

DOMAIN = "localhost"
PASSWORD = "bench-pass"  # throwaway: the server lives only in the bench's temporary folder


def lua_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def contact_jid(i):
    return "c%05d@%s" % (i, DOMAIN)


def contact_name(i):
    return "Contact %05d" % i


def group_of(i, groups):
    return "Dept %02d" % (i % groups)


def write_config(folder, port):
    data = os.path.join(folder, "data")
    os.makedirs(data, exist_ok=True)
    config = os.path.join(folder, "prosody.cfg.lua")
    with open(config, "w") as out:
        out.write(
            "\n".join(
                [
                    "run_as_root = true",
                    "daemonize = false",
                    "pidfile = %s" % lua_string(os.path.join(folder, "prosody.pid")),
                    "data_path = %s" % lua_string(data),
                    "log = { { levels = { min = 'warn' }, to = 'file', filename = %s } }"
                    % lua_string(os.path.join(folder, "prosody.log")),
                    "interfaces = { '127.0.0.1' }",
                    "c2s_ports = { %d }" % port,
                    "c2s_direct_tls_ports = { }",
                    "s2s_ports = { }",
                    "modules_enabled = { 'roster', 'saslauth', 'disco', 'ping', 'posix' }",
                    "modules_disabled = { 's2s', 'offline' }",
                    "authentication = 'internal_plain'",
                    "storage = 'internal'",
                    "c2s_require_encryption = false",
                    "allow_unencrypted_plain_auth = true",
                    "VirtualHost '%s'" % DOMAIN,
                    "",
                ]
            )
        )
    return config


def _write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)


def _roster_text(items):
    """items: (jid, name or None, groups)"""
    parts = ["return {", '\t[false] = { ["version"] = 1; ["pending"] = {}; };']
    for jid, name, groups in items:
        group_text = "".join("[%s] = true; " % lua_string(g) for g in groups)
        name_text = ' ["name"] = %s;' % lua_string(name) if name else ""
        parts.append(
            '\t[%s] = { ["subscription"] = "both";%s ["groups"] = { %s}; };' % (lua_string(jid), name_text, group_text)
        )
    parts.append("};\n")
    return "\n".join(parts)


def _account(data, user):
    _write(os.path.join(data, DOMAIN, "accounts", user + ".dat"), 'return { ["password"] = %s; };\n' % lua_string(PASSWORD))


def write_storage(folder, contacts, groups):
    data = os.path.join(folder, "data")
    bench_jid, sender_jid = "bench@" + DOMAIN, "sender@" + DOMAIN
    _account(data, "bench")
    _account(data, "sender")
    items = [(sender_jid, "Sender", ["Bench"])]
    items += [(contact_jid(i), contact_name(i), [group_of(i, groups)]) for i in range(contacts)]
    _write(os.path.join(data, DOMAIN, "roster", "bench.dat"), _roster_text(items))
    _write(os.path.join(data, DOMAIN, "roster", "sender.dat"), _roster_text([(bench_jid, "Bench", ["Bench"])]))
    back = _roster_text([(bench_jid, None, [])])
    for i in range(contacts):
        node = contact_jid(i).split("@")[0]
        _account(data, node)
        _write(os.path.join(data, DOMAIN, "roster", node + ".dat"), back)
