#!/usr/bin/python3
"""Builds the fuzz targets' seed corpora from what real clients send.

Starts quillmoor-server on a fresh data directory, puts a recording proxy in
front of it, and drives the clients this program meets through the proxy:
FreeTDS's ODBC driver (wide calls with SQL_WVARCHAR parameters, through
ctypes), python3-tds and tsql. Every client-to-server byte stream is then cut
into packets and messages, and each message lands in the corpus of the target
that decodes it:

    fuzz_tds_packets   2 bytes of packet size, then a whole client stream
    fuzz_tds_prelogin  PRELOGIN payloads
    fuzz_tds_login7    LOGIN7 payloads (every client logs in with an empty password)
    fuzz_tds_rpc       a version byte (4: TDS 7.4), then RPC and SQL batch payloads
    fuzz_tsql_parser   the SQL texts of the batches and of sp_executesql, UTF-16LE

Usage: capture_seeds.py PATH/TO/quillmoor-server CORPUS_DIR
"""
import ctypes
import datetime
import hashlib
import os
import socket
import subprocess
import sys
import tempfile
import threading

import pytds

PACKET_TYPES = {1: "batch", 3: "rpc", 16: "login7", 18: "prelogin"}


class RecordingProxy:
    """Forwards loopback connections to the server, keeping what clients send."""

    def __init__(self, server_port):
        self.server_port = server_port
        self.streams = []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            client, _ = self.listener.accept()
            server = socket.create_connection(("127.0.0.1", self.server_port))
            recorded = bytearray()
            self.streams.append(recorded)
            threading.Thread(target=self._pump, args=(client, server, recorded), daemon=True).start()
            threading.Thread(target=self._pump, args=(server, client, None), daemon=True).start()

    @staticmethod
    def _pump(source, sink, recorded):
        try:
            while chunk := source.recv(65536):
                if recorded is not None:
                    recorded += chunk
                sink.sendall(chunk)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def start_server(program, data_dir):
    server = subprocess.Popen([program, "--data-dir", data_dir, "--listen", "127.0.0.1:0"],
                              stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    if not line.startswith("listening on "):
        raise SystemExit("quillmoor-server did not start: %r" % line)
    return server, int(line.rsplit(":", 1)[1])


def odbc_session(port, data_dir):
    """The window's own road: wide ODBC calls, texts as SQL_WVARCHAR."""
    odbc = ctypes.CDLL("libodbc.so.2")
    env, dbc, stmt = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_void_p()
    odbc.SQLAllocHandle(1, None, ctypes.byref(env))
    odbc.SQLSetEnvAttr(env, 200, ctypes.c_void_p(3), 0)
    odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
    wide = lambda text: ctypes.create_string_buffer(text.encode("utf-16-le") + b"\0\0")
    connection = ("DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=%d;DATABASE=master;UID=quillmoor;PWD=;"
                  "TDS_Version=7.4;ClientCharset=UTF-8" % port)
    if odbc.SQLDriverConnectW(dbc, None, wide(connection), -3, None, 0, None, 0) not in (0, 1):
        raise SystemExit("ODBC login through the proxy failed")

    def run(sql, *texts):
        odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
        keep = []
        for i, text in enumerate(texts, 1):
            data = wide(text)
            length = ctypes.c_long(len(text.encode("utf-16-le")))
            keep += [data, length]
            # SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR
            odbc.SQLBindParameter(stmt, i, 1, -8, -9, max(1, len(text.encode("utf-16-le")) // 2), 0, data,
                                  len(data), ctypes.byref(length))
        odbc.SQLExecDirectW(stmt, wide(sql), -3)
        while odbc.SQLMoreResults(stmt) in (0, 1):
            pass
        odbc.SQLFreeHandle(3, stmt)

    mdf = os.path.join(data_dir, "Seeds.mdf")
    run('CREATE DATABASE "Seeds"\r\nON\r\n(\r\nNAME = "Seeds_dat",\r\nFILENAME = "%s",\r\nSIZE = 5\r\n)\r\n' % mdf)
    run('USE "Seeds";\r\nCREATE TABLE "T"\r\n(\r\nId INT IDENTITY(1,1) NOT NULL,\r\n"Name" NVARCHAR(50),\r\n'
        '"Other" NVARCHAR(50),\r\nDate DATETIME,\r\nPRIMARY KEY (Id)\r\n)\r\n')
    run('USE "Seeds";\r\nINSERT INTO "T"\r\n("Name", "Other", Date) VALUES (?, ?, GETDATE())\r\n',
        "Привет, мир", "你好，世界 😀")
    run('USE "Seeds";\r\nSELECT * FROM "T"\r\n')
    odbc.SQLDisconnect(dbc)


def pytds_session(port):
    with pytds.connect(server="127.0.0.1", port=port, database="Seeds", user="quillmoor", password="",
                       autocommit=True) as connection, connection.cursor() as cursor:
        cursor.execute('INSERT INTO "T" ("Name", "Other", Date) VALUES (%s, %s, %s)',
                       ("Ѐ𝄞x", "漢字" * 20, datetime.datetime(2024, 2, 29, 23, 59, 59)))
        cursor.execute('SELECT Id, "Name" FROM "T" WHERE Id = %s', (1,))
        cursor.fetchall()


def tsql_session(port):
    subprocess.run(["tsql", "-H", "127.0.0.1", "-p", str(port), "-U", "quillmoor", "-P", "", "-D", "Seeds"],
                   input="SELECT COUNT(*) FROM \"T\"\ngo\nexit\n", text=True, capture_output=True, timeout=30)


def messages(stream):
    """(type, payload) of every message in a client stream."""
    payload, offset = bytearray(), 0
    while offset + 8 <= len(stream):
        kind, status, length = stream[offset], stream[offset + 1], int.from_bytes(stream[offset + 2:offset + 4], "big")
        payload += stream[offset + 8:offset + length]
        offset += length
        if status & 1:
            yield kind, bytes(payload)
            payload = bytearray()


def sql_texts(kind, payload):
    """The SQL text of a batch (after ALL_HEADERS), or an RPC's first NVARCHAR argument (sp_executesql's
    statement): type 0xE7, max length, collation, then the value: a 2-byte length and the text, or for
    NVARCHAR(MAX) an 8-byte total and chunks with 4-byte lengths."""
    body = payload[int.from_bytes(payload[:4], "little"):]
    if kind == 1:
        return [body]
    start = body.find(b"\xe7")
    if start < 0:
        return []
    value = body[start + 8:]
    if body[start + 1:start + 3] != b"\xff\xff":
        return [value[2:2 + int.from_bytes(value[:2], "little")]]
    text, offset = b"", 8
    while (length := int.from_bytes(value[offset:offset + 4], "little")) > 0:
        text += value[offset + 4:offset + 4 + length]
        offset += 4 + length
    return [text]


# Statements the window composes and the edges the parser must refuse cleanly.
PARSER_SEEDS = [
    'USE "MyDatabase";\r\nSELECT * FROM "MyTable"\r\n',
    'CREATE TABLE "a""b" (Id INT IDENTITY(1,1) NOT NULL, [c] NVARCHAR(MAX), d DATETIME2(3), PRIMARY KEY (Id))',
    "SELECT N'it''s', 'x', 0x1F, -12, 3.5, @p1, @@IDENTITY, SCOPE_IDENTITY() WHERE 1 <> 2 AND NOT a IS NULL",
    "/* unclosed comment",
    "SELECT 'unclosed",
    'SELECT "unclosed',
    "SELECT [unclosed",
    "-- only a comment",
    "SET QUOTED_IDENTIFIER OFF; SELECT \"text\"",
    "INSERT INTO t (a, b) VALUES (:a, :b); GO; ;;",
    "SELECT ((((((((((((((((((((1))))))))))))))))))))",
    "CREATE DATABASE x ON (NAME = x_dat, FILENAME = 'C:\\x.mdf', SIZE = 5MB)",
]
def write(directory, data):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


def main():
    program, corpus = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as data_dir:
        server, server_port = start_server(program, data_dir)
        try:
            proxy = RecordingProxy(server_port)
            odbc_session(proxy.port, data_dir)
            pytds_session(proxy.port)
            tsql_session(proxy.port)
        finally:
            server.terminate()
            server.wait()
    for text in PARSER_SEEDS:
        write(os.path.join(corpus, "fuzz_tsql_parser"), text.encode("utf-16-le"))
    for stream in proxy.streams:
        write(os.path.join(corpus, "fuzz_tds_packets"), (4096 - 512).to_bytes(2, "big") + bytes(stream))
        for kind, payload in messages(stream):
            if kind == 18:
                write(os.path.join(corpus, "fuzz_tds_prelogin"), payload)
            elif kind == 16:
                write(os.path.join(corpus, "fuzz_tds_login7"), payload)
            elif kind in (1, 3):
                write(os.path.join(corpus, "fuzz_tds_rpc"), b"\x04" + payload)
                for text in sql_texts(kind, payload):
                    write(os.path.join(corpus, "fuzz_tsql_parser"), text)


if __name__ == "__main__":
    main()
