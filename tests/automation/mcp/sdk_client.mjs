// Drives the Korvan MCP endpoint with the official MCP TypeScript SDK client
// over Streamable HTTP and prints what it saw as one JSON line.
//   node sdk_client.mjs <endpoint url> <access token>
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const [url, token] = process.argv.slice(2);

function connectWith(authorization) {
  const transport = new StreamableHTTPClientTransport(new URL(url), {
    requestInit: authorization ? { headers: { Authorization: authorization } } : {},
  });
  const client = new Client({ name: 'korvan-sdk-test', version: '1.0.0' });
  return client.connect(transport).then(() => ({ client, transport }));
}

const out = {};
const { client, transport } = await connectWith(`Bearer ${token}`);
out.protocolVersion = transport.protocolVersion ?? null;
out.serverVersion = client.getServerVersion();
out.serverCapabilities = client.getServerCapabilities();
out.instructions = client.getInstructions();
out.tools = (await client.listTools()).tools;
out.echo = await client.callTool({ name: 'test.echo', arguments: { text: 'hello from the SDK' } });
out.deferred = await client.callTool({ name: 'test.deferred', arguments: { delayMs: 50, text: 'later' } });
out.unknown = await client.callTool({ name: 'test.missing', arguments: {} });
// Calls in flight together on one client, half of them deferred.
const parallel = await Promise.all(Array.from({ length: 20 }, (_, i) =>
  client.callTool({ name: i % 2 ? 'test.deferred' : 'test.echo', arguments: { text: `p${i}`, delayMs: 5 } })));
out.parallel = parallel.map((r) => r.structuredContent?.text ?? null);
out.ping = await client.ping();
await client.close();

for (const [label, authorization] of [['wrongToken', 'Bearer ' + '0'.repeat(64)], ['noToken', null]]) {
  try {
    const other = await connectWith(authorization);
    out[label] = 'connected';
    await other.client.close();
  } catch (error) {
    out[label] = String(error?.message ?? error);
  }
}
console.log(JSON.stringify(out));
