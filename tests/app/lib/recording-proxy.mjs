// A loopback proxy for the program tests: HTTP CONNECT and SOCKS5 (no authentication, CONNECT only)
// on one port, the way the mixed ports of VPN clients answer. It records every tunnel it opened: the
// protocol, the target asked for, and the local port of its own connection to the target, so a test
// can tell the service's requests that came through it from any that came directly.
import { createServer, connect } from 'node:net';

export async function startRecordingProxy({ port = 0 } = {}) {
  const tunnels = [];
  const sockets = new Set();
  const server = createServer((client) => {
    sockets.add(client);
    client.on('close', () => sockets.delete(client));
    client.on('error', () => {});
    client.once('data', (first) => (first[0] === 0x05 ? socks(client, first) : httpConnect(client, first)));
  });

  function open(client, protocol, host, port, answer, rest = Buffer.alloc(0)) {
    const upstream = connect({ host, port });
    sockets.add(upstream);
    upstream.on('close', () => sockets.delete(upstream));
    upstream.on('error', () => client.destroy());
    client.on('error', () => upstream.destroy());
    upstream.on('connect', () => {
      tunnels.push({ protocol, target: `${host}:${port}`, localPort: upstream.localPort });
      client.write(answer(true));
      if (rest.length) upstream.write(rest);
      client.pipe(upstream);
      upstream.pipe(client);
    });
    upstream.once('error', () => {
      if (!client.destroyed) client.end(answer(false));
    });
  }

  // SOCKS5: greeting, then CONNECT with an IPv4 address, a name or an IPv6 address.
  function socks(client, greeting) {
    const methods = greeting.subarray(2, 2 + greeting[1]);
    if (!methods.includes(0x00)) return client.end(Buffer.from([5, 0xff]));
    client.write(Buffer.from([5, 0]));
    readRequest(client, greeting.subarray(2 + greeting[1]));
  }

  function readRequest(client, pending) {
    const tryParse = (buf) => {
      if (buf.length < 5) return null;
      const type = buf[3];
      const length = type === 1 ? 4 : type === 4 ? 16 : 1 + buf[4];
      if (buf.length < 4 + length + 2) return null;
      let host;
      if (type === 1) host = [...buf.subarray(4, 8)].join('.');
      else if (type === 3) host = buf.subarray(5, 5 + buf[4]).toString('latin1');
      else host = buf.subarray(4, 20).toString('hex').match(/.{4}/g).join(':');
      const port = buf.readUInt16BE(4 + length);
      return { command: buf[1], host, port, rest: buf.subarray(4 + length + 2) };
    };
    let buffered = pending;
    const onData = (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      const request = tryParse(buffered);
      if (request) go(request);
    };
    const go = (request) => {
      client.off('data', onData);
      if (request.command !== 1) return client.end(Buffer.from([5, 7, 0, 1, 0, 0, 0, 0, 0, 0]));
      const reply = (ok) => Buffer.from([5, ok ? 0 : 5, 0, 1, 0, 0, 0, 0, 0, 0]);
      open(client, 'socks5', request.host, request.port, reply, request.rest);
    };
    const ready = tryParse(buffered);
    if (ready) go(ready);
    else client.on('data', onData);
  }

  function httpConnect(client, first) {
    let head = first;
    const onData = (chunk) => {
      head = Buffer.concat([head, chunk]);
      check();
    };
    const check = () => {
      const end = head.indexOf('\r\n\r\n');
      if (end < 0) return;
      client.off('data', onData);
      const line = head.subarray(0, head.indexOf('\r\n')).toString('latin1');
      const match = /^CONNECT ([^\s:]+|\[[^\]]+\]):(\d+) HTTP\/1\.[01]$/.exec(line);
      if (!match) return client.end('HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n');
      const host = match[1].replace(/^\[|\]$/g, '');
      const answer = (ok) => (ok ? 'HTTP/1.1 200 Connection established\r\n\r\n' : 'HTTP/1.1 502 Bad Gateway\r\n\r\n');
      open(client, 'http', host, Number(match[2]), answer, head.subarray(end + 4));
    };
    client.on('data', onData);
    check();
  }

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    port: server.address().port,
    tunnels: () => tunnels.slice(),
    clear: () => (tunnels.length = 0),
    stop: async () => {
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
