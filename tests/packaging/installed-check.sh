#!/usr/bin/env bash
# An installed quillmoor-check as a user runs it: it answers --version and
# --help, its embedded default runs the quillmoor-server installed beside it
# and finds every text exact, its JSON report follows the installed schema,
# and a check with no server beside it says which server it could not start.
#   installed-check.sh BIN_DIR SCHEMA WORK_DIR
set -euo pipefail
bin=$1
schema=$2
work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

check=$bin/quillmoor-check
[ "$("$check" --version)" = "quillmoor-check 0.1" ] || fail "quillmoor-check --version"
"$check" --help | grep -q -- '--connection-string TEXT' || fail "quillmoor-check --help"

status=0
"$check" --json "$work/report.json" >"$work/check.out" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the installed check ended with $status: $(cat "$work/check.out")"
grep -q 'against the embedded quillmoor-server on 127\.0\.0\.1,[0-9]' "$work/check.out" || fail "no embedded server: $(cat "$work/check.out")"
/usr/bin/python3 -c 'import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft202012Validator.check_schema(schema)
jsonschema.Draft202012Validator(schema).validate(json.load(open(sys.argv[2])))' "$schema" "$work/report.json" ||
  fail "the report does not follow the installed schema"

mkdir "$work/alone"
cp "$check" "$work/alone/"
status=0
"$work/alone/quillmoor-check" >"$work/alone.out" 2>&1 || status=$?
[ "$status" = 2 ] || fail "a check with no server beside it ended with $status"
grep -qx "quillmoor-check: could not start the embedded server: cannot start $work/alone/quillmoor-server: No such file or directory" "$work/alone.out" ||
  fail "a check with no server beside it said: $(cat "$work/alone.out")"
