// Joins the page's ES modules into one classic script, as the browser would
// run them: each module once, its imports before it (depth first, in the
// order they are written, a module already begun not again), all in one
// strict function. The modules are written so that the join changes
// nothing: their top-level names are all different, and this tool refuses
// (exit 1, one line each) whatever would work joined but not as modules in
// a browser, or the other way round:
//   - an import of a name its module does not export, or of a file that is
//     not one of the modules (only `import { a, b } from './m.js'`);
//   - an export other than `export` before a declaration;
//   - one top-level name in two modules;
//   - a use of another module's top-level name without importing it;
//   - an assignment to an imported name (a module's bindings are its own);
//   - a script beside the entry that no module imports.
//
// usage: node join_modules.js ENTRY_MODULE
'use strict';
const fs = require('fs');
const path = require('path');
const acorn = require('acorn');

const [entry] = process.argv.slice(2);
if (!entry) {
  console.error('usage: node join_modules.js ENTRY_MODULE');
  process.exit(2);
}

const faults = [];
const modules = new Map(); // absolute path -> { file, source, ast, imports, exports, names }

function where(module, node) {
  return `${path.relative(process.cwd(), module.file)}:${node.loc.start.line}`;
}

// The names a pattern (a declaration's target or a parameter) binds.
function boundBy(pattern, out = []) {
  if (pattern === null) return out;
  switch (pattern.type) {
    case 'Identifier': out.push(pattern.name); break;
    case 'ObjectPattern':
      for (const property of pattern.properties) {
        boundBy(property.type === 'RestElement' ? property.argument : property.value, out);
      }
      break;
    case 'ArrayPattern': for (const element of pattern.elements) boundBy(element, out); break;
    case 'RestElement': boundBy(pattern.argument, out); break;
    case 'AssignmentPattern': boundBy(pattern.left, out); break;
    default: break;
  }
  return out;
}

// The names a list of statements declares in its own scope.
function declaredIn(statements) {
  const names = [];
  for (let statement of statements) {
    if (statement.type === 'ExportNamedDeclaration' && statement.declaration) {
      statement = statement.declaration;
    }
    if (statement.type === 'VariableDeclaration') {
      for (const declarator of statement.declarations) boundBy(declarator.id, names);
    } else if ((statement.type === 'FunctionDeclaration' || statement.type === 'ClassDeclaration') &&
      statement.id) {
      names.push(statement.id.name);
    } else if (statement.type === 'ImportDeclaration') {
      for (const specifier of statement.specifiers) names.push(specifier.local.name);
    }
  }
  return names;
}

function load(file) {
  const absolute = path.resolve(file);
  if (modules.has(absolute)) return modules.get(absolute);
  const source = fs.readFileSync(absolute, 'utf8');
  let ast;
  try {
    ast = acorn.parse(source, { ecmaVersion: 'latest', sourceType: 'module', locations: true });
  } catch (error) {
    console.error(`join_modules.js: ${path.relative(process.cwd(), absolute)}: ${error.message}`);
    process.exit(1);
  }
  const module = { file: absolute, source, ast, imports: [], exports: new Set(), names: new Set() };
  modules.set(absolute, module);
  for (const statement of ast.body) {
    if (statement.type === 'ImportDeclaration') {
      const from = statement.source.value;
      if (!/^\.\/[\w-]+\.js$/.test(from)) {
        faults.push(`${where(module, statement)}: imports ${from}, not a module beside it`);
        continue;
      }
      const names = [];
      for (const specifier of statement.specifiers) {
        if (specifier.type !== 'ImportSpecifier' || specifier.imported.name !== specifier.local.name) {
          faults.push(`${where(module, specifier)}: only plain named imports join into one scope`);
        } else {
          names.push(specifier.local.name);
        }
      }
      module.imports.push({ node: statement, file: path.join(path.dirname(absolute), from), names });
    } else if (statement.type === 'ExportNamedDeclaration' && statement.declaration &&
      !statement.source) {
      for (const name of declaredIn([statement.declaration])) module.exports.add(name);
    } else if (statement.type.startsWith('Export')) {
      faults.push(`${where(module, statement)}: only \`export\` before a declaration joins`);
    }
  }
  for (const name of declaredIn(ast.body)) module.names.add(name);
  for (const imported of module.imports) {
    if (!fs.existsSync(imported.file)) {
      faults.push(`${where(module, imported.node)}: ${imported.node.source.value} does not exist`);
    } else {
      load(imported.file);
    }
  }
  return module;
}

