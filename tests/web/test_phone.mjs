// A zarn page on a phone, in Chromium's phone emulation: touch is the only
// pointer, a tap starts the program and its sound, the 4:3 picture fits the
// screen upright and turned without any scrolling, and the "Full screen"
// button answers a tap.
//   node tests/web/test_phone.mjs PAGE.html
import { CardPage } from './card-page.mjs';
import { sleep, waitFor } from './browser.mjs';
import { Checks } from './checks.mjs';

const html = process.argv[2];
if (!html) {
  console.log('usage: node tests/web/test_phone.mjs PAGE.html');
  process.exit(2);
}

const checks = new Checks('phone');
const check = checks.check;

const kPortrait = { width: 390, height: 844, screenOrientation: { type: 'portraitPrimary', angle: 0 } };
const kLandscape = { width: 844, height: 390, screenOrientation: { type: 'landscapePrimary', angle: 90 } };
const kClock = `(typeof AL !== 'undefined' && AL.currentCtx) ? AL.currentCtx.audioCtx.currentTime : null`;

function turn(page, screen) {
  return page.browser.page('Emulation.setDeviceMetricsOverride', { ...screen, deviceScaleFactor: 3, mobile: true });
}

// What the phone shows: the canvas's box, the picture inside it (the canvas
// keeps 4:3 by fitting its picture into its box), and how far the page
// reaches. A page wider than the phone is shown shrunk (the layout viewport
// grows) or scrolled, so every measure is held to the phone's own screen.
async function layout(page, screen) {
  const v = await page.browser.evaluate(`(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    const e = document.scrollingElement || document.documentElement;
    return { width: innerWidth, height: innerHeight, pageWidth: e.scrollWidth, pageHeight: e.scrollHeight,
             x: r.x, y: r.y, boxWidth: r.width, boxHeight: r.height }; })()`);
  v.pictureWidth = Math.min(v.boxWidth, v.boxHeight * 4 / 3);
  v.pictureHeight = v.pictureWidth * 3 / 4;
  v.inside = v.width === screen.width && v.height === screen.height && v.x >= 0 && v.y >= 0 &&
    v.x + v.boxWidth <= screen.width + 0.5 && v.y + v.boxHeight <= screen.height + 0.5;
  v.noScroll = v.pageWidth <= screen.width && v.pageHeight <= screen.height;
  v.text = `screen ${v.width} x ${v.height}, canvas ${v.boxWidth.toFixed(1)} x ${v.boxHeight.toFixed(1)} at ` +
    `${v.x.toFixed(1)},${v.y.toFixed(1)}, picture ${v.pictureWidth.toFixed(1)} x ${v.pictureHeight.toFixed(1)}, ` +
    `page ${v.pageWidth} x ${v.pageHeight}`;
  return v;
}

// A finger on the middle of `selector`'s box, lifted again: touch events only.
async function tap(page, selector) {
  const r = await page.browser.evaluate(`(() => { const r = document.querySelector('${selector}').getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`);
  await page.browser.page('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [r] });
  await sleep(80);
  await page.browser.page('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

const startedAt = Date.now();
const page = await CardPage.open(html, [], { phone: true });
try {
  await turn(page, kPortrait);
  // Until the page has loaded there is no canvas to look at.
  await waitFor(() => page.browser.evaluate(`document.readyState === 'complete' && !!document.getElementById('canvas')`),
    60, 'the page did not load within 60 s, or has no #canvas');
  await waitFor(async () => (await page.shot()).offBackdrop() > 100, 60,
    'the opening screen was not drawn within 60 s (the canvas stayed one colour)');
  const input = await page.browser.evaluate(`({ touch: 'ontouchstart' in document.documentElement,
    mouse: matchMedia('(pointer: fine)').matches })`);
  check(input.touch && !input.mouse, `touch is the only pointer (touch ${input.touch}, fine pointer ${input.mouse})`);

  const upright = await layout(page, kPortrait);
  check(upright.inside && Math.abs(upright.pictureWidth - kPortrait.width) <= 1,
    `upright, the whole 4:3 picture spans the screen's width (${upright.text})`);
  check(upright.noScroll, `upright, nothing to scroll (${upright.text})`);

  // Browsers let a page start sound from a tap's end, not its start; opened
  // too early, the program stays silent, and a picture that follows the
  // sound's clock stands still.
  const before = await page.browser.evaluate(kClock);
  await sleep(1000);
  const stillBefore = await page.browser.evaluate(kClock);
  check(!(stillBefore > before), `the sound's clock waits for the tap (${before} s, then ${stillBefore} s)`);
  await tap(page, '#canvas');
  let first = null, last = null;
  const running = await waitFor(async () => {
    last = await page.browser.evaluate(kClock);
    if (first === null) first = last;
    return last !== null && last > first + 0.5;
  }, 10, 'silent').catch(() => false);
  check(running, `the tap starts the sound's clock (${first} s, then ${last} s; ` +
    `${await page.audioState()})`);
  const a = await page.shot('phone-first');
  await sleep(1500);
  const b = await page.shot('phone-second');
  const changed = b.fractionChanged(a);
  check(changed > 0.001, `the picture moves after the tap (${(changed * 100).toFixed(2)} % changed in 1.5 s)`);

  await turn(page, kLandscape);
  await sleep(500);
  const turned = await layout(page, kLandscape);
  check(turned.inside && Math.abs(turned.pictureHeight - kLandscape.height) <= 1,
    `turned, the whole 4:3 picture spans the screen's height (${turned.text})`);
  check(turned.noScroll, `turned, nothing to scroll (${turned.text})`);

  // The button may lie over the canvas's side bands, not over the picture.
  const button = await page.browser.evaluate(`(() => { const r = document.getElementById('fullscreen').getBoundingClientRect();
    return { x0: r.left, y0: r.top, x1: r.right, y1: r.bottom }; })()`);
  const picture = { x0: turned.x + (turned.boxWidth - turned.pictureWidth) / 2,
    y0: turned.y + (turned.boxHeight - turned.pictureHeight) / 2 };
  picture.x1 = picture.x0 + turned.pictureWidth;
  picture.y1 = picture.y0 + turned.pictureHeight;
  const onScreen = button.x0 >= 0 && button.y0 >= 0 && button.x1 <= kLandscape.width && button.y1 <= kLandscape.height;
  const overPicture = button.x0 < picture.x1 && button.x1 > picture.x0 && button.y0 < picture.y1 && button.y1 > picture.y0;
  const where = (r) => `${r.x0.toFixed(0)},${r.y0.toFixed(0)} to ${r.x1.toFixed(0)},${r.y1.toFixed(0)}`;
  check(onScreen && !overPicture,
    `turned, the "Full screen" button is on the screen, off the picture (button ${where(button)}, picture ${where(picture)})`);

  await tap(page, '#fullscreen');
  const full = await waitFor(() => page.browser.evaluate('document.fullscreenElement !== null'), 5, 'no')
    .catch(() => false);
  check(full, 'a tap on "Full screen" takes the page full screen');

  const passive = page.log.concat(page.console.map((c) => c.text)).filter((t) => /passive/i.test(t));
  check(passive.length === 0, `the page cancels touches where it may${passive.length ? ': ' + passive[0] : ''}`);
  check(page.errors.length === 0, `no errors on the console${page.errors.length ? ':\n  ' + page.errors.join('\n  ') : ''}`);
} catch (e) {
  checks.fail(e, false);
} finally {
  await page.close();
}
checks.finish();
