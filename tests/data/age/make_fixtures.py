#!/usr/bin/env python3
"""Writes the age files of this folder: files made by the age command, and copies of
them with one fault each, to be read by this program's tests.

Needs age, age-keygen and ssh-keygen on PATH. Files ending in ".key.age" open with
key.txt, ssh-ed25519.key and ssh-rsa.key (made here once and kept); ".pass.age" files
with the passphrase PASSPHRASE below, which age reads from a terminal only, so it is
typed into a pseudo-terminal.
"""

import base64

import os
import pty
import select
import subprocess
import sys
import tempfile

PASSPHRASE = "Ключ-✓"
CHUNK = 64 * 1024
SEALED = CHUNK + 16


def plain(size):
    """The plaintext of every fixture: a fixed byte pattern the tests can repeat."""
    return bytes((i * 31 + 7) & 0xFF for i in range(size))


def write(name, content):
    with open(name, "wb") as f:
        f.write(content)


def run(*args, data=b""):
    return subprocess.run(args, input=data, stdout=subprocess.PIPE, check=True).stdout


def with_passphrase(args, data):
    """Runs age with its passphrase typed on a terminal; returns what it wrote."""
    with tempfile.TemporaryDirectory() as folder:
        source, target = os.path.join(folder, "in"), os.path.join(folder, "out")
        write(source, data)
        pid, terminal = pty.fork()
        if pid == 0:
            os.execvp("age", ["age", *args, "-o", target, source])
        seen, typed = b"", 0
        while select.select([terminal], [], [], 30)[0]:
            try:
                seen += os.read(terminal, 4096)
            except OSError:
                break
            if seen.lower().count(b"passphrase") > typed:
                os.write(terminal, PASSPHRASE.encode() + b"\n")
                typed += 1
        _, status = os.waitpid(pid, 0)
        assert os.waitstatus_to_exitcode(status) == 0, seen
        with open(target, "rb") as f:
            return f.read()


def public_key(key_file):
    with open(key_file) as f:
        return next(line.split(": ")[1].strip() for line in f if line.startswith("# public key"))


def payload_start(data):
    """Offset of the first chunk: after the header's MAC line and the 16-byte nonce."""
    return data.index(b"\n---") + data[data.index(b"\n---") + 1 :].index(b"\n") + 2 + 16


def read(name):
    with open(name, "rb") as f:
        return f.read()


def flip(data, offset):
    return data[:offset] + bytes([data[offset] ^ 0x01]) + data[offset + 1 :]


os.chdir(os.path.dirname(os.path.abspath(__file__)))
if not os.path.exists("key.txt"):
    run("age-keygen", "-o", "key.txt")
me = public_key("key.txt")
with tempfile.TemporaryDirectory() as folder:
    run("age-keygen", "-o", os.path.join(folder, "other.txt"))
    other = public_key(os.path.join(folder, "other.txt"))

hello = run("age", "-r", me, data=plain(5))
two_chunks = run("age", "-r", me, data=plain(CHUNK + 1))
one_full_chunk = run("age", "-r", me, data=plain(CHUNK))
two_recipients = run("age", "-r", other, "-r", me, data=plain(5))
by_passphrase = with_passphrase(["-p"], plain(5))

# Good files, each way of writing once.
write("hello.key.age", hello)
write("hello-armored.key.age", run("age", "-a", "-r", me, data=plain(5)))
write("two-chunks.key.age", two_chunks)
write("hello.pass.age", by_passphrase)
write("hello-armored.pass.age", with_passphrase(["-p", "-a"], plain(5)))

# One fault each.
write("not-age.key.age", b"b" + hello[1:])
write("version-v2.key.age", hello.replace(b"age-encryption.org/v1", b"age-encryption.org/v2", 1))
write("header-line-broken.key.age", hello.replace(b"\n-> X25519", b"\n-< X25519", 1))
write("header-cut.key.age", hello[: hello.index(b"\n---")])
mac = hello.index(b"\n--- ") + 5
write("header-mac-flipped.key.age", hello[:mac] + (b"A" if hello[mac:mac + 1] != b"A" else b"B") + hello[mac + 1 :])
# The second stanza is this key's; damage in the first is caught by the MAC alone.
first_body = two_recipients.index(b"\n", two_recipients.index(b"-> X25519")) + 1
write("header-other-stanza-flipped.key.age", flip(two_recipients, first_body + 3))
# The last character of a 32-byte value carries two unused bits; set one.
share_end = hello.index(b"\n", hello.index(b"-> X25519"))
alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
last = alphabet.index(hello[share_end - 1 : share_end])
write("header-base64-noncanonical.key.age",
      hello[: share_end - 1] + alphabet[last ^ 1 : (last ^ 1) + 1] + hello[share_end:])
