// A minimal MCP server of the official TypeScript SDK, for comparison in the
// MCP benchmark: Streamable HTTP, stateless, JSON answers, one trivial tool.
// Prints {"port": N} once listening; exits when its standard input closes.
import http from 'node:http';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';

function makeServer() {
  const server = new McpServer({ name: 'sdk-bench', version: '1.0.0' });
  server.registerTool('bench.echo', { description: 'Returns a fixed result.' }, async () => ({
    content: [{ type: 'text', text: '{"success":true}' }],
    structuredContent: { success: true },
  }));
  return server;
}

// The SDK's stateless pattern: a server and a transport for every request.
const httpServer = http.createServer(async (req, res) => {
  const server = makeServer();
  const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: true });
  res.on('close', () => {
    transport.close();
    server.close();
  });
  try {
    await server.connect(transport);
    await transport.handleRequest(req, res);
  } catch (error) {
    if (!res.headersSent) res.writeHead(500).end(String(error));
  }
});

httpServer.listen(0, '127.0.0.1', () => {
  console.log(JSON.stringify({ port: httpServer.address().port }));
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
