// Writes a script with its comments and spaces taken out, by emscripten's own
// JavaScript optimizer, and only if the result parses to the same program as
// the script: the same syntax tree, positions and spellings aside (5000 may
// become 5e3, '' become "", { type } become { type: type }).
//
// usage: node minify_script.js EMSCRIPTEN_ACORN_OPTIMIZER INPUT OUTPUT
'use strict';
const fs = require('fs');
const { execFileSync } = require('child_process');
const acorn = require('acorn');

const [optimizer, input, output] = process.argv.slice(2);
if (!output) {
  console.error('usage: node minify_script.js EMSCRIPTEN_ACORN_OPTIMIZER INPUT OUTPUT');
  process.exit(2);
}

const SPELLING = new Set(['start', 'end', 'raw', 'shorthand']);

// The tree as text, its keys in order (the parser makes a node's keys in an
// order that depends on how it was spelled).
function canonical(node) {
  if (Array.isArray(node)) return `[${node.map(canonical).join(',')}]`;
  if (node === null || typeof node !== 'object') return JSON.stringify(node);
  return `{${Object.keys(node).filter((key) => !SPELLING.has(key)).sort()
    .map((key) => `${JSON.stringify(key)}:${canonical(node[key])}`).join(',')}}`;
}

function tree(text) {
  return canonical(acorn.parse(text, { ecmaVersion: 'latest', sourceType: 'script' }));
}

const source = fs.readFileSync(input, 'utf8');
const minified = execFileSync(process.execPath, [optimizer, input, 'minifyWhitespace'],
  { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
if (tree(minified) !== tree(source)) {
  console.error(`minify_script.js: the minified ${input} is not the same program; not written`);
  process.exit(1);
}
fs.writeFileSync(output, minified);