stanza_start = by_passphrase.index(b"-> scrypt")
stanza_end = by_passphrase.index(b"\n---")
scrypt_stanza = by_passphrase[stanza_start : stanza_end + 1]
write("two-scrypt-stanzas.pass.age",
      by_passphrase[:stanza_start] + scrypt_stanza + by_passphrase[stanza_start:])
work_factor = by_passphrase.index(b"\n", stanza_start)
assert by_passphrase[work_factor - 3 : work_factor] == b" 18"
write("work-factor-23.pass.age", by_passphrase[: work_factor - 2] + b"23" + by_passphrase[work_factor:])
many_digits = b"1" + b"0" * 24
write("work-factor-long.pass.age",
      by_passphrase[: work_factor - 2] + many_digits + by_passphrase[work_factor:])
# A share of 32 zero bytes: a low-order point, whose shared secret is all zero.
share_start = hello.index(b"-> X25519 ") + len(b"-> X25519 ")
write("x25519-share-low-order.key.age", hello[:share_start] + b"A" * 43 + hello[share_end:])
start = payload_start(two_chunks)
write("nonce-missing.key.age", two_chunks[: start - 16])
write("nonce-short.key.age", two_chunks[: start - 6])
write("payload-missing.key.age", two_chunks[:start])
write("chunk-1-flipped.key.age", flip(two_chunks, start + 1000))
write("last-chunk-flipped.key.age", flip(two_chunks, start + SEALED + 3))
write("cut-inside-chunk-2.key.age", two_chunks[: start + SEALED + 10])
write("last-chunk-missing.key.age", two_chunks[: start + SEALED])
write("data-after-last-chunk.key.age", one_full_chunk + b"more")
armored = run("age", "-a", "-r", me, data=plain(200)).decode()
lines = armored.split("\n")
body = "".join(lines[1:-2])
write("armor-short-line.key.age",
      "\n".join([lines[0], body[:60], body[60:]] + lines[-2:]).encode())
write("armor-end-missing.key.age", "\n".join(lines[:-2]).encode() + b"\n")
# Good armored files: whitespace of every kind around the block, as in the public age
# test vectors, and more empty lines before it than a first glance takes in.
hello_armored = read("hello-armored.key.age")
write("armor-whitespace-outside.key.age", b"\n\r   \t\n" + hello_armored + b"\r\n \t\n\r")
write("armor-after-empty-lines.key.age", b"\n" * 1100 + hello_armored)

# SSH keys: one stanza each, written by age for this folder's keys or for others'.
for kind, args in (("ssh-ed25519", ["-t", "ed25519"]), ("ssh-rsa", ["-t", "rsa", "-b", "2048"])):
    if not os.path.exists(kind + ".key"):
        run("ssh-keygen", "-q", "-N", "", "-C", "fixture", *args, "-f", kind + ".key")
with tempfile.TemporaryDirectory() as folder:
    for kind, args in (("ssh-ed25519", ["-t", "ed25519"]), ("ssh-rsa", ["-t", "rsa", "-b", "2048"])):
        run("ssh-keygen", "-q", "-N", "", *args, "-f", os.path.join(folder, kind))
    ssh_other = {kind: run("age", "-R", os.path.join(folder, kind + ".pub"), data=plain(5))
                 for kind in ("ssh-ed25519", "ssh-rsa")}
ssh_mine = {kind: run("age", "-R", kind + ".key.pub", data=plain(5))
            for kind in ("ssh-ed25519", "ssh-rsa")}


def stanza(data, kind):
    """The stanza's argument line and its body lines, as offsets into data."""
    start = data.index(b"-> " + kind.encode())
    line_end = data.index(b"\n", start)
    body_end = data.index(b"\n---")
    return start, line_end, body_end


def unpadded(raw):
    return base64.b64encode(raw).rstrip(b"=")


