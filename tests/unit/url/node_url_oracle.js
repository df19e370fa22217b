// Test-time oracle: parses every input of a JSON array of [input, base-or-null] with node's URL
// and prints a JSON array of [ok, href, hostname].
'use strict';
const fs = require('fs');
const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const out = cases.map(([input, base]) => {
  try {
    const url = base === null ? new URL(input) : new URL(input, base);
    return [true, url.href, url.hostname];
  } catch (e) {
    return [false, '', ''];
  }
});
process.stdout.write(JSON.stringify(out));
