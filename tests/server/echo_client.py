"""python3-tds against the server over the echo engine, at TDS 7.1 to 7.4.

Run by the server tests with /usr/bin/python3 (Debian's python3-tds):
    echo_client.py HOST PORT
Exits non-zero with a message on the first difference.
"""
import datetime
import sys

import pytds
from pytds import tds_base

host, port = sys.argv[1], int(sys.argv[2])
versions = [tds_base.TDS71, tds_base.TDS72, tds_base.TDS73, tds_base.TDS74]

for version in versions:
    # pytds miscounts astral characters in TDS 7.1's NTEXT parameters, so 7.1
    # gets a text of the Basic Multilingual Plane only.
    text = "Ж\u0410 e\u0301 \u05e9\u05dc\u05d5\u05dd" + ("" if version == tds_base.TDS71 else " \U0001F600")
    when = datetime.datetime(2026, 12, 22, 1, 2, 3, 997000)
    with pytds.connect(server=host, port=port, user="someone", password="", database="master",
                       autocommit=True, tds_version=version) as conn:
        cur = conn.cursor()
        cur.execute("INSERT INTO t VALUES (%s, %s, %s)", (text, 42, when))
        row = cur.fetchone()
        assert row[0] == "INSERT INTO t VALUES (@P1, @P2, @P3)", row
        assert row[1] == text, (hex(version), row[1])
        assert row[2] == 42, row
        assert str(row[3]).startswith("2026-12-22 01:02:03.997"), (hex(version), row[3])
        cur.execute("ROWS 3")
        assert cur.fetchall() == [(1, "person 1"), (2, "person 2"), (3, None)]
        try:
            cur.execute("RAISE 547")
            raise AssertionError("no error raised")
        except pytds.DatabaseError as e:
            assert e.msg_no == 547 and "Raised error 547 in RAISE 547." in str(e), e
        long_text = "\u044f" * 9000
        cur.execute("SELECT %s", (long_text,))
        assert cur.fetchone()[1] == long_text
print("ok at every version")

# The smallest packet size a login may ask for: every message in either
# direction now spans many packets.
with pytds.connect(server=host, port=port, user="someone", password="", database="master", autocommit=True,
                   blocksize=512) as conn:
    cur = conn.cursor()
    cur.execute("ROWS 300")
    rows = cur.fetchall()
    assert len(rows) == 300 and rows[-1] == (300, None), rows[-1]
    long_text = "\u044f\U0001F600" * 3000
    cur.execute("SELECT %s", (long_text,))
    assert cur.fetchone()[1] == long_text
print("ok at packet size 512")
