// Opening the card's page in a real browser: loads card.html from disk
// in headless Chromium, collects the console, takes canvas screenshots.
import { writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Browser, Shot, decodePNG, sleep } from './browser.mjs';

export const kBackground = [247, 255, 174];

export class CardPage {
  // With `phone`, the page sees a phone's screen: 390 x 844 CSS px at three
  // device pixels each, and touch as its only pointer.
  // `beforeNavigate(browser)` may set up the page before it loads.
  static async open(htmlPath, browserArgs = [], { phone = false, beforeNavigate = null } = {}) {
    const p = new CardPage();
    p.browser = await Browser.launch(browserArgs);
    p.console = [];
    p.errors = [];
    p.log = [];
    p.browser.on((method, params) => {
      if (method === 'Runtime.consoleAPICalled') {
        const text = params.args.map((a) => a.value ?? a.description ?? '').join(' ');
        p.console.push({ type: params.type, text, at: Date.now() });
        if (params.type === 'error' || params.type === 'assert') p.errors.push(text);
      } else if (method === 'Runtime.exceptionThrown') {
        p.errors.push(params.exceptionDetails.exception?.description ?? params.exceptionDetails.text);
      } else if (method === 'Log.entryAdded') {
        p.log.push(params.entry.text);
        if (params.entry.level === 'error') p.errors.push(params.entry.text);
      }
    });
    await p.browser.page('Runtime.enable');
    await p.browser.page('Log.enable');
    await p.browser.page('Page.enable');
    if (phone) {
      await p.browser.page('Emulation.setDeviceMetricsOverride',
        { width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
      await p.browser.page('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    } else {
      await p.browser.page('Emulation.setDeviceMetricsOverride',
        { width: 800, height: 700, deviceScaleFactor: 1, mobile: false });
    }
    p.scale = phone ? 3 : 1;
    if (beforeNavigate) await beforeNavigate(p.browser);
    p.openedAt = Date.now();
    await p.browser.page('Page.navigate', { url: pathToFileURL(resolve(htmlPath)).href });
    return p;
  }

  printed(text) { return this.console.some((c) => c.text.includes(text)); }

  async waitForPrinted(text, seconds) {
    for (let waited = 0; waited < seconds * 1000; waited += 50) {
      const line = this.console.find((c) => c.text.includes(text));
      if (line) return line;
      await sleep(50);
    }
    throw new Error(`the page never printed "${text}"; console:\n${this.console.map((c) => c.text).join('\n')}`);
  }

  async canvasRect() {
    return this.browser.evaluate(`(() => { const r = document.getElementById('canvas').getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height }; })()`);
  }

  // The page's prompt over the canvas, in canvas pixels; null once hidden.
  async promptRect() {
    return this.browser.evaluate(`(() => { const p = document.getElementById('prompt');
      if (!p || p.hidden) return null;
      const r = p.getBoundingClientRect(), c = document.getElementById('canvas').getBoundingClientRect();
      return { x0: Math.round(r.left - c.left), y0: Math.round(r.top - c.top),
               x1: Math.round(r.right - c.left) - 1, y1: Math.round(r.bottom - c.top) - 1 }; })()`);
  }

  // ZARN_WEB_SHOTS names a folder that keeps each named screenshot.
  async shot(name) {
    const clip = { ...(await this.canvasRect()), scale: 1 };
    const { data } = await this.browser.page('Page.captureScreenshot', { format: 'png', clip });
    const png = Buffer.from(data, 'base64');
    if (name && process.env.ZARN_WEB_SHOTS) writeFileSync(join(process.env.ZARN_WEB_SHOTS, `${name}.png`), png);
    return new Shot(decodePNG(png));
  }

  async waitForAudioState(state, seconds) {
    for (let waited = 0; waited < seconds * 1000; waited += 50) {
      if (await this.audioState() === state) return true;
      await sleep(50);
    }
    return false;
  }

  async click() {
    const r = await this.canvasRect();
    const x = r.x + r.width / 2, y = r.y + r.height / 2;
    for (const type of ['mousePressed', 'mouseReleased'])
      await this.browser.page('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
  }

  // A finger on the canvas's centre, lifted again: touch events only.
  async tap() {
    const r = await this.canvasRect();
    const x = r.x + r.width / 2, y = r.y + r.height / 2;
    await this.browser.page('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    await sleep(80);
    await this.browser.page('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }

  async key(name, code) {
    for (const type of ['keyDown', 'keyUp'])
      await this.browser.page('Input.dispatchKeyEvent',
        { type, key: name, code: name, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code });
  }

  audioState() {
    return this.browser.evaluate(`(typeof AL !== 'undefined' && AL.currentCtx) ? AL.currentCtx.audioCtx.state : 'none'`);
  }

  close() { return this.browser.close(); }
}

// How the prompt reads in `shot`: within its box, the glyphs' pixels (the
// light ones) against the pixels behind them (the dark band), and the gap
// between their mean lightness. A prompt drawn in the colour behind it has
// no glyph pixels at all.
export function promptLegibility(shot, box) {
  const light = (c) => 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
  let text = 0, textSum = 0, behind = 0, behindSum = 0;
  for (let y = Math.max(0, box.y0); y <= Math.min(shot.height - 1, box.y1); y++) {
    for (let x = Math.max(0, box.x0); x <= Math.min(shot.width - 1, box.x1); x++) {
      const l = light(shot.at(x, y));
      if (l > 200) { text++; textSum += l; } else if (l < 80) { behind++; behindSum += l; }
    }
  }
  const contrast = text && behind ? textSum / text - behindSum / behind : 0;
  return { text, behind, contrast, legible: text > 150 && behind > text && contrast > 150 };
}