// Walks a module, resolving each name it uses through its scopes.
function checkReferences(module, owners) {
  const imported = new Set(module.imports.flatMap((i) => i.names));
  const moduleScope = module.names;

  function resolvesTo(name, scopes) {
    for (let i = scopes.length - 1; i >= 0; i -= 1) {
      if (scopes[i].has(name)) return i;
    }
    return -1;
  }

  function use(node, scopes) {
    if (resolvesTo(node.name, scopes) >= 0) return;
    const owner = owners.get(node.name);
    if (owner !== undefined && owner !== module) {
      faults.push(`${where(module, node)}: uses ${node.name} of ${path.basename(owner.file)} ` +
        'without importing it');
    }
  }

  function assign(target, scopes) {
    for (const name of boundBy(target)) {
      if (resolvesTo(name, scopes) === 0 && imported.has(name)) {
        faults.push(`${where(module, target)}: assigns ${name}, which it imports`);
      }
    }
  }

  // The parts of a pattern that are expressions: defaults, computed keys.
  function walkPattern(pattern, scopes) {
    if (pattern === null) return;
    switch (pattern.type) {
      case 'ObjectPattern':
        for (const property of pattern.properties) {
          if (property.type === 'RestElement') {
            walkPattern(property.argument, scopes);
          } else {
            if (property.computed) walk(property.key, scopes);
            walkPattern(property.value, scopes);
          }
        }
        break;
      case 'ArrayPattern': for (const element of pattern.elements) walkPattern(element, scopes); break;
      case 'RestElement': walkPattern(pattern.argument, scopes); break;
      case 'AssignmentPattern': walkPattern(pattern.left, scopes); walk(pattern.right, scopes); break;
      case 'Identifier': break;
      default: walk(pattern, scopes); break; // a member expression assigned to
    }
  }

  function walkFunction(node, scopes) {
    const own = new Set(node.params.flatMap((p) => boundBy(p)));
    if (node.type === 'FunctionExpression' && node.id) own.add(node.id.name);
    if (node.type !== 'ArrowFunctionExpression') own.add('arguments');
    if (node.body.type === 'BlockStatement') {
      for (const name of declaredIn(node.body.body)) own.add(name);
    }
    const inner = [...scopes, own];
    for (const param of node.params) walkPattern(param, inner);
    if (node.body.type === 'BlockStatement') {
      for (const statement of node.body.body) walk(statement, inner);
    } else {
      walk(node.body, inner);
    }
  }

  function walk(node, scopes) {
    if (node === null || typeof node !== 'object') return;
    switch (node.type) {
      case 'Identifier': use(node, scopes); return;
      case 'ImportDeclaration': return;
      case 'FunctionDeclaration':
      case 'FunctionExpression':
      case 'ArrowFunctionExpression':
        walkFunction(node, scopes);
        return;
      case 'VariableDeclarator':
        walkPattern(node.id, scopes);
        walk(node.init, scopes);
        return;
      case 'BlockStatement':
      case 'StaticBlock': {
        const inner = [...scopes, new Set(declaredIn(node.body))];
        for (const statement of node.body) walk(statement, inner);
        return;
      }
      case 'SwitchStatement': {
        walk(node.discriminant, scopes);
        const inner = [...scopes, new Set(declaredIn(node.cases.flatMap((c) => c.consequent)))];
        for (const clause of node.cases) {
          walk(clause.test, inner);
          for (const statement of clause.consequent) walk(statement, inner);
        }
        return;
      }
      case 'ForStatement':
      case 'ForInStatement':
      case 'ForOfStatement': {
        const head = node.type === 'ForStatement' ? node.init : node.left;
        const inner = head && head.type === 'VariableDeclaration'
          ? [...scopes, new Set(declaredIn([head]))] : scopes;
        for (const key of ['init', 'test', 'update', 'left', 'right']) {
          if (key === 'left' && node.left.type !== 'VariableDeclaration') {
            assign(node.left, inner);
            walkPattern(node.left, inner);
          } else if (key in node) {
            walk(node[key], inner);
          }
        }
        walk(node.body, inner);
        return;
      }
      case 'CatchClause': {
        const inner = [...scopes, new Set(boundBy(node.param))];
        walkPattern(node.param, inner);
        walk(node.body, inner);
        return;
      }
      case 'ClassDeclaration':
      case 'ClassExpression': {
        const inner = node.id ? [...scopes, new Set([node.id.name])] : scopes;
        walk(node.superClass, inner);
        walk(node.body, inner);
        return;
      }
      case 'AssignmentExpression':
        assign(node.left, scopes);
        if (node.left.type === 'Identifier') use(node.left, scopes); else walkPattern(node.left, scopes);
        walk(node.right, scopes);
        return;
      case 'UpdateExpression':
        assign(node.argument, scopes);
        walk(node.argument, scopes);
        return;
      case 'MemberExpression':
        walk(node.object, scopes);
        if (node.computed) walk(node.property, scopes);
        return;
      case 'Property':
      case 'MethodDefinition':
      case 'PropertyDefinition':
        if (node.computed) walk(node.key, scopes);
        walk(node.value, scopes);
        return;
      case 'LabeledStatement': walk(node.body, scopes); return;
      case 'BreakStatement':
      case 'ContinueStatement':
        return;
      default:
        for (const key of Object.keys(node)) {
          if (key === 'loc' || key === 'type') continue;
          const child = node[key];
          if (Array.isArray(child)) child.forEach((c) => walk(c, scopes));
          else if (child && typeof child.type === 'string') walk(child, scopes);
        }
    }
  }

  for (const statement of module.ast.body) walk(statement, [moduleScope]);
}

