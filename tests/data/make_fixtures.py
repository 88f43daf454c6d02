#!/usr/bin/env python3
"""Writes the known-answer files of this folder from a reference of its own.

The line of byte b under password code k is (b + 100) in binary, combined by
exclusive-or with (k + 100) in binary, the latter cut to the line's width from the
left; lines end in CR LF and the password's Windows-1251 codes are used in turn.
"""


def line(b, k):
    d, key = b + 100, k + 100
    n, m = d.bit_length(), key.bit_length()
    if m > n:
        key >>= m - n
    return format(d ^ key, "0%db" % n)


def encrypt(data, password):
    codes = password.encode("cp1251")
    return b"".join(line(b, codes[i % len(codes)]).encode() + b"\r\n" for i, b in enumerate(data))


def write(name, content):
    with open(name, "wb") as f:
        f.write(content)


assert encrypt(bytes([10, 65]), "A") == b"0111100\r\n00000000\r\n"
assert encrypt(bytes([0, 0, 0]), "AB") == b"0110110\r\n0110111\r\n0110110\r\n"

write("two-bytes.plain", bytes([10, 65]))
write("two-bytes.key-A.txt", encrypt(bytes([10, 65]), "A"))
write("three-zeros.plain", bytes(3))
write("three-zeros.key-AB.txt", encrypt(bytes(3), "AB"))
write("all-bytes.plain", bytes(range(256)))
write("all-bytes.key-Ключ-2.txt", encrypt(bytes(range(256)), "Ключ-2"))
# The two bytes again, with empty lines and with LF and lone CR line ends.
write("two-bytes-empty-lines.key-A.txt", b"\r\n0111100\r\n\r\n\r\n00000000\r\n\r\n")
write("two-bytes-lf.key-A.txt", b"0111100\n\n00000000\n")
write("two-bytes-cr.key-A.txt", b"0111100\r00000000\r")
# The two bytes again, the final line end dropped by an editor or a transfer.
write("two-bytes-no-final-line-end.key-A.txt", encrypt(bytes([10, 65]), "A")[:-2])


def decodes(text, k):
    """The byte a line stands for under code k, or None when no byte encrypts to it."""
    matches = [b for b in range(256) if line(b, k) == text]
    return matches[0] if matches else None


# Encrypted files that must fail to decrypt with the password "A", one fault each.
assert decodes("101011010", ord("A")) is None  # decodes to 411 - 100, beyond 255
assert decodes("11011010", ord("A")) is None  # decodes to 27, whose line has 7 digits
write("bad-out-of-range.key-A.txt", b"0111100\r\n101011010\r\n")
write("bad-length-mismatch.key-A.txt", b"0111100\r\n11011010\r\n")
write("bad-too-short.key-A.txt", b"0111100\r\n101\r\n")
write("bad-too-long.key-A.txt", b"0111100\r\n1111111111\r\n")
write("bad-not-digits.key-A.txt", b"0111100\r\n10a1101\r\n")
# The last line of byte 65 cut to seven digits, which no byte encrypts to under "A".
assert decodes("0000000", ord("A")) is None
write("bad-cut-inside-line.key-A.txt", b"0111100\r\n0000000")
write("bad-junk-without-line-end.key-A.txt", b"0111100\r\nhello")
write("bad-junk-after-lines.key-A.txt", b"0111100\r\n00000000\r\nhello\r\n")
write("bad-binary.key-A.txt", bytes([0, 255, 1, 254, 13, 10, 0x30]))
