// Drives Debian's headless Chromium over the DevTools protocol on a pipe
// (no WebSocket, no driver package), and reads back screenshots as pixels.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits for `test()` to give a truthy value, asking every `every` ms for at
// most `seconds`; throws `what` when it never does.
export async function waitFor(test, seconds, what, every = 100) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    const v = await test();
    if (v) return v;
    if (Date.now() >= until) throw new Error(typeof what === 'function' ? what() : what);
    await sleep(every);
  }
}

export function findChromium() {
  for (const p of [process.env.ZARN_CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser']) {
    if (p && existsSync(p)) return p;
  }
  throw new Error('no Chromium found: install the Debian package chromium (or set ZARN_CHROMIUM)');
}

export class Browser {
  static async launch(extraArgs = []) {
    const b = new Browser();
    b.profile = mkdtempSync(join(tmpdir(), 'zarn-chromium-'));
    const args = [
      '--headless=new', '--remote-debugging-pipe', `--user-data-dir=${b.profile}`,
      '--no-first-run', '--no-default-browser-check', '--disable-gpu-sandbox',
      // WebGL on the software rasteriser; without a GPU nothing else gives a context.
      '--enable-unsafe-swiftshader', '--window-size=800,700', '--hide-scrollbars',
      '--allow-file-access-from-files',
    ];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    args.push(...extraArgs, 'about:blank');
    b.proc = spawn(findChromium(), args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    b.stderr = '';
    b.proc.stderr.on('data', (d) => { b.stderr += d; });
    b.nextId = 1;
    b.pending = new Map();
    b.listeners = [];
    let buffer = Buffer.alloc(0);
    b.proc.stdio[4].on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        const message = JSON.parse(buffer.subarray(0, end).toString('utf8'));
        buffer = buffer.subarray(end + 1);
        b.dispatch(message);
      }
    });
    b.exited = new Promise((r) => b.proc.on('exit', r));
    const { targetInfos } = await b.send('Target.getTargets');
    const page = targetInfos.find((t) => t.type === 'page');
    if (!page) throw new Error('Chromium opened no page');
    const { sessionId } = await b.send('Target.attachToTarget', { targetId: page.targetId, flatten: true });
    b.session = sessionId;
    return b;
  }

  dispatch(message) {
    if (message.id !== undefined && this.pending.has(message.id)) {
      const { resolve, reject } = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (message.error) reject(new Error(JSON.stringify(message.error)));
      else resolve(message.result);
    } else if (message.method) {
      for (const l of this.listeners) l(message.method, message.params);
    }
  }

  send(method, params = {}, session) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (session) message.sessionId = session;
    this.proc.stdio[3].write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }

  page(method, params = {}) { return this.send(method, params, this.session); }
  on(listener) { this.listeners.push(listener); }

  async evaluate(expression) {
    const r = await this.page('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
    return r.result.value;
  }

  async close() {
    try { await Promise.race([this.send('Browser.close'), sleep(3000)]); } catch (e) { /* already gone */ }
    await Promise.race([this.exited, sleep(5000)]);
    if (this.proc.exitCode === null) this.proc.kill('SIGKILL');
    rmSync(this.profile, { recursive: true, force: true });
  }
}

// Decodes the 8-bit RGB or RGBA, non-interlaced PNG files that Chromium's
// screenshots and the card's assets are; returns RGBA bytes.
export function decodePNG(data) {
  let pos = 8;
  let width = 0, height = 0, colourType = 0;
  const idat = [];
  while (pos < data.length) {
    const length = data.readUInt32BE(pos);
    const type = data.toString('latin1', pos + 4, pos + 8);
    const body = data.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit non-interlaced PNG');
      colourType = body[9];
    } else if (type === 'IDAT') idat.push(body);
    pos += 12 + length;
  }
  const channels = { 2: 3, 6: 4 }[colourType];
  if (!channels) throw new Error(`PNG colour type ${colourType} not handled`);
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 4);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 255;
    }
    for (let x = 0; x < width; x++) {
      for (let k = 0; k < 4; k++) out[(y * width + x) * 4 + k] = k < channels ? line[x * channels + k] : 255;
    }
    prev = line;
  }
  return { width, height, rgba: out };
}

export class Shot {
  constructor(image) { Object.assign(this, image); }
  at(x, y) {
    const i = (y * this.width + x) * 4;
    return [this.rgba[i], this.rgba[i + 1], this.rgba[i + 2]];
  }
  // Pixels within `tolerance` of the colour in every channel.
  count(colour, tolerance = 3) {
    let n = 0;
    for (let i = 0; i < this.rgba.length; i += 4) {
      if (Math.abs(this.rgba[i] - colour[0]) <= tolerance && Math.abs(this.rgba[i + 1] - colour[1]) <= tolerance &&
          Math.abs(this.rgba[i + 2] - colour[2]) <= tolerance) n++;
    }
    return n;
  }
  fractionNot(colour) { return 1 - this.count(colour) / (this.width * this.height); }
  // Pixels not of the picture's most frequent colour: none when blank.
  offBackdrop() {
    const counts = new Map();
    for (let i = 0; i < this.rgba.length; i += 4) {
      const key = (this.rgba[i] << 16) | (this.rgba[i + 1] << 8) | this.rgba[i + 2];
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
    let most = 0;
    for (const n of counts.values()) most = Math.max(most, n);
    return this.width * this.height - most;
  }
  sameAs(other) { return this.rgba.equals(other.rgba); }
  // Pixels that differ from the same pixel of `other` by more than
  // `tolerance` in some channel, as a fraction of all.
  fractionChanged(other, tolerance = 3) {
    let n = 0;
    for (let i = 0; i < this.rgba.length; i += 4) {
      if (Math.abs(this.rgba[i] - other.rgba[i]) > tolerance || Math.abs(this.rgba[i + 1] - other.rgba[i + 1]) > tolerance ||
          Math.abs(this.rgba[i + 2] - other.rgba[i + 2]) > tolerance) n++;
    }
    return n / (this.width * this.height);
  }
}
