"""The two peer clients, each in a throwaway home folder: their settings written before the start
(the bench account on the local prosody, signing in by itself, offline contacts shown as our
directory shows every colleague, sounds off, chat logging on), the command that starts them and
where they keep a received line."""

import glob
import os

import prosody_setup


def _psi_password(password, key):
    # Psi keeps the password XOR-ed with the JID, four hex digits a character.
    return "".join("%04x" % (ord(c) ^ ord(key[i % len(key)])) for i, c in enumerate(password))


def _xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class Peer:
    name = ""
    resource = ""

    def __init__(self, home, port):
        self.home, self.port = home, port
        os.makedirs(home, exist_ok=True)

    def env(self, display):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "WAYLAND_"))}
        env.update(HOME=self.home, DISPLAY=display, LANG="C.UTF-8", NO_AT_BRIDGE="1")
        return env

    def full_jid(self):
        return "bench@%s/%s" % (prosody_setup.DOMAIN, self.resource)

    def stored_text(self):
        """Everything the client has logged of the chat so far, from its stored_files()."""
        text = b""
        for path in self.stored_files():
            with open(path, "rb") as f:
                text += f.read()
        return text


class Pidgin(Peer):
    name = "pidgin"
    resource = "pidgin"

    def write_settings(self):
        purple = os.path.join(self.home, ".purple")
        os.makedirs(purple, exist_ok=True)
        with open(os.path.join(purple, "accounts.xml"), "w") as out:
            out.write(
                """<?xml version='1.0' encoding='UTF-8' ?>
<account version='1.0'>
 <account>
  <protocol>prpl-jabber</protocol>
  <name>bench@%(domain)s/%(resource)s</name>
  <password>%(password)s</password>
  <settings>
   <setting name='connect_server' type='string'>127.0.0.1</setting>
   <setting name='port' type='int'>%(port)d</setting>
   <setting name='connection_security' type='string'>opportunistic_tls</setting>
   <setting name='auth_plain_in_clear' type='bool'>1</setting>
   <setting name='check-mail' type='bool'>0</setting>
  </settings>
  <settings ui='gtk-gaim'>
   <setting name='auto-login' type='bool'>1</setting>
  </settings>
 </account>
</account>
"""
                % dict(
                    domain=prosody_setup.DOMAIN,
                    resource=self.resource,
                    password=_xml_text(prosody_setup.PASSWORD),
                    port=self.port,
                )
            )
        with open(os.path.join(purple, "prefs.xml"), "w") as out:
            out.write(
                """<?xml version='1.0' encoding='UTF-8' ?>
<pref version='1' name='/'>
 <pref name='purple'>
  <pref name='logging'>
   <pref name='log_ims' type='bool' value='1'/>
   <pref name='log_chats' type='bool' value='1'/>
   <pref name='log_system' type='bool' value='0'/>
   <pref name='format' type='string' value='txt'/>
  </pref>
 </pref>
 <pref name='pidgin'>
  <pref name='blist'>
   <pref name='show_offline_buddies' type='bool' value='1'/>
   <pref name='show_empty_groups' type='bool' value='0'/>
  </pref>
  <pref name='sound'>
   <pref name='method' type='string' value='none'/>
  </pref>
  <pref name='docklet'>
   <pref name='show' type='string' value='never'/>
  </pref>
 </pref>
</pref>
"""
            )

    def command(self):
        return ["pidgin", "--config=" + os.path.join(self.home, ".purple")]

    def stored_files(self):
        return glob.glob(os.path.join(self.home, ".purple", "logs", "jabber", "bench@*", "sender@*", "*.txt"))


class Psi(Peer):
    name = "psi"
    resource = "psi"

    def profile(self, kind):
        return os.path.join(self.home, kind, "psi", "profiles", "default")

    def write_settings(self):
        config = self.profile(".config")
        os.makedirs(config, exist_ok=True)
        jid = "bench@" + prosody_setup.DOMAIN
        with open(os.path.join(config, "accounts.xml"), "w") as out:
            out.write(
                """<!DOCTYPE accounts>
<accounts version="1.3" xmlns="http://psi-im.org/options">
 <accounts>
  <a0>
   <id type="QString">{6a1f3c52-4b5e-4a5e-9d7c-0b1e2f3a4c5d}</id>
   <name type="QString">bench</name>
   <jid type="QString">%(jid)s</jid>
   <password type="QString">%(password)s</password>
   <enabled type="bool">true</enabled>
   <auto type="bool">true</auto>
   <use-host type="bool">true</use-host>
   <host type="QString">127.0.0.1</host>
   <port type="int">%(port)d</port>
   <ssl type="QString">no</ssl>
   <allow-plain type="QString">always</allow-plain>
   <compress type="bool">false</compress>
   <enable-sm type="bool">false</enable-sm>
   <keep-alive type="bool">true</keep-alive>
   <automatic-resource type="bool">false</automatic-resource>
   <resource type="QString">%(resource)s</resource>
   <priority type="int">55</priority>
   <log type="bool">true</log>
   <reconn type="bool">false</reconn>
   <auto-same-status type="bool">true</auto-same-status>
   <last-status type="QString">online</last-status>
   <last-status-message type="QString"></last-status-message>
   <security-level type="int">0</security-level>
  </a0>
 </accounts>
</accounts>
"""
                % dict(
                    jid=jid,
                    password=_psi_password(prosody_setup.PASSWORD, jid),
                    port=self.port,
                    resource=self.resource,
                )
            )
        with open(os.path.join(config, "options.xml"), "w") as out:
            out.write(
                """<!DOCTYPE psi>
<psi version="1.5" xmlns="http://psi-im.org/options">
 <options>
  <ui>
   <contactlist>
    <show>
     <offline-contacts type="bool">true</offline-contacts>
    </show>
   </contactlist>
   <notifications>
    <sounds>
     <enable type="bool">false</enable>
    </sounds>
   </notifications>
   <tip>
    <show type="bool">false</show>
   </tip>
  </ui>
  <auto-update>
   <check-on-startup type="bool">false</check-on-startup>
  </auto-update>
 </options>
</psi>
"""
            )

    def command(self):
        return ["psi"]

    def stored_files(self):
        return glob.glob(os.path.join(self.profile(".local/share"), "history", "*.history"))
