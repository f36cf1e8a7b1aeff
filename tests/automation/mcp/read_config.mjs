// Reads a written configuration file with a real parser and prints its
// content as one JSON line: TOML with smol-toml, YAML with yaml, JSON with
// JSON.parse, by the file's extension. Any parse error ends with exit code 1.
//   node read_config.mjs <file>
import { readFileSync } from 'node:fs';
import { parse as parseToml } from 'smol-toml';
import { parse as parseYaml } from 'yaml';

const path = process.argv[2];
const text = readFileSync(path, 'utf8');
let value;
if (path.endsWith('.toml')) value = parseToml(text);
else if (path.endsWith('.yml') || path.endsWith('.yaml')) value = parseYaml(text, { strict: true, prettyErrors: false });
else value = JSON.parse(text);
process.stdout.write(JSON.stringify(value ?? null) + '\n');
