// Parses the urltestdata inputs with node's URL for a number of rounds and prints URLs per second.
'use strict';
const fs = require('fs');
const [file, roundsText] = process.argv.slice(2);
const cases = JSON.parse(fs.readFileSync(file, 'utf8')).filter((c) => typeof c === 'object');
const rounds = Number(roundsText);
let parsed = 0;
const parseAll = () => {
  for (const c of cases) {
    try {
      const url = c.base === null ? new URL(c.input) : new URL(c.input, c.base);
      parsed += url.href.length > 0 ? 1 : 0;
    } catch (e) {
      // failures count as parses too
    }
  }
};
parseAll();  // warm-up
const start = process.hrtime.bigint();
for (let r = 0; r < rounds; ++r) parseAll();
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
process.stdout.write(String((cases.length * rounds) / seconds));
