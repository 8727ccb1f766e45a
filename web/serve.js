// Serves one directory (web-out/) on 127.0.0.1, and nothing outside it:
//   node web/serve.js DIR [PORT]      (PORT 0 or none: any free port)
// Prints "serving DIR at http://127.0.0.1:PORT/" once it listens. Only GET
// and HEAD of regular files inside DIR are answered; "/" is index.html. The
// browser revalidates every file (no-cache) against its ETag.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
    '.data': 'application/octet-stream',
    '.png': 'image/png',
};

function start(dir, port, onListening) {
    const root = fs.realpathSync(path.resolve(dir));
    const server = http.createServer((request, response) => {
        const fail = (code) => {
            response.writeHead(code, { 'Content-Type': 'text/plain' });
            response.end(String(code));
        };
        if (request.method !== 'GET' && request.method !== 'HEAD') return fail(405);
        let name;
        try {
            name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
        } catch (e) {
            return fail(400);
        }
        if (name.includes('\0')) return fail(400);
        if (name.endsWith('/')) name += 'index.html';
        let file;
        try {
            file = fs.realpathSync(path.join(root, path.normalize(name)));
        } catch (e) {
            return fail(404);
        }
        if (!file.startsWith(root + path.sep)) return fail(404);
        let info;
        try {
            info = fs.statSync(file);
        } catch (e) {
            return fail(404);
        }
        if (!info.isFile()) return fail(404);
        // Answers a request for what the browser already has with 304.
        const etag = `"${info.size.toString(16)}-${Math.floor(info.mtimeMs).toString(16)}"`;
        if (request.headers['if-none-match'] === etag) {
            response.writeHead(304, { ETag: etag, 'Cache-Control': 'no-cache' });
            return response.end();
        }
        response.writeHead(200, {
            ETag: etag,
            'Content-Type': types[path.extname(file)] || 'application/octet-stream',
            'Content-Length': info.size,
            'Cache-Control': 'no-cache',
            'X-Content-Type-Options': 'nosniff',
        });
        if (request.method === 'HEAD') return response.end();
        fs.createReadStream(file).pipe(response);
    });
    server.listen(port, '127.0.0.1', () => onListening(server, `http://127.0.0.1:${server.address().port}/`));
    return server;
}

module.exports = { start };

if (require.main === module) {
    const dir = process.argv[2];
    if (!dir) {
        console.error('usage: node web/serve.js DIR [PORT]');
        process.exit(2);
    }
    start(dir, Number(process.argv[3] || 0), (server, address) => {
        console.log(`serving ${dir} at ${address}`);
    });
}
