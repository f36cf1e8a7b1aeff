// Runs lists of MCP calls against Korvan with the official MCP TypeScript SDK
// client and prints each answer.
//   node mcp_calls.mjs http <endpoint url> <access token>
//   node mcp_calls.mjs stdio <launch JSON: {"command", "args", "env", "cwd"}>
// The first line printed tells the server the client met:
//   {"serverVersion", "serverCapabilities", "protocolVersion"}.
// Then every line read from standard input is a JSON array of calls, run in
// order; the answer is one line, a JSON array with one entry per call:
//   {"tool": name, "arguments": {...}}  -> the tools/call result
//   {"method": "tools/list"}            -> the tools/list result
//   {"method": "compileSchemas"}        -> {"compiled": n, "errors": [{"tool", "error"}]}:
//                                          every tool's inputSchema compiled by ajv (strict)
//   {"method": "ping"}                  -> {} once the server answered a ping
//   {"parallel": [calls]}               -> {"answers": [one per call], "finished": [call indexes in the
//                                          order their answers came]}: the calls sent together
// A call that throws answers {"thrown": message}. The client closes when
// standard input ends.
import { createInterface } from 'node:readline';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { StdioClientTransport, getDefaultEnvironment } from '@modelcontextprotocol/sdk/client/stdio.js';
import Ajv from 'ajv';

const [mode, ...rest] = process.argv.slice(2);

function makeTransport() {
  if (mode === 'http') {
    const [url, token] = rest;
    return new StreamableHTTPClientTransport(new URL(url), {
      requestInit: { headers: { Authorization: `Bearer ${token}` } },
    });
  }
  if (mode === 'stdio') {
    const launch = JSON.parse(rest[0]);
    return new StdioClientTransport({
      command: launch.command,
      args: launch.args ?? [],
      env: { ...getDefaultEnvironment(), ...(launch.env ?? {}) },
      cwd: launch.cwd,
      stderr: 'inherit',
    });
  }
  throw new Error(`unknown mode ${mode}`);
}

function compileSchemas(tools) {
  const ajv = new Ajv({ strict: true, allErrors: true });
  const errors = [];
  for (const tool of tools) {
    try {
      ajv.compile(tool.inputSchema);
    } catch (error) {
      errors.push({ tool: tool.name, error: String(error?.message ?? error) });
    }
  }
  return { compiled: tools.length - errors.length, errors };
}

async function run(client, call) {
  try {
    if (call.tool !== undefined)
      return await client.callTool({ name: call.tool, arguments: call.arguments ?? {} });
    if (call.method === 'tools/list')
      return await client.listTools();
    if (call.method === 'ping')
      return await client.ping();
    if (call.parallel !== undefined) {
      const finished = [];
      const answers = await Promise.all(call.parallel.map((inner, index) =>
        run(client, inner).then((answer) => { finished.push(index); return answer; })));
      return { answers, finished };
    }
    if (call.method === 'compileSchemas')
      return compileSchemas((await client.listTools()).tools);
    return { thrown: `unknown call ${JSON.stringify(call)}` };
  } catch (error) {
    return { thrown: String(error?.message ?? error) };
  }
}

const transport = makeTransport();
const client = new Client({ name: 'korvan-mcp-calls', version: '1.0.0' });
await client.connect(transport);
console.log(JSON.stringify({
  serverVersion: client.getServerVersion(),
  serverCapabilities: client.getServerCapabilities(),
  protocolVersion: transport.protocolVersion ?? null,
}));

const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
for await (const line of lines) {
  if (!line.trim())
    continue;
  const answers = [];
  for (const call of JSON.parse(line))
    answers.push(await run(client, call));
  console.log(JSON.stringify(answers));
}
await client.close();
