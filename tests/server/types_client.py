"""Round-trips a value of each SQL type through python3-tds or pyodbc (over
FreeTDS's ODBC driver), each with its defaults: for every case it makes a
table with a column of the declared type, inserts the value once as a
literal in the statement's text and once as a parameter, and reads both
back, and drops the table.

    /usr/bin/python3 types_client.py pytds HOST PORT
    /usr/bin/python3 types_client.py pyodbc CONNECTION-STRING

Reads the cases from standard input, a JSON list of
    {"type": "DECIMAL(10,2)", "literal": "-12.50", "param": {"decimal": "12.5"}}
where param names its Python type (int, bool, decimal, float, str, bytes as
hex, guid, date, time, datetime as ISO text). Prints one line per case,
"type|literal read back|parameter read back", the values as text: numbers
as Python writes them (exact ones without trailing zeros), bytes as 0x and
upper-case hex, a UNIQUEIDENTIFIER in upper case, dates and times in ISO
form."""

import datetime
import decimal
import json
import sys
import uuid


def parameter(sent, driver):
    (kind, value), = sent.items()
    if kind == "decimal":
        return decimal.Decimal(value)
    if kind == "bytes":
        data = bytes.fromhex(value)
        if driver == "pytds":
            import pytds
            return pytds.Binary(data)
        return data
    if kind == "guid":
        return uuid.UUID(value)
    if kind == "date":
        return datetime.date.fromisoformat(value)
    if kind == "time":
        return datetime.time.fromisoformat(value)
    if kind == "datetime":
        return datetime.datetime.fromisoformat(value)
    return value


def text(value):
    if value is None:
        return "NULL"
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, decimal.Decimal):
        return format(value.normalize(decimal.Context(prec=60)), "f") if value != 0 else "0"
    if isinstance(value, float):
        return repr(value)
    if isinstance(value, (bytes, bytearray)):
        return "0x" + bytes(value).hex().upper()
    if isinstance(value, uuid.UUID):
        return str(value).upper()
    if isinstance(value, datetime.datetime):
        return value.isoformat(sep=" ")
    if isinstance(value, (datetime.date, datetime.time)):
        return value.isoformat()
    return str(value)


def connect():
    if driver_name == "pytds":
        import pytds
        return pytds.connect(server=sys.argv[2], port=int(sys.argv[3]), user="someone", password="",
                             database="master", autocommit=True), "%s"
    import pyodbc
    return pyodbc.connect(sys.argv[2], autocommit=True), "?"


driver_name = sys.argv[1]


def main():
    cases = json.load(sys.stdin)
    connection, marker = connect()
    cursor = connection.cursor()
    for number, case in enumerate(cases, 1):
        table = "RoundTrip_%s_%d" % (driver_name, number)
        cursor.execute("CREATE TABLE %s (Id INT PRIMARY KEY, V %s)" % (table, case["type"]))
        cursor.execute("INSERT INTO %s VALUES (1, %s)" % (table, case["literal"]))
        cursor.execute("INSERT INTO %s VALUES (2, %s)" % (table, marker), (parameter(case["param"], driver_name),))
        cursor.execute("SELECT V FROM %s ORDER BY Id" % table)
        rows = [text(row[0]) for row in cursor.fetchall()]
        cursor.execute("DROP TABLE %s" % table)
        print("|".join([case["type"]] + rows))
    connection.close()


main()
