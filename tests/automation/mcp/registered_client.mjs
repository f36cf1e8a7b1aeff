// Reaches the Korvan MCP server the way an outside AI client would, through
// the registration written in its configuration file: reads the file with a
// real parser, connects with the official SDK client and lists the tools.
// Prints one JSON line: [{ "file": ..., "tools": [names] | "error": text,
// "status": the HTTP status of a refused request }].
//   node registered_client.mjs [--authorization <value>] <kind>=<file> ...
// Kinds: mcpServers, servers (JSON container of the entry), codex (TOML),
// dsh (YAML patch list), bridge (Claude Desktop: the stdio command it runs).
import { readFileSync } from 'node:fs';
import { parse as parseToml } from 'smol-toml';
import { parse as parseYaml } from 'yaml';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const args = process.argv.slice(2);
let override = null;
if (args[0] === '--authorization') {
  override = args[1];
  args.splice(0, 2);
}

function registration(kind, path) {
  const text = readFileSync(path, 'utf8');
  if (kind === 'codex') {
    const entry = parseToml(text).mcp_servers.korvan;
    return { url: entry.url, authorization: entry.http_headers.Authorization };
  }
  if (kind === 'dsh') {
    const items = parseYaml(text, { strict: true });
    const insert = items.flatMap((item) => item.insert ?? []).find((i) => i.id === 'mcp-korvan');
    return { url: insert.config.url, authorization: insert.config.headers.Authorization };
  }
  const entry = JSON.parse(text)[kind === 'bridge' ? 'mcpServers' : kind].korvan;
  if (kind === 'bridge') return { stdio: entry };
  return { url: entry.url ?? entry.httpUrl, authorization: entry.headers.Authorization };
}

async function reach(kind, path) {
  const found = registration(kind, path);
  let transport;
  if (found.stdio) {
    transport = new StdioClientTransport({
      command: found.stdio.command,
      args: found.stdio.args,
      env: { ...process.env, ...found.stdio.env },
      stderr: 'ignore',
    });
  } else {
    const authorization = override ?? found.authorization;
    transport = new StreamableHTTPClientTransport(new URL(found.url), {
      requestInit: { headers: { Authorization: authorization } },
    });
  }
  const client = new Client({ name: `korvan-registered-${kind}`, version: '1.0.0' });
  try {
    await client.connect(transport);
    const tools = (await client.listTools()).tools.map((tool) => tool.name);
    return { file: path, tools };
  } finally {
    await client.close().catch(() => {});
  }
}

const results = [];
for (const pair of args) {
  const at = pair.indexOf('=');
  const [kind, path] = [pair.slice(0, at), pair.slice(at + 1)];
  try {
    results.push(await reach(kind, path));
  } catch (error) {
    results.push({ file: path, error: String(error?.message ?? error), status: error?.code ?? null });
  }
}
process.stdout.write(JSON.stringify(results) + '\n');
process.exit(0);
