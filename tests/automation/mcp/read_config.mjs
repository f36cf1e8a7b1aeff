// Reads written configuration files with real parsers and prints each one's
// content as one JSON line: TOML with smol-toml, YAML with yaml, JSON with
// JSON.parse, by the file's extension. Paths come one a line on standard
// input; a file that does not parse answers {"error": text}.
//   node read_config.mjs
import { readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { parse as parseToml } from 'smol-toml';
import { parse as parseYaml } from 'yaml';

function parse(path) {
  const text = readFileSync(path, 'utf8');
  if (path.endsWith('.toml')) return parseToml(text);
  if (path.endsWith('.yml') || path.endsWith('.yaml')) return parseYaml(text, { strict: true, prettyErrors: false });
  return JSON.parse(text);
}

for await (const path of createInterface({ input: process.stdin })) {
  let answer;
  try {
    answer = { value: parse(path) ?? null };
  } catch (error) {
    answer = { error: String(error?.message ?? error) };
  }
  process.stdout.write(JSON.stringify(answer) + '\n');
}
