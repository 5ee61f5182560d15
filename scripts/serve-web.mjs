// Serves the browser build as a web host would: each file's brotli or gzip copy
// (FILE.br, FILE.gz, made by the build) when the browser takes that encoding, an ETag
// that a revalidation answers with 304, and "no-cache" so that a browser always asks
// (the service worker keeps the offline copy). scripts/web.sh and the page's tests
// use it.
//   node scripts/serve-web.mjs DIR [PORT]      (127.0.0.1, default port 8080)
import { createServer } from 'node:http';
import { statSync, createReadStream } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json',
  '.json': 'application/json', '.png': 'image/png', '.opus': 'audio/ogg', '.wav': 'audio/wav', '.txt': 'text/plain',
};
const kEncodings = [['br', '.br'], ['gzip', '.gz']];

function regularFile(path) {
  try {
    const stat = statSync(path);
    return stat.isFile() ? stat : null;
  } catch {
    return null;
  }
}

// The server of the folder `server.root` (which may change between requests).
export function createSiteServer(root) {
  const server = createServer((request, response) => {
    const folder = resolve(server.root);
    let path;
    try {
      path = normalize(decodeURIComponent(new URL(request.url, 'http://host').pathname));
    } catch {
      path = null;
    }
    const file = path && join(folder, path.endsWith('/') ? path + 'index.html' : path);
    const plain = file && file.startsWith(folder + sep) && regularFile(file);
    if (!plain || (request.method !== 'GET' && request.method !== 'HEAD')) {
      response.writeHead(plain ? 405 : 404, { 'Content-Type': 'text/plain' });
      response.end(plain ? 'GET or HEAD only\n' : 'not found\n');
      return;
    }
    const accepted = (request.headers['accept-encoding'] || '').split(',').map((part) => part.trim().split(';')[0]);
    let body = file, stat = plain, encoding = null;
    for (const [name, suffix] of kEncodings) {
      const copy = accepted.includes(name) && regularFile(file + suffix);
      // A copy older than its file is stale (to the second: compressors keep whole seconds).
      if (copy && Math.floor(copy.mtimeMs / 1000) >= Math.floor(plain.mtimeMs / 1000)) {
        body = file + suffix;
        stat = copy;
        encoding = name;
        break;
      }
    }
    const tag = `"${stat.size.toString(36)}-${Math.floor(stat.mtimeMs).toString(36)}${encoding ? '-' + encoding : ''}"`;
    const headers = { 'Content-Type': kTypes[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache',
                      'ETag': tag, 'Vary': 'Accept-Encoding' };
    if (encoding) headers['Content-Encoding'] = encoding;
    if (request.headers['if-none-match'] === tag) {
      response.writeHead(304, headers);
      response.end();
      return;
    }
    headers['Content-Length'] = stat.size;
    response.writeHead(200, headers);
    if (request.method === 'HEAD') response.end();
    else createReadStream(body).pipe(response);
  });
  server.root = root;
  return server;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [folder, port = '8080'] = process.argv.slice(2);
  if (!folder || !regularFile(join(folder, 'index.html'))) {
    console.error('usage: node scripts/serve-web.mjs DIR [PORT]   (DIR holds the page: index.html)');
    process.exit(2);
  }
  createSiteServer(folder).listen(Number(port), '127.0.0.1');
}