const first = load(entry);
// Every script beside the entry is one of the modules, and must be reached.
for (const name of fs.readdirSync(path.dirname(first.file)).sort()) {
  if (name.endsWith('.js')) load(path.join(path.dirname(first.file), name));
}
const owners = new Map(); // top-level name -> its module
for (const module of modules.values()) {
  for (const name of module.names) {
    const importedHere = module.imports.some((i) => i.names.includes(name));
    if (importedHere) continue;
    if (owners.has(name)) {
      faults.push(`${path.relative(process.cwd(), module.file)}: declares ${name}, as ` +
        `${path.basename(owners.get(name).file)} does`);
    } else {
      owners.set(name, module);
    }
  }
}
for (const module of modules.values()) {
  for (const imported of module.imports) {
    const from = modules.get(path.resolve(imported.file));
    if (from === undefined) continue;
    for (const name of imported.names) {
      if (!from.exports.has(name)) {
        faults.push(`${where(module, imported.node)}: ${path.basename(from.file)} exports no ${name}`);
      }
    }
  }
  checkReferences(module, owners);
}
if (faults.length > 0) {
  for (const fault of faults) console.error(`join_modules.js: ${fault}`);
  process.exit(1);
}

// The order a browser evaluates them in.
const order = [];
const begun = new Set();
(function visit(module) {
  begun.add(module);
  for (const imported of module.imports) {
    const next = modules.get(path.resolve(imported.file));
    if (!begun.has(next)) visit(next);
  }
  order.push(module);
})(first);
for (const module of modules.values()) {
  if (!begun.has(module)) {
    faults.push(`${path.relative(process.cwd(), module.file)}: imported by no module`);
  }
}
if (faults.length > 0) {
  for (const fault of faults) console.error(`join_modules.js: ${fault}`);
  process.exit(1);
}

// Each module's text without its imports and with `export ` taken off.
function joinable(module) {
  const cuts = []; // [start, end] of text to leave out
  for (const statement of module.ast.body) {
    if (statement.type === 'ImportDeclaration') {
      let end = statement.end;
      if (module.source[end] === '\n') end += 1;
      cuts.push([statement.start, end]);
    } else if (statement.type === 'ExportNamedDeclaration') {
      cuts.push([statement.start, statement.declaration.start]);
    }
  }
  let text = '';
  let at = 0;
  for (const [start, end] of cuts) {
    text += module.source.slice(at, start);
    at = end;
  }
  return text + module.source.slice(at);
}

let joined = "'use strict';\n\n(function () {\n";
for (const module of order) {
  joined += `// ${path.basename(module.file)}\n${joinable(module).replace(/^\n+/, '')}`;
  if (!joined.endsWith('\n')) joined += '\n';
}
joined += '})();\n';
try {
  fs.writeSync(1, joined);
} catch (error) {
  console.error(`join_modules.js: cannot write the output: ${error.message}`);
  process.exit(1);
}
