#!/usr/bin/python3
"""Inserts rows through python3-tds, one connection kept across inserts.

Reads the server's "HOST PORT" from --endpoint (re-read before every
connection, since a restarted server may listen elsewhere) and the rows from
--texts, one "HEX HEX" line per row (UTF-16LE, so every code unit arrives as
the test meant it). Prints "ack ROW ATTEMPT" once an insert returned success,
"attempts N" at the end, and "failure TEXT" when it gives up. With
--reconnect-for S > 0 a failed insert is retried on a new connection for up to
S seconds, under the first text with " #ATTEMPT" appended (the rule of the C++
clients), since the failed attempt may have landed.
"""
import argparse
import sys
import time

import pytds


def read_rows(path):
    with open(path) as lines:
        return [tuple(bytes.fromhex(h).decode("utf-16-le", "surrogatepass") for h in line.split())
                for line in lines]


def connect(args):
    with open(args.endpoint) as f:
        host, port = f.read().split()
    return pytds.connect(server=host, port=int(port), database=args.database, user="quillmoor", password="",
                         autocommit=True, login_timeout=10, timeout=30)


def quoted(name):
    return '"' + name.replace('"', '""') + '"'


def main():
    parser = argparse.ArgumentParser()
    for option in ("--endpoint", "--database", "--table", "--texts"):
        parser.add_argument(option, required=True)
    parser.add_argument("--reconnect-for", type=float, default=0)
    args = parser.parse_args()
    sql = "INSERT INTO %s (\"First\", \"Second\") VALUES (%%s, %%s)" % quoted(args.table)
    connection = None
    attempts = 0
    for row, (first, second) in enumerate(read_rows(args.texts)):
        attempt = 0
        deadline = time.monotonic() + args.reconnect_for
        while True:
            try:
                if connection is None:
                    connection = connect(args)
                attempts += 1
                with connection.cursor() as cursor:
                    cursor.execute(sql, (first + (" #%d" % attempt if attempt else ""), second))
                print("ack", row, attempt, flush=True)
                break
            except Exception as error:  # a dying connection raises more than pytds.Error
                connection = None
                if time.monotonic() >= deadline:
                    print("attempts", attempts)
                    print("failure row %d: %s" % (row, str(error).replace("\n", " ")))
                    return 1
                attempt += 1
                time.sleep(0.02)
    print("attempts", attempts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
