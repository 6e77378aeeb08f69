// A zarn page in Firefox, from file://, on the display in DISPLAY: the
// opening screen is drawn, the sound's clock stands until a click and runs
// after it, the picture moves, and the console stays free of errors.
//   node tests/web/test_firefox.mjs PAGE.html
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Shot, decodePNG, sleep, waitFor } from './browser.mjs';
import { Firefox, needWebSocket } from './firefox.mjs';
import { Checks } from './checks.mjs';

await needWebSocket();
const html = process.argv[2];
if (!html) {
  console.log('usage: node tests/web/test_firefox.mjs PAGE.html');
  process.exit(2);
}

const checks = new Checks('firefox');
const check = checks.check;

const kClock = `(typeof AL !== 'undefined' && AL.currentCtx) ? AL.currentCtx.audioCtx.currentTime : null`;

async function canvasBox(ff) {
  return ff.evaluate(`(() => { const r = document.getElementById('canvas').getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height }; })()`);
}

async function shot(ff) {
  const { data } = await ff.send('browsingContext.captureScreenshot',
    { context: ff.context, clip: { type: 'box', ...(await canvasBox(ff)) } });
  return new Shot(decodePNG(Buffer.from(data, 'base64')));
}

async function click(ff) {
  const r = await canvasBox(ff);
  const x = Math.round(r.x + r.width / 2), y = Math.round(r.y + r.height / 2);
  await ff.send('input.performActions', { context: ff.context, actions: [{
    type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
    actions: [{ type: 'pointerMove', x, y }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }],
  }] });
}

const startedAt = Date.now();
let ff = null;
try {
  ff = await Firefox.launch();
  const errors = [];
  ff.on((method, params) => {
    if (method === 'log.entryAdded' && params.level === 'error') errors.push(`${params.type}: ${params.text}`);
  });
  await ff.send('session.subscribe', { events: ['log.entryAdded'] });
  await ff.send('browsingContext.setViewport', { context: ff.context, viewport: { width: 800, height: 700 } });
  await ff.send('browsingContext.navigate', { context: ff.context, url: pathToFileURL(resolve(html)).href, wait: 'complete' });

  // Before the program's first frame the canvas is one flat colour.
  const opening = await waitFor(async () => { const s = await shot(ff); return s.offBackdrop() > 100 && s; }, 60,
    'the opening screen was not drawn within 60 s (the canvas stayed one colour)');
  check(true, `the opening screen is drawn (${opening.offBackdrop()} px off its backdrop)`);
  const before = await ff.evaluate(kClock);
  await sleep(1000);
  const stillBefore = await ff.evaluate(kClock);
  check(!(stillBefore > before), `the sound's clock waits for the click (${before} s, then ${stillBefore} s)`);

  await click(ff);
  let first = null, last = null;
  try {
    await waitFor(async () => {
      last = await ff.evaluate(kClock);
      if (first === null) first = last;
      return last !== null && last > first + 0.5;
    }, 10, 'not advancing');
    check(true, `the click starts the sound's clock (${first} s, then ${last} s)`);
  } catch (e) {
    check(false, `the click starts the sound's clock (${first} s, 10 s later ${last} s; ` +
      `state ${await ff.evaluate(`typeof AL !== 'undefined' && AL.currentCtx ? AL.currentCtx.audioCtx.state : 'no context'`)})`);
  }
  const a = await shot(ff);
  await sleep(1500);
  const b = await shot(ff);
  const changed = b.fractionChanged(a);
  check(changed > 0.001, `the picture moves after the click (${(changed * 100).toFixed(2)} % changed in 1.5 s)`);
  check(errors.length === 0, `no errors on the console${errors.length ? ':\n  ' + errors.join('\n  ') : ''}`);
} catch (e) {
  checks.fail(e, false);
} finally {
  if (ff) await ff.close();
}
checks.finish();
