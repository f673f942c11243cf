"""Wire format of the terminal's LAN protocol: codes, the 8-byte packet
header with its checksum and reply counter, the 8-byte TCP top, the
authorisation key and the terminal's 31-day calendar."""

import struct

CMD_READ_COUNTERS = 50
CMD_OPEN_SESSION = 1000
CMD_CLOSE_SESSION = 1001
CMD_AUTHORIZE = 1102
CMD_RELEASE_BUFFER = 1502
CMD_PREPARE_BUFFER = 1503
CMD_READ_BUFFER_CHUNK = 1504

REPLY_DATA_FOLLOWS = 1500
REPLY_DATA = 1501
REPLY_OK = 2000
REPLY_UNAUTHORIZED = 2005

TABLE_USERS = 9
TABLE_ATTENDANCE = 13

TCP_MARKER_1 = 0x5050
TCP_MARKER_2 = 0x7D82

UDP_DATA_MAX = 1024          # data bytes per UDP data datagram
UDP_INLINE_MAX = 65000       # a UDP reply never carries more than this inline
TCP_PACKET_MAX = 1 << 24     # larger length fields in a request are garbage

COMMAND_NAMES = {
    CMD_READ_COUNTERS: "readCounters",
    CMD_OPEN_SESSION: "openSession",
    CMD_CLOSE_SESSION: "closeSession",
    CMD_AUTHORIZE: "authorize",
    CMD_RELEASE_BUFFER: "releaseBuffer",
    CMD_PREPARE_BUFFER: "prepareBuffer",
    CMD_READ_BUFFER_CHUNK: "readBufferChunk",
    REPLY_DATA_FOLLOWS: "replyDataFollows",
    REPLY_DATA: "replyData",
    REPLY_OK: "replyOk",
    REPLY_UNAUTHORIZED: "replyUnauthorized",
}

HEADER = struct.Struct("<HHHH")
TCP_TOP = struct.Struct("<HHI")
U32 = struct.Struct("<I")


def code_name(code):
    return "%d %s" % (code, COMMAND_NAMES.get(code, "?"))


def checksum(data):
    """16-bit checksum the terminal and its clients put in every header.

    The 16-bit little-endian words are summed with a fold at 65535 (an odd
    last byte counts as a word of its own); the result only depends on that
    sum modulo 65535, and a little-endian number in base 65536 is congruent
    to the sum of its digits modulo 65535, so one big-integer remainder
    gives it at C speed.
    """
    return (65534 - int.from_bytes(data, "little") % 65535) % 65535


def advance(reply_id):
    """Counter value a sender puts on the wire after holding `reply_id`."""
    nxt = reply_id + 1
    return nxt - 65535 if nxt >= 65535 else nxt


def held_reply_id(sent):
    """Counter value a sender held before advancing it to `sent`."""
    return 65534 if sent == 0 else sent - 1


def build_packet(code, session_id, reply_id, payload=b""):
    """Packet as it goes on the wire carrying `reply_id`.

    The checksum covers the header with the counter value before its
    advance, exactly as clients build their requests.  `payload` may be any
    bytes-like object; it starts at an even offset, so its words add to the
    header's.
    """
    session_id &= 0xFFFF
    reply_id &= 0xFFFF
    head = HEADER.pack(code, 0, session_id, held_reply_id(reply_id))
    total = int.from_bytes(head, "little") + int.from_bytes(payload, "little")
    chk = (65534 - total % 65535) % 65535
    return HEADER.pack(code, chk, session_id, reply_id) + payload


def expected_checksum(packet):
    code, _chk, sid, rid = HEADER.unpack_from(packet)
    head = HEADER.pack(code, 0, sid, held_reply_id(rid))
    total = int.from_bytes(head, "little") + int.from_bytes(packet[8:], "little")
    return (65534 - total % 65535) % 65535


def packet_checksum_ok(packet):
    return HEADER.unpack_from(packet)[1] == expected_checksum(packet)


def tcp_top(packet, valid=True):
    if valid:
        return TCP_TOP.pack(TCP_MARKER_1, TCP_MARKER_2, len(packet))
    # Markers swapped: looks like a top, but is not one.
    return TCP_TOP.pack(TCP_MARKER_2, TCP_MARKER_1, len(packet))


def comm_key(session_id, password=0):
    """4-byte authorisation key a client must present for `session_id`."""
    k = 0
    for i in range(32):
        k = (k << 1) | ((password >> i) & 1)
    k = (k + session_id) & 0xFFFFFFFF
    c = bytearray(U32.pack(k))
    for i, x in enumerate(b"ZKSO"):
        c[i] ^= x
    d = c[2:4] + c[0:2]
    return bytes([d[0] ^ 0x32, d[1] ^ 0x32, 0x32, d[3] ^ 0x32])


def encode_time(t):
    """Seconds in the terminal's calendar where every month has 31 days."""
    days = (t.year - 2000) * 12 * 31 + (t.month - 1) * 31 + (t.day - 1)
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second


def text_field(value, width):
    raw = str(value).encode("latin-1", errors="replace")[:width]
    return raw.ljust(width, b"\0")


def describe(packet):
    if len(packet) < 8:
        return "%d bytes %s" % (len(packet), bytes(packet).hex())
    code, _c, sid, rid = HEADER.unpack_from(packet)
    return "%s sid=%d rid=%d len=%d" % (code_name(code), sid, rid,
                                        len(packet) - 8)
