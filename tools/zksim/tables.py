"""The terminal's data: generated, demo or loaded users and punches, and
their encoding into the user table, the attendance table and the counters
reply."""

import ast
import datetime as dt
import json
import os
import random
import struct
import unicodedata

from .wire import U32, encode_time, text_field

FIRST_NAMES = ["Ana", "Bruno", "Carla", "David", "Elena", "Farid", "Grace",
               "Hugo", "Irene", "Jonas", "Karim", "Lucia", "Mateo", "Nadia",
               "Oscar", "Paula", "Quentin", "Rosa", "Samir", "Tania"]
LAST_NAMES = ["Lopez", "Diaz", "Mendes", "Okafor", "Petrova", "Haddad", "Kim",
              "Silva", "Novak", "Berg", "Saleh", "Romero", "Ruiz", "Farah",
              "Costa", "Weber", "Moreau", "Ortega", "Nasser", "Ivanova"]

DEMO_USERS = 25
DEMO_UNLINKED_MIN = 3
DEMO_MONTHS = 3
# Where the demo's staff list lives; the demo users follow it so that the
# terminal users and the server's staff members pair up by biometric id.
STANDIN = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                       "zel_standin.py")


def demo_name(i):
    """Name of the i-th generated user (0-based): "Ana Lopez", "Bruno Diaz"..."""
    n = len(FIRST_NAMES)
    first = FIRST_NAMES[i % n]
    last = LAST_NAMES[(i + i // n) % len(LAST_NAMES)]
    name = "%s %s" % (first, last)
    if i >= n * len(LAST_NAMES):
        name += " %d" % (i // (n * len(LAST_NAMES)) + 1)
    return name


def make_user(uid, name, user_id=None):
    return {
        "uid": uid,
        "userId": str(uid) if user_id is None else user_id,
        "name": name,
        "privilege": 14 if uid == 1 else 0,
        "password": "1234" if uid == 1 else "",
        "cardNo": 100000 + uid if uid % 3 == 0 else 0,
        "groupId": "1",
    }


def generate_users(count):
    return [make_user(i + 1, demo_name(i)) for i in range(count)]


# ---------------------------------------------------------------------------
# Punches

def day_base(day):
    """Encoded time of midnight at the start of `day`."""
    return encode_time(dt.datetime(day.year, day.month, day.day))

_PATTERNS = {  # punches per day -> (start hour, start minute, span minutes)
    2: ((7, 30, 120), (16, 30, 120)),
    3: ((7, 30, 120), (12, 0, 60), (16, 30, 120)),
    4: ((7, 30, 120), (12, 0, 60), (13, 0, 60), (16, 30, 120)),
}


def _day_seconds(rng, k):
    """k punch times of one day as seconds after midnight, ascending, in a
    plausible office pattern."""
    pattern = _PATTERNS.get(k)
    if pattern is not None:
        return [h * 3600 + m * 60 + rng.randint(0, span * 60 - 1)
                for (h, m, span) in pattern]
    return sorted(6 * 3600 + rng.randint(0, 14 * 3600 - 1) for _ in range(k))


def _punches(raw):
    """Punch records from (encoded time, day, seconds after midnight, uid,
    user id, type[, state]) tuples (state 1 when not given); punches fall
    before midnight."""
    prefix = {}
    out = []
    for (t, day, s, uid, user_id, typ, *state) in raw:
        p = prefix.get(day)
        if p is None:
            p = prefix[day] = day.isoformat() + "T"
        out.append({"uid": uid, "userId": user_id,
                    "timestamp": "%s%02d:%02d:%02d" % (p, s // 3600, s // 60 % 60, s % 60),
                    "state": state[0] if state else 1, "type": typ, "time": t})
    return out


def generate_attendance(users, records, seed, today):
    """Punches of every user on weekdays before `today`, sorted by time.

    Without `records`: 2 to 4 punches per user per weekday over the 45 days
    before today.  With `records`: exactly that many, going further back in
    time (and packing more punches into a day when the years since 2001 are
    not enough).
    """
    rng = random.Random(seed)
    if not users or records == 0:
        return []
    per_day = None                 # None: 2..4 at random
    if records is not None:
        weekdays_avail = (today - dt.date(2001, 1, 1)).days * 5 // 7
        if records > len(users) * 2 * weekdays_avail:
            per_day = -(-records // (len(users) * weekdays_avail))
    raw = []                       # (encoded time, day, seconds, uid, userId, type)
    day = today
    first_day = today - dt.timedelta(days=45)
    one = dt.timedelta(days=1)
    while True:
        day -= one
        if records is None and day < first_day:
            break
        if records is not None and len(raw) >= records:
            break
        if day.weekday() >= 5:
            continue
        base = day_base(day)
        for u in users:
            k = per_day if per_day is not None else rng.randint(2, 4)
            for j, s in enumerate(_day_seconds(rng, k)):
                raw.append((base + s, day, s, u["uid"], u["userId"], j % 2))
    # The 31-day calendar keeps the order of real time; the sort is stable.
    raw.sort(key=lambda p: p[0])
    if records is not None:
        raw = raw[len(raw) - records:]
    return _punches(raw)


# ---------------------------------------------------------------------------
# The demo profile

def standin_staff(path=STANDIN):
    """(id, name, biometric id or None) of the server stand-in's demo staff,
    read from its source without running it."""
    try:
        with open(path, "r", encoding="utf-8") as f:
            tree = ast.parse(f.read(), path)
        for node in tree.body:
            if (isinstance(node, ast.Assign) and len(node.targets) == 1
                    and getattr(node.targets[0], "id", None) == "DEMO_STAFF"):
                return [tuple(s) for s in ast.literal_eval(node.value)]
    except (OSError, SyntaxError, ValueError):
        pass
    return []


_NO_DECOMPOSITION = {"Ł": "L", "ł": "l", "Ø": "O", "ø": "o", "Đ": "D",
                     "đ": "d", "ß": "ss", "Æ": "AE", "æ": "ae"}


def terminal_text(name):
    """The name as the terminal can store it: one byte per character
    (Latin-1); other letters lose their accents."""
    out = []
    for ch in name:
        try:
            ch.encode("latin-1")
            out.append(ch)
            continue
        except UnicodeEncodeError:
            pass
        if ch in _NO_DECOMPOSITION:
            out.append(_NO_DECOMPOSITION[ch])
            continue
        base = "".join(c for c in unicodedata.normalize("NFKD", ch)
                       if not unicodedata.combining(c))
        try:
            base.encode("latin-1")
            out.append(base)
        except UnicodeEncodeError:
            out.append("?")
    return "".join(out)


def demo_users(staff):
    """About 25 users with readable names.

    Every staff member with a biometric id gets the terminal user of that
    uid under the staff member's own name; staff members not linked yet get
    the next free uids (so the demo can link them by hand); generated users
    fill up to DEMO_USERS, and at least DEMO_UNLINKED_MIN users are linked
    to no staff member (those of staff not linked yet count), at least one
    of them matching no staff member at all.
    """
    users = {}
    for _sid, name, bio in staff:
        if isinstance(bio, int) and 0 < bio <= 0xFFFF and bio not in users:
            users[bio] = terminal_text(name)
    linked = len(users)
    linkable = [terminal_text(name) for (_sid, name, bio) in staff if bio is None]
    uid = 1
    for name in linkable:
        while uid in users:
            uid += 1
        users[uid] = name
    total = max(DEMO_USERS, linked + DEMO_UNLINKED_MIN, len(users) + 1)
    taken = set(users.values())
    i = 0
    while len(users) < total:
        while uid in users:
            uid += 1
        name = demo_name(i)
        i += 1
        if name in taken:
            continue
        users[uid] = name
    return [make_user(u, users[u]) for u in sorted(users)]


def months_before(day, months):
    y, m = divmod(day.year * 12 + day.month - 1 - months, 12)
    m += 1
    last = (dt.date(y + m // 12, m % 12 + 1, 1) - dt.timedelta(days=1)).day
    return dt.date(y, m, min(day.day, last))


# The terminal keys a demo punch records: check-in, break out, back from
# break, check-out (ZKTeco states 0, 2, 3, 1).
_DEMO_KEYS = {2: (0, 1), 4: (0, 2, 3, 1)}
# When the clock was reset after a power cut, the demo's one punch from it.
RESET_CLOCK_DAY = dt.date(2000, 1, 1)


def demo_attendance(users, seed, today, night_uid=None):
    """2 or 4 punches per user and working day over the three months before
    `today`, with now and then a day off; now and then a forgotten last
    punch (a day without its check-out) or a punch scanned twice within two
    minutes, as real terminals record them; sorted by time.

    Every punch records the key pressed (state 0 check-in, 2 break out, 3
    back from break, 1 check-out; a double scan repeats its key).  The user
    `night_uid` works nights instead: in at about 22:00 on working days, out
    at about 06:00 the next morning.  After the sorting, one punch of the
    first user stamped by a reset clock (2000-01-01) sits among the punches
    of the middle of the period, where the power cut happened."""
    rng = random.Random(seed)
    night_rng = random.Random(seed + 1)  # the other users' punches stay as they were
    raw = []
    day = months_before(today, DEMO_MONTHS)
    one = dt.timedelta(days=1)
    while day < today:
        if day.weekday() < 5:
            base = day_base(day)
            for u in users:
                if rng.random() < 0.04:
                    continue
                count = rng.choice((2, 2, 4))
                seconds = _day_seconds(rng, count)
                keys = list(_DEMO_KEYS[count])
                slip = rng.random()
                if slip < 0.03:
                    seconds.pop()  # the check-out was forgotten
                    keys.pop()
                elif slip < 0.05:
                    i = rng.randrange(len(seconds))  # the finger was scanned twice
                    seconds.insert(i + 1, seconds[i] + rng.randint(20, 100))
                    keys.insert(i + 1, keys[i])
                if u["uid"] == night_uid:
                    continue
                for j, s in enumerate(seconds):
                    raw.append((base + s, day, s, u["uid"], u["userId"], j % 2, keys[j]))
            night = [u for u in users if u["uid"] == night_uid]
            if night and day + one < today:
                u = night[0]
                start = 22 * 3600 - 900 + night_rng.randint(0, 1800)
                end = 6 * 3600 - 900 + night_rng.randint(0, 1800)
                raw.append((base + start, day, start, u["uid"], u["userId"], 0, 0))
                raw.append((day_base(day + one) + end, day + one, end, u["uid"], u["userId"], 1, 1))
        day += one
    raw.sort(key=lambda p: p[0])
    punches = _punches(raw)
    if punches and users:
        u = users[0]
        s = 3 * 60 + 17
        reset = _punches([(day_base(RESET_CLOCK_DAY) + s, RESET_CLOCK_DAY, s, u["uid"], u["userId"], 0, 0)])
        punches[len(punches) // 2:len(punches) // 2] = reset
    return punches


# The warehouse: a second terminal of the demo site
WAREHOUSE_USERS = 6  # the first linked users are enrolled there too


def warehouse_attendance(office_users, office_punches, seed):
    """The punches of the demo's second terminal, for the first
    WAREHOUSE_USERS users (enrolled on both): on about a third of their
    working days a pair at the warehouse around midday (out of the office
    and back), and now and then a punch the office terminal has too, to the
    second (the finger put on both readers); sorted by time."""
    rng = random.Random(seed + 7)
    enrolled = {u["uid"] for u in office_users[:WAREHOUSE_USERS]}
    raw = []
    days = {}
    for p in office_punches:
        if p["uid"] not in enrolled or p["timestamp"].startswith("2000-"):
            continue
        when = dt.datetime.fromisoformat(p["timestamp"])
        days.setdefault((p["uid"], p["userId"], when.date()), []).append(when)
    for (uid, user_id, day), times in sorted(days.items()):
        base = day_base(day)
        if rng.random() < 0.35 and len(times) >= 2:
            start = 12 * 3600 + rng.randint(0, 1800)
            for j, s in enumerate((start, start + rng.randint(1200, 2400))):
                raw.append((base + s, day, s, uid, user_id, j, 2 if j == 0 else 3))
        if rng.random() < 0.15:
            when = times[0]
            s = when.hour * 3600 + when.minute * 60 + when.second
            raw.append((base + s, day, s, uid, user_id, 0, 0))
    raw.sort(key=lambda p: p[0])
    return _punches(raw)


# ---------------------------------------------------------------------------
# Loading and encoding

def load_data(path):
    with open(path, "r", encoding="utf-8") as f:
        doc = json.load(f)
    users = []
    for u in doc.get("users", []):
        users.append({
            "uid": int(u["uid"]),
            "userId": str(u.get("userId", u["uid"])),
            "name": str(u.get("name", "")),
            "privilege": int(u.get("privilege", 0)),
            "password": str(u.get("password", "")),
            "cardNo": int(u.get("cardNo", 0)),
            "groupId": str(u.get("groupId", "1")),
        })
    by_uid = {u["uid"]: u for u in users}
    by_user_id = {u["userId"]: u for u in users}
    punches = []
    for a in doc.get("attendance", []):
        uid = a.get("uid")
        user_id = a.get("userId")
        if uid is None and user_id is not None and str(user_id) in by_user_id:
            uid = by_user_id[str(user_id)]["uid"]
        if user_id is None and uid is not None and int(uid) in by_uid:
            user_id = by_uid[int(uid)]["userId"]
        if uid is None and user_id is None:
            raise ValueError("punch without uid and userId: %r" % (a,))
        if uid is None:
            uid = int(user_id) if str(user_id).isdigit() else 0
        if user_id is None:
            user_id = str(uid)
        punches.append({
            "uid": int(uid),
            "userId": str(user_id),
            "timestamp": str(a["timestamp"]),
            "state": int(a.get("state", 1)),
            "type": int(a.get("type", 0)),
        })
    return users, punches


def encode_times(punches):
    """Sets each punch's "time" (the terminal's encoded time) from its
    "timestamp" where it is not set yet."""
    for p in punches:
        if "time" in p:
            continue
        t = dt.datetime.fromisoformat(p["timestamp"])
        if t.year < 2000:
            raise ValueError("punch before 2000: %s" % p["timestamp"])
        p["time"] = encode_time(t)
        if p["time"] > 0xFFFFFFFF:
            raise ValueError("punch too late to encode: %s" % p["timestamp"])


def _need_number(text, what, limit):
    if not text.isdigit() or int(text) > limit:
        raise ValueError("%s %r must be a decimal number up to %d in this layout"
                         % (what, text, limit))
    return int(text)


def encode_users(users, layout):
    """User table: u32 total size of the records, then the records."""
    if layout == 28:
        rec = struct.Struct("<HB5s8sIB3sI")
        parts = [rec.pack(
            u["uid"], u["privilege"] & 0xFF,
            text_field(u["password"], 5), text_field(u["name"], 8),
            u["cardNo"] & 0xFFFFFFFF,
            _need_number(u["groupId"], "groupId", 255), b"\0\0\0",
            _need_number(u["userId"], "userId", 0xFFFFFFFF)) for u in users]
    else:
        rec = struct.Struct("<HB8s24sI5s24s4s")
        parts = [rec.pack(
            u["uid"], u["privilege"] & 0xFF,
            text_field(u["password"], 8), text_field(u["name"], 24),
            u["cardNo"] & 0xFFFFFFFF, b"\0" * 5,
            text_field(u["groupId"], 24), text_field(u["userId"], 4))
            for u in users]
    body = b"".join(parts)
    return U32.pack(len(body)) + body


def encode_attendance(punches, layout):
    """Attendance table: u32 total size of the records, then the records."""
    if layout == 8:
        pack = struct.Struct("<HBIB").pack
        parts = [pack(p["uid"], p["state"], p["time"], p["type"]) for p in punches]
    elif layout == 16:
        pack = struct.Struct("<IIBB6x").pack
        parts = [pack(_need_number(p["userId"], "userId", 0xFFFFFFFF),
                      p["time"], p["state"], p["type"]) for p in punches]
    else:
        pack = struct.Struct("<H24sBIB8x%dx" % (layout - 40)).pack
        ids = {}
        parts = []
        for p in punches:
            user_id = p["userId"]
            field = ids.get(user_id)
            if field is None:
                field = ids[user_id] = text_field(user_id, 24)
            parts.append(pack(p["uid"], field, p["state"], p["time"], p["type"]))
    body = b"".join(parts)
    return U32.pack(len(body)) + body


def counters_payload(users, punches, size, counter_users=None,
                     counter_records=None):
    n_users = len(users) if counter_users is None else counter_users
    n_records = len(punches) if counter_records is None else counter_records
    fingers = len(users) * 2
    cards = sum(1 for u in users if u["cardNo"])
    fingers_cap = max(3000, fingers)
    users_cap = max(3000, len(users))
    rec_cap = max(100000, len(punches))
    block = [0] * 20
    block[4] = n_users
    block[6] = fingers
    block[8] = n_records
    block[10] = 0
    block[12] = cards
    block[14] = fingers_cap
    block[15] = users_cap
    block[16] = rec_cap
    block[17] = fingers_cap - fingers
    block[18] = users_cap - len(users)
    block[19] = rec_cap - len(punches)
    faces = [0, 0, 400]
    full = struct.pack("<20i", *block) + struct.pack("<3i", *faces)
    if size <= len(full):
        return full[:size]
    return full + b"\0" * (size - len(full))
