// Drives Debian's Firefox over WebDriver BiDi, its own remote protocol: a
// WebSocket at ws://127.0.0.1:PORT/session, no driver program in between.
// Firefox runs on the display in DISPLAY (headless it has no WebGL) with a
// throw-away profile and home, and a mock sound output, since without a
// sound device it would never start an AudioContext.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sleep, waitFor } from './browser.mjs';

const kEndingSignals = ['SIGINT', 'SIGTERM', 'SIGHUP'];

export function findFirefox() {
  for (const p of [process.env.ZARN_FIREFOX, '/usr/bin/firefox-esr', '/usr/bin/firefox']) {
    if (p && existsSync(p)) return p;
  }
  throw new Error('no Firefox found: install the Debian package firefox-esr (or set ZARN_FIREFOX)');
}

// Node 20 has its WebSocket client only behind a flag; rather than make
// every caller remember it, a script that needs it runs itself again with
// it, passing on the signals that would end it.
export async function needWebSocket() {
  if (typeof WebSocket !== 'undefined') return;
  const child = spawn(process.execPath, ['--experimental-websocket', ...process.execArgv, ...process.argv.slice(1)],
    { stdio: 'inherit' });
  for (const signal of kEndingSignals) process.on(signal, () => child.kill(signal));
  const [code] = await once(child, 'exit');
  process.exit(code ?? 1);
}

// The profile keeps Firefox to the page under test: no first-run or
// what's-new pages, no updates, no telemetry, nothing fetched from outside
// (every proxied request goes to a closed local port), and sound played
// into a mock device.
const kPrefs = {
  'browser.shell.checkDefaultBrowser': false,
  'browser.startup.homepage_override.mstone': 'ignore',
  'browser.startup.page': 0,
  'browser.aboutwelcome.enabled': false,
  'startup.homepage_welcome_url': '',
  'startup.homepage_welcome_url.additional': '',
  'browser.tabs.warnOnClose': false,
  'browser.sessionstore.resume_from_crash': false,
  'app.update.disabledForTesting': true,
  'app.update.auto': false,
  'extensions.update.enabled': false,
  'extensions.getAddons.cache.enabled': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'datareporting.healthreport.uploadEnabled': false,
  'toolkit.telemetry.enabled': false,
  'toolkit.telemetry.unified': false,
  'toolkit.telemetry.server': '',
  'toolkit.telemetry.reportingpolicy.firstRun': false,
  'browser.newtabpage.enabled': false,
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
  'browser.safebrowsing.downloads.enabled': false,
  'browser.search.update': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'network.dns.disablePrefetch': true,
  'network.prefetch-next': false,
  'network.proxy.type': 1,
  'network.proxy.http': '127.0.0.1',
  'network.proxy.http_port': 9,
  'network.proxy.ssl': '127.0.0.1',
  'network.proxy.ssl_port': 9,
  'network.proxy.no_proxies_on': 'localhost, 127.0.0.1',
  'network.proxy.allow_hijacking_localhost': false,
  'media.gmp-manager.url': '',
  'services.settings.server': 'http://127.0.0.1:9/',
  // Without a sound device every AudioContext stays suspended; the mock
  // output takes the sound and keeps the clock running in real time.
  'media.cubeb.force_mock_context': true,
  // Sound waits for a click, as for anyone opening the page.
  'media.autoplay.default': 1,
};

