"""Browses quillmoor-server through pyodbc (Debian's python3-pyodbc over the
FreeTDS driver) as a tool would: ODBC's catalogue functions, the catalogue
views, and a round trip of a long text and fractional seconds with pyodbc's
defaults (no setinputsizes), which pyodbc bases on SQLGetTypeInfo. The
catalogue functions pyodbc does not offer (SQLTablePrivileges and
SQLColumnPrivileges) are called on unixODBC itself through ctypes, so that
the FreeTDS driver still composes the request.

Prints one line per row, "label: cell|cell|...", for the test to compare."""

import ctypes
import datetime
import sys

import pyodbc


def cell(value):
    if value is None:
        return "NULL"
    return str(value)


def show(label, rows, columns):
    for row in rows:
        print(label + ": " + "|".join(cell(row[k]) for k in columns))


def odbc_catalogue(connection_string, function, *names):
    """The rows of an ODBC catalogue function (SQLTablePrivilegesW, ...) given
    its name arguments (None: NULL), every cell fetched as wide text."""
    odbc = ctypes.CDLL("libodbc.so.2")
    handle = ctypes.c_void_p

    def wide(text):
        return (ctypes.c_uint16 * (len(text) + 1))(*[ord(c) for c in text], 0)

    def check(rc, call):
        if rc not in (0, 1):  # SQL_SUCCESS, SQL_SUCCESS_WITH_INFO
            raise RuntimeError("%s returned %d" % (call, rc))

    env, dbc, stmt = handle(), handle(), handle()
    check(odbc.SQLAllocHandle(1, None, ctypes.byref(env)), "SQLAllocHandle(ENV)")
    check(odbc.SQLSetEnvAttr(env, 200, ctypes.c_void_p(3), 0), "SQLSetEnvAttr(ODBC 3)")
    check(odbc.SQLAllocHandle(2, env, ctypes.byref(dbc)), "SQLAllocHandle(DBC)")
    check(odbc.SQLDriverConnectW(dbc, None, wide(connection_string), -3, None, 0, None, 0), "SQLDriverConnectW")
    check(odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt)), "SQLAllocHandle(STMT)")
    arguments = []
    for name in names:
        arguments += [None, 0] if name is None else [wide(name), -3]  # SQL_NTS
    check(getattr(odbc, function)(stmt, *arguments), function)
    count = ctypes.c_short()
    odbc.SQLNumResultCols(stmt, ctypes.byref(count))
    rows = []
    for _ in range(10000):
        if odbc.SQLFetch(stmt) not in (0, 1):
            break
        row = []
        for k in range(1, count.value + 1):
            buffer = (ctypes.c_uint16 * 300)()
            size = ctypes.c_long()
            odbc.SQLGetData(stmt, k, -8, buffer, ctypes.sizeof(buffer), ctypes.byref(size))  # SQL_C_WCHAR
            row.append(None if size.value == -1 else "".join(chr(c) for c in buffer[: size.value // 2]))
        rows.append(row)
    odbc.SQLFreeHandle(3, stmt)
    odbc.SQLDisconnect(dbc)
    odbc.SQLFreeHandle(2, dbc)
    odbc.SQLFreeHandle(1, env)
    return rows


def main():
    connection_string = sys.argv[1]
    master = pyodbc.connect(connection_string, autocommit=True)
    cursor = master.cursor()
    cursor.execute("CREATE DATABASE Shop")
    cursor.execute("USE Shop")
    cursor.execute("CREATE TABLE Item (Id INT IDENTITY(1,1) NOT NULL, Name NVARCHAR(MAX), Added DATETIME2, "
                   "Old DATETIME, PRIMARY KEY (Id))")
    cursor.execute("CREATE TABLE Item_Note (Body VARCHAR(100))")

    show("tables", cursor.tables(tableType="TABLE").fetchall(), [0, 1, 2, 3])
    show("catalogs", cursor.tables(catalog="%", schema="", table="").fetchall(), [0])
    show("every catalog", cursor.tables(catalog="%", table="Item%").fetchall(), [0, 1, 2])
    show("columns", cursor.columns(table="Item").fetchall(), [3, 4, 5, 6, 10])
    show("primaryKeys", cursor.primaryKeys("Item").fetchall(), [2, 3, 4])
    show("statistics", cursor.statistics("Item").fetchall(), [2, 3, 6, 7, 8])
    show("foreignKeys", cursor.foreignKeys(table="Item").fetchall(), [2, 3])
    show("rowIdColumns", cursor.rowIdColumns("Item").fetchall(), [1, 2, 3])
    show("getTypeInfo", cursor.getTypeInfo(pyodbc.SQL_TYPE_TIMESTAMP).fetchall(), [0, 1, 2])
    show("procedures", cursor.procedures(procedure="sp_pkeys").fetchall(), [1, 2])
    show("procedureColumns", cursor.procedureColumns(procedure="sp_pkeys").fetchall(), [2, 3, 4, 6, 17])
    shop = connection_string.replace("DATABASE=master", "DATABASE=Shop")
    show("tablePrivileges", odbc_catalogue(shop, "SQLTablePrivilegesW", None, None, "Item_Note"), [2, 3, 4, 5, 6])
    show("columnPrivileges", odbc_catalogue(shop, "SQLColumnPrivilegesW", None, None, "Item", "N%"), [2, 3, 6])

    # A browsing tool: databases, tables, columns with their types and keys.
    show("databases", cursor.execute("SELECT name, database_id FROM sys.databases").fetchall(), [0, 1])
    show("browse tables", cursor.execute(
        "SELECT TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE FROM INFORMATION_SCHEMA.TABLES ORDER BY TABLE_NAME").fetchall(),
        [0, 1, 2])
    show("browse columns", cursor.execute(
        "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE "
        "FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Item'").fetchall(), [0, 1, 2, 3, 4])
    show("browse keys", cursor.execute(
        "SELECT TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION FROM INFORMATION_SCHEMA.KEY_COLUMN_USAGE").fetchall(),
        [0, 1, 2])

    # The catalogue of another database than the current one.
    cursor.execute("USE master")
    show("Shop from master", cursor.tables(catalog="Shop", tableType="TABLE").fetchall(), [0, 2])

    cursor.execute("USE Shop")
    text = "\u0416" * 9000 + "\u8336" * 1000
    stamp = datetime.datetime(2026, 12, 23, 14, 5, 6, 123456)
    cursor.execute("INSERT INTO Item (Name, Added, Old) VALUES (?, ?, ?)", text, stamp, stamp)
    name, added, old = cursor.execute("SELECT Name, Added, Old FROM Item").fetchone()
    print("text: %d %s" % (len(name), name == text))
    print("datetime2: " + added.isoformat())
    print("datetime: " + old.isoformat())

    # Defaults, as a browsing tool sees them and as rows (and DEFAULT beside a parameter) take them.
    cursor.execute("CREATE TABLE Stock (Id INT IDENTITY(1,1) PRIMARY KEY, Qty INT NOT NULL CONSTRAINT DF_Qty DEFAULT 1, "
                   "Label NVARCHAR(10) DEFAULT N'new', Added DATETIME2 DEFAULT SYSDATETIME())")
    show("column defaults", [r for r in cursor.columns(table="Stock").fetchall() if r[12] is not None], [3, 12])
    show("browse defaults", cursor.execute(
        "SELECT COLUMN_NAME, COLUMN_DEFAULT FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Stock' "
        "AND COLUMN_DEFAULT IS NOT NULL").fetchall(), [0, 1])
    cursor.execute("INSERT INTO Stock DEFAULT VALUES")
    cursor.execute("INSERT INTO Stock (Qty, Label) VALUES (?, DEFAULT)", 5)
    for qty, label, added in cursor.execute("SELECT Qty, Label, Added FROM Stock ORDER BY Id").fetchall():
        print("stock: %d|%s|%s" % (qty, label, isinstance(added, datetime.datetime)))


main()
