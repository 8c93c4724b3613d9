// Connects the official MCP client SDK's Streamable HTTP client to the server's tool endpoint as
// an outside tool does: node client.mjs <url> <user> <password>. Prints one JSON line with the
// tools and resources it listed and what it read, or the error it met, and ends non-zero then.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const [url, user, password] = process.argv.slice(2);
const authorization = 'Basic ' + Buffer.from(`${user}:${password}`).toString('base64');
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: authorization } },
});
const client = new Client({ name: 'quorvane-e2e', version: '1.0.0' });
try {
  await client.connect(transport);
  const tools = (await client.listTools()).tools.map((tool) => tool.name);
  const resources = (await client.listResources()).resources;
  const read = [];
  for (const resource of resources) {
    const contents = (await client.readResource({ uri: resource.uri })).contents;
    read.push({ uri: resource.uri, text: contents.map((content) => content.text ?? '').join('') });
  }
  console.log(JSON.stringify({ server: client.getServerVersion()?.name ?? '', tools, resources: resources.map((r) => r.uri), read }));
  await client.close();
} catch (error) {
  console.log(JSON.stringify({ error: String(error?.message ?? error) }));
  process.exitCode = 1;
}