function userJs(prefs) {
  return Object.entries(prefs).map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});\n`).join('');
}

export class Firefox {
  static async launch() {
    if (!process.env.DISPLAY) throw new Error('Firefox needs a display for WebGL: no DISPLAY is set (start Xvfb)');
    const f = new Firefox();
    f.dir = mkdtempSync(join(tmpdir(), 'zarn-firefox-'));
    try {
      await f.start();
    } catch (e) {
      await f.close();
      throw e;
    }
    return f;
  }

  async start() {
    const profile = join(this.dir, 'profile'), home = join(this.dir, 'home');
    mkdirSync(profile);
    mkdirSync(home);
    writeFileSync(join(profile, 'user.js'), userJs(kPrefs));
    // A home of its own: Firefox refuses to run as root in a home that
    // someone else owns, and it must not write into the user's.
    const env = { ...process.env, HOME: home, XDG_CACHE_HOME: join(home, '.cache'), XDG_CONFIG_HOME: join(home, '.config'),
      MOZ_CRASHREPORTER_DISABLE: '1', MOZ_DISABLE_AUTO_SAFE_MODE: '1' };
    this.proc = spawn(findFirefox(), ['--remote-debugging-port=0', '--profile', profile, '--no-remote', '--new-instance',
      'about:blank'], { stdio: ['ignore', 'pipe', 'pipe'], env, detached: true });
    // Its own process group, so that its content processes go with it; and
    // gone with this script however the script ends.
    this.killAll = () => this.kill();
    process.once('exit', this.killAll);
    for (const signal of kEndingSignals) process.once(signal, () => process.exit(1));
    this.output = '';
    this.exited = new Promise((r) => this.proc.on('exit', r));
    this.proc.stdout.on('data', (d) => { this.output += d; });
    this.proc.stderr.on('data', (d) => { this.output += d; });
    const url = await waitFor(() => this.output.match(/WebDriver BiDi listening on (ws:\/\/\S+)/)?.[1] ||
      (this.proc.exitCode !== null && 'gone'), 60, () => `Firefox did not open its remote port in 60 s:\n${this.output}`);
    if (url === 'gone') throw new Error(`Firefox stopped at start (exit ${this.proc.exitCode}):\n${this.output}`);
    await this.connect(`${url.replace(/\/$/, '')}/session`);
    await this.send('session.new', { capabilities: {} });
    const { contexts } = await this.send('browsingContext.getTree', {});
    this.context = contexts[0].context;
  }

  connect(url) {
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.socket = new WebSocket(url);
    this.socket.onmessage = (e) => this.dispatch(JSON.parse(e.data));
    this.socket.onclose = () => {
      for (const { reject } of this.pending.values()) reject(new Error('the connection to Firefox closed'));
      this.pending.clear();
    };
    return new Promise((resolve, reject) => {
      this.socket.onopen = resolve;
      this.socket.onerror = () => reject(new Error(`cannot connect to Firefox at ${url}`));
    });
  }

  dispatch(message) {
    if (message.id !== undefined && this.pending.has(message.id)) {
      const { method, resolve, reject } = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (message.type === 'error') reject(new Error(`Firefox refused ${method}: ${message.error}: ${message.message}`));
      else resolve(message.result);
    } else if (message.type === 'event') {
      for (const l of this.listeners) l(message.method, message.params);
    }
  }

  // Every command gets an answer within `seconds`, or a message naming it.
  send(method, params = {}, seconds = 30) {
    const id = this.nextId++;
    this.socket.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`Firefox did not answer ${method} in ${seconds} s`));
      }, seconds * 1000);
      this.pending.set(id, {
        method,
        resolve: (v) => { clearTimeout(timer); resolve(v); },
        reject: (e) => { clearTimeout(timer); reject(e); },
      });
    });
  }

  on(listener) { this.listeners.push(listener); }

  // The page's value of `expression`, passed through JSON.
  async evaluate(expression) {
    const r = await this.send('script.evaluate', { expression: `JSON.stringify(${expression})`,
      target: { context: this.context }, awaitPromise: true, resultOwnership: 'none' });
    if (r.type === 'exception') throw new Error(`${expression}: ${r.exceptionDetails.text}`);
    return r.result.type === 'string' ? JSON.parse(r.result.value) : undefined;
  }

  async close() {
    if (this.socket && this.socket.readyState === WebSocket.OPEN) {
      try { await this.send('browser.close', {}, 5); } catch (e) { /* already going */ }
      this.socket.close();
    }
    if (this.proc && this.running()) {
      await Promise.race([this.exited, sleep(5000)]);
      if (this.running()) {
        this.kill();
        await Promise.race([this.exited, sleep(5000)]);
      }
    }
    this.kill();
    if (this.killAll) process.off('exit', this.killAll);
    rmSync(this.dir, { recursive: true, force: true });
  }

  running() { return this.proc.exitCode === null && this.proc.signalCode === null; }

  // Whatever of the group is left, and the profile with it; safe to repeat.
  kill() {
    if (this.proc) {
      try { process.kill(-this.proc.pid, 'SIGKILL'); } catch (e) { /* nothing left */ }
    }
    rmSync(this.dir, { recursive: true, force: true });
  }
}
