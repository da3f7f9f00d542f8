"""Browses quillmoor-server through pyodbc (Debian's python3-pyodbc over the
FreeTDS driver) as a tool would: ODBC's catalogue functions, the catalogue
views, and a round trip of a long text and fractional seconds with pyodbc's
defaults (no setinputsizes), which pyodbc bases on SQLGetTypeInfo.

Prints one line per row, "label: cell|cell|...", for the test to compare."""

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


main()
