// Runs statements through tedious, with its own defaults, and checks what
// comes back. Run by the server tests. Reads one JSON object on standard input:
//   {"host": ..., "port": ..., "encrypt": true, "steps": [step, ...]}
// where each step is
//   {"sql": "...", "params": [{"name": "a", "type": "NVarChar" | "DateTime", "value": ...}],
//    "rows": [[cell, ...], ...],   -- every row of the request, dates as ISO text in UTC
//    "collations": [[lcid, flags, version, sortId] or null, ...]}  -- how COLMETADATA describes each column
// or {"sql": "...", "cancel": true} -- cancelled as soon as it is sent; must end as cancelled
//                                    (a number instead of true: that many milliseconds after)
// or {"bulk": "table", "columns": [{"name": "a", "type": "NVarChar", "length": 50}], "rows": [{"a": ...}],
//      "order": {"a": "ASC"}}
//                                   -- tedious's bulk load; every row must be taken.
// Encryption is tedious's default (on), trusting the server's certificate as
// one does with a fresh SQL Server. Prints "ok" or exits non-zero at the
// first difference.
'use strict';
const { Connection, Request, TYPES } = require('tedious');

function fail(message) {
  process.stdout.write(message + '\n');
  process.exit(1);
}

function cellText(value) {
  return value instanceof Date ? value.toISOString() : value;
}

function value(type, text) {
  return type === 'DateTime' && text !== null ? new Date(text) : text;
}

function runBulk(connection, step, number) {
  return new Promise(resolve => {
    const load = connection.newBulkLoad(step.bulk, { order: step.order }, (error, count) => {
      if (error) fail(`step ${number}: ${error.message}`);
      if (count !== step.rows.length) fail(`step ${number}: ${count} rows loaded, expected ${step.rows.length}`);
      resolve();
    });
    for (const c of step.columns) load.addColumn(c.name, TYPES[c.type], { length: c.length, nullable: true });
    connection.execBulkLoad(load, step.rows.map(row => {
      const typed = {};
      for (const c of step.columns) typed[c.name] = value(c.type, row[c.name]);
      return typed;
    }));
  });
}

function runStep(connection, step, number) {
  if (step.bulk) return runBulk(connection, step, number);
  return new Promise(resolve => {
    const rows = [];
    let collations = null;
    const request = new Request(step.sql, error => {
      if (step.cancel) {
        if (!error || error.code !== 'ECANCEL') fail(`step ${number}: expected a cancel, got ${error ? error.message : 'success'}`);
      } else if (step.error) {
        if (!error || error.number !== step.error) fail(`step ${number}: expected error ${step.error}, got ${error ? error.number + ' ' + error.message : 'success'}`);
      } else if (error) {
        fail(`step ${number}: ${error.message}`);
      } else if (step.rows && JSON.stringify(rows) !== JSON.stringify(step.rows)) {
        fail(`step ${number}: rows ${JSON.stringify(rows)}, expected ${JSON.stringify(step.rows)}`);
      } else if (step.collations && JSON.stringify(collations) !== JSON.stringify(step.collations)) {
        fail(`step ${number}: collations ${JSON.stringify(collations)}, expected ${JSON.stringify(step.collations)}`);
      }
      resolve();
    });
    for (const p of step.params || [])
      request.addParameter(p.name, TYPES[p.type], value(p.type, p.value));
    request.on('row', columns => rows.push(columns.map(c => cellText(c.value))));
    request.on('columnMetadata', columns => {
      collations = columns.map(c => c.collation ? [c.collation.lcid, c.collation.flags, c.collation.version, c.collation.sortId] : null);
    });
    connection.execSql(request);
    if (step.cancel === true) connection.cancel();
    else if (step.cancel) setTimeout(() => connection.cancel(), step.cancel);
  });
}

function main(job) {
  const options = { port: job.port, database: 'master', trustServerCertificate: true };
  if ('encrypt' in job) options.encrypt = job.encrypt;
  const connection = new Connection({
    server: job.host,
    authentication: { type: 'default', options: { userName: 'someone', password: '' } },
    options,
  });
  let secured = false;
  connection.on('secure', () => { secured = true; });
  const timer = setTimeout(() => fail('timed out'), 25000);
  connection.on('connect', async error => {
    if (error) fail(`connect: ${error.message}`);
    if (secured !== (job.encrypt !== false)) fail(`TLS negotiated: ${secured}`);
    for (let i = 0; i < job.steps.length; ++i) await runStep(connection, job.steps[i], i + 1);
    clearTimeout(timer);
    connection.close();
    process.stdout.write('ok\n');
  });
  connection.connect();
}

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', chunk => { input += chunk; });
process.stdin.on('end', () => main(JSON.parse(input)));
