"""Runs statement batches through python3-tds and checks what comes back.

Run by the server tests with /usr/bin/python3 (Debian's python3-tds). Reads
one JSON object on standard input:
    {"host": ..., "port": ..., "tds": "7.4", "autocommit": true, "tls": {...}, "steps": [step, ...]}
where "tls", when given, holds python3-tds's encryption keywords (cafile, validate_host, enc_login_only),
and each step is {"commit": true}, {"rollback": true} or
    {"sql": "...", "params": [text | {"datetime": "YYYY-MM-DDTHH:MM:SS.fff"}],
     "rows": [[cell, ...], ...]}      -- the first row set, cells as text
or  {..., "error": [number, "text"]}  -- the error it must raise
and {..., "messages": [[number, "text"], ...]}  -- the informational messages (PRINT) it must bring
Markers in the SQL are %s. Prints "ok" or exits non-zero at the first difference.
"""
import datetime
import json
import sys

import pytds
from pytds import tds_base

VERSIONS = {"7.1": tds_base.TDS71, "7.2": tds_base.TDS72, "7.3": tds_base.TDS73, "7.4": tds_base.TDS74}


def parameter(value):
    if isinstance(value, dict):
        return datetime.datetime.fromisoformat(value["datetime"])
    return value


def as_text(cell):
    if cell is None:
        return None
    if isinstance(cell, datetime.datetime):
        return cell.isoformat(sep=" ", timespec="milliseconds")
    return cell if isinstance(cell, str) else str(cell)


def first_rows(cursor):
    while True:
        if cursor.description:
            return [[as_text(c) for c in row] for row in cursor.fetchall()]
        if not cursor.nextset():
            return []


def main():
    job = json.load(sys.stdin)
    with pytds.connect(server=job["host"], port=job["port"], user="someone", password="", database="master",
                       autocommit=job.get("autocommit", True), tds_version=VERSIONS[job["tds"]],
                       **job.get("tls", {})) as conn:
        cursor = conn.cursor()
        for number, step in enumerate(job["steps"], 1):
            if step.get("commit") or step.get("rollback"):
                conn.commit() if step.get("commit") else conn.rollback()
                continue
            params = tuple(parameter(p) for p in step.get("params", []))
            try:
                cursor.execute(step["sql"], params if params else None)
                rows = first_rows(cursor)
            except pytds.DatabaseError as e:
                if "error" not in step:
                    sys.exit(f"step {number}: unexpected error {e.msg_no}: {e}")
                expected_number, expected_text = step["error"]
                if e.msg_no != expected_number or expected_text not in str(e):
                    sys.exit(f"step {number}: error {e.msg_no} {e!s}, expected {expected_number} {expected_text}")
                continue
            if "error" in step:
                sys.exit(f"step {number}: no error, expected {step['error']}")
            if "rows" in step and rows != step["rows"]:
                sys.exit(f"step {number}: rows {ascii(rows)}, expected {ascii(step['rows'])}")
            if "messages" in step:
                messages = [[m.msg_no, m.text] for _, m in cursor.messages]
                if messages != step["messages"]:
                    sys.exit(f"step {number}: messages {ascii(messages)}, expected {ascii(step['messages'])}")
    print("ok")


main()