def body_lines(raw):
    text = unpadded(raw)
    lines = [text[i : i + 64] for i in range(0, len(text), 64)]
    if len(text) % 64 == 0:
        lines.append(b"")
    return b"\n".join(lines)


for kind in ("ssh-ed25519", "ssh-rsa"):
    mine = ssh_mine[kind]
    write("hello-" + kind + ".key.age", mine)
    start, line_end, body_end = stanza(mine, kind)
    args = mine[start:line_end].split(b" ")
    body = base64.b64decode(mine[line_end + 1 : body_end].replace(b"\n", b"") + b"==")
    # One byte short.
    write(kind + "-body-short.key.age", mine[: line_end + 1] + body_lines(body[:-1]) + mine[body_end:])
    # A stanza made for another key, carrying this key's tag.
    other = ssh_other[kind]
    other_start, other_line_end, _ = stanza(other, kind)
    other_args = other[other_start:other_line_end].split(b" ")
    other_args[2] = args[2]
    write(kind + "-other-key-my-tag.key.age",
          other[:other_start] + b" ".join(other_args) + other[other_line_end:])
    # A tag of five bytes instead of four.
    args_long = list(args)
    args_long[2] = unpadded(base64.b64decode(args[2] + b"==") + b"x")
    write(kind + "-tag-long.key.age", mine[:start] + b" ".join(args_long) + mine[line_end:])
# A share of 32 zero bytes, and a stanza without its share.
mine = ssh_mine["ssh-ed25519"]
start, line_end, body_end = stanza(mine, "ssh-ed25519")
args = mine[start:line_end].split(b" ")
write("ssh-ed25519-share-low-order.key.age",
      mine[:start] + b" ".join(args[:3] + [b"A" * 43]) + mine[line_end:])
write("ssh-ed25519-share-missing.key.age", mine[:start] + b" ".join(args[:3]) + mine[line_end:])


# A malformed ssh-ed25519 stanza (its share is not base64) before the X25519 stanza of
# key.txt, the header MAC made anew with the file key: age opens it with key.txt, whose
# identity has no use for ssh-ed25519 stanzas, and refuses it with an ssh-ed25519 key.
def bech32_bytes(text):
    charset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l"
    words = [charset.index(c) for c in text.lower()[text.rindex("1") + 1 : -6]]
    bits, value, out = 0, 0, bytearray()
    for word in words:
        value, bits = (value << 5) | word, bits + 5
        if bits >= 8:
            bits -= 8
            out.append((value >> bits) & 0xFF)
    return bytes(out)


def rebuilt_with_stanza_before(data, identity_file, stanza_text):
    from cryptography.hazmat.primitives import hashes, hmac
    from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
    from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
    from cryptography.hazmat.primitives.kdf.hkdf import HKDF

    def hkdf(ikm, salt, info):
        return HKDF(hashes.SHA256(), 32, salt, info).derive(ikm)

    with open(identity_file) as f:
        secret = bech32_bytes(next(line.strip() for line in f if line.startswith("AGE-SECRET")))
    identity = X25519PrivateKey.from_private_bytes(secret)
    start, line_end, body_end = stanza(data, "X25519")
    share = base64.b64decode(data[start:line_end].split(b" ")[2] + b"=")
    body = base64.b64decode(data[line_end + 1 : body_end] + b"=")
    shared = identity.exchange(X25519PublicKey.from_public_bytes(share))
    recipient = identity.public_key().public_bytes_raw()
    wrap = hkdf(shared, share + recipient, b"age-encryption.org/v1/X25519")
    file_key = ChaCha20Poly1305(wrap).decrypt(bytes(12), body, None)
    header = data[:start] + stanza_text + data[start : body_end + 4]
    mac = hmac.HMAC(hkdf(file_key, b"", b"header"), hashes.SHA256())
    mac.update(header)
    payload = data[data.index(b"\n", body_end + 1) :]
    return header + b" " + unpadded(mac.finalize()) + payload


broken = rebuilt_with_stanza_before(
    hello, "key.txt", b"-> ssh-ed25519 AAAAAA !!!!not-base64!!!!\n" + unpadded(bytes(range(32))) + b"\n")
write("ssh-ed25519-broken-before-x25519.key.age", broken)
assert run("age", "-d", "-i", "key.txt", data=broken) == plain(5)
print("written", file=sys.stderr)
