// Prints a script with its comments and spaces taken out, by emscripten's own
// JavaScript optimizer, and only if the result parses to the same program as
// the script: the same syntax tree, positions and spellings aside (5000 may
// become 5e3, '' become "", { type } become { type: type }).
//
// usage: node minify_script.js EMSCRIPTEN_ACORN_OPTIMIZER INPUT
'use strict';
const fs = require('fs');
const { execFileSync } = require('child_process');
const acorn = require('acorn');

const [optimizer, input] = process.argv.slice(2);
if (!input) {
  console.error('usage: node minify_script.js EMSCRIPTEN_ACORN_OPTIMIZER INPUT');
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

function fail(what) {
  console.error(`minify_script.js: ${input}: ${what}`);
  process.exit(1);
}

let source;
let minified;
try {
  source = fs.readFileSync(input, 'utf8');
  minified = execFileSync(process.execPath, [optimizer, input, 'minifyWhitespace'],
    { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024, stdio: ['ignore', 'pipe', 'pipe'] });
} catch (error) {
  // The optimizer's own report ends a stack trace: its line naming the error.
  const lines = String(error.stderr || error.message).trim().split('\n');
  fail(lines.find((line) => /^\w*Error\b/.test(line)) || lines[0]);
}
let same;
try {
  same = tree(minified) === tree(source);
} catch (error) {
  fail(`not a script the parser takes: ${error.message}`);
}
if (!same) fail('the minified script is not the same program');
try {
  fs.writeSync(1, minified);
} catch (error) {
  fail(`cannot write the output: ${error.message}`);
}
