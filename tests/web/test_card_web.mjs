// The card's page in headless Chromium, from file://: the opening screen
// (the card's first frame under the page's prompt),
// the card after a click (face, texts, present), the audio clock driving
// the rows, Escape keeping the last frame, a clean console, and the
// one-line message of a browser without WebGL. Phones have their own test
// (test_phone.mjs), for any page.
//   node tests/web/test_card_web.mjs build-web/card.html [assets folder]
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { CardPage, kBackground, promptLegibility } from './card-page.mjs';
import { decodePNG, Shot, sleep } from './browser.mjs';
import { Checks } from './checks.mjs';

const html = process.argv[2] ?? 'build-web/card.html';
const assets = process.argv[3] ?? 'assets';
const kBlack = [0, 0, 0];
const kLightGreen = [127, 255, 127];
const kLightRed = [255, 127, 127];

const checks = new Checks('browser');
const check = checks.check;

// The wrapping paper's most frequent colour, which the present shows as is.
function wrappingColour() {
  const t = new Shot(decodePNG(readFileSync(join(assets, 'texture.png'))));
  const counts = new Map();
  for (let i = 0; i < t.rgba.length; i += 4) {
    const key = (t.rgba[i] << 16) | (t.rgba[i + 1] << 8) | t.rgba[i + 2];
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  const best = [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0];
  return [best >> 16, (best >> 8) & 255, best & 255];
}

// The box around the pixels of `shot` for which `inside(colour, alpha)`
// holds, within rows [top, bottom); null when there are none.
function boxOf(shot, inside, top = 0, bottom = shot.height) {
  let box = null;
  for (let y = top; y < bottom; y++) {
    for (let x = 0; x < shot.width; x++) {
      if (!inside(shot.at(x, y), shot.rgba[(y * shot.width + x) * 4 + 3])) continue;
      if (!box) box = { x0: x, y0: y, x1: x, y1: y };
      box.x0 = Math.min(box.x0, x); box.x1 = Math.max(box.x1, x);
      box.y0 = Math.min(box.y0, y); box.y1 = Math.max(box.y1, y);
    }
  }
  return box;
}

const showBox = (b) => (b ? `${b.x0},${b.y0} to ${b.x1},${b.y1}` : 'nothing');
const notBackground = (c) => c.some((v, k) => Math.abs(v - kBackground[k]) > 3);

// Where the card's first frame puts the face on the 640 x 480 canvas: at
// its own size in the middle; the box is that of the face's pixels that
// are not transparent.
function expectedFace() {
  const face = new Shot(decodePNG(readFileSync(join(assets, 'pelko.png'))));
  const drawn = boxOf(face, (c, alpha) => alpha > 0);
  const left = 320 - face.width / 2, top = 240 - face.height / 2;
  return { x0: left + drawn.x0, y0: top + drawn.y0, x1: left + drawn.x1, y1: top + drawn.y1 };
}

const near = (a, b, slack) => a && b && ['x0', 'y0', 'x1', 'y1'].every((k) => Math.abs(a[k] - b[k]) <= slack);

// The opening screen: the card's first frame (the face where it belongs,
// the background colour everywhere else) under the page's prompt, which
// reads on the card's pale colours.
function checkOpening(shot, prompt) {
  const want = expectedFace();
  const inBox = (b, x, y, slack) => b && x >= b.x0 - slack && x <= b.x1 + slack && y >= b.y0 - slack && y <= b.y1 + slack;
  const face = boxOf(shot, notBackground, 0, prompt ? prompt.y0 - 1 : shot.height);
  check(near(face, want, 3), `opening screen: the face at ${showBox(want)} (${showBox(face)})`);
  const read = prompt ? promptLegibility(shot, prompt) : { legible: false, text: 0, behind: 0, contrast: 0 };
  check(prompt && read.legible, `opening screen: the prompt reads over the card (${showBox(prompt)}: ${read.text} glyph px, ` +
    `${read.behind} behind, lightness apart ${read.contrast.toFixed(0)})`);
  let stray = 0;
  for (let y = 0; y < shot.height; y++) {
    for (let x = 0; x < shot.width; x++) {
      if (!inBox(want, x, y, 3) && !inBox(prompt, x, y, 0) && notBackground(shot.at(x, y))) stray++;
    }
  }
  check(stray === 0, `opening screen: the background colour everywhere else (${stray} px are not)`);
}

function corners(shot) {
  return [[4, 4], [shot.width - 5, 4], [4, shot.height - 5], [shot.width - 5, shot.height - 5]]
    .every(([x, y]) => shot.at(x, y).every((v, k) => Math.abs(v - kBackground[k]) <= 3));
}

const page = await CardPage.open(html);
try {
  await page.waitForPrinted('glutMainLoop', 60);
  await sleep(1500);
  const opening = await page.shot('opening');
  check(opening.width === 640 && opening.height === 480, `the canvas is 640 x 480 (${opening.width} x ${opening.height})`);
  checkOpening(opening, await page.promptRect());
  check(opening.count(kLightGreen) === 0 && opening.count(kLightRed) === 0, 'opening screen: no card texts yet');
  check(await page.audioState() === 'suspended', 'no sound before the click');
  await sleep(1000);
  check((await page.shot()).sameAs(opening), 'the opening screen waits for the click');
  check(await page.browser.evaluate('document.title') === 'card', 'the page title is the program\'s name');

  await page.click();
  const openedAt = Date.now();
  const until = (s) => sleep(Math.max(0, openedAt + s * 1000 - Date.now()));
  await page.waitForPrinted('Page opened', 5);
  check(await page.promptRect() === null, 'the click takes the prompt away');
  check(await page.waitForAudioState('running', 3), 'the click starts the sound');

  await until(5);
  const early = await page.shot('at5');
  check(early.fractionNot(kBackground) > 0.99,
    `at 5 s the face fills the screen (${(early.fractionNot(kBackground) * 100).toFixed(1)} % not background)`);

  await until(20);
  const beat = await page.shot('at20');
  const beatFace = beat.fractionNot(kBackground);
  check(corners(beat), 'at 20 s: background at the corners');
  check(beatFace > 0.05 && beatFace < 0.5, `at 20 s: the face at about twice its size (${(beatFace * 100).toFixed(1)} %)`);
  check(beat.count(kLightGreen) > 500, `at 20 s: the green text (${beat.count(kLightGreen)} px)`);
  check(beat.count(kLightRed) > 500, `at 20 s: the red text (${beat.count(kLightRed)} px)`);
  check(beat.count(kBlack) > 500, `at 20 s: the black shadows (${beat.count(kBlack)} px)`);
  const wrapping = wrappingColour();
  check(beat.count(wrapping, 2) < 50, `at 20 s: no present yet (${beat.count(wrapping, 2)} px of wrapping)`);

  // The rows follow the page's audio clock: with the audio paused the
  // picture (face and texts only, before the present) stands still.
  await page.browser.evaluate('AL.currentCtx.audioCtx.suspend()');
  await sleep(300);
  const pausedA = await page.shot();
  await sleep(1200);
  const pausedB = await page.shot();
  check(pausedA.sameAs(pausedB), 'with the audio paused the rows stop');
  await page.browser.evaluate('AL.currentCtx.audioCtx.resume()');
  await sleep(800);
  check(!(await page.shot()).sameAs(pausedB), 'with the audio resumed the rows go on');

  // The present comes in at about 31 s and flies about, at times off the
  // screen: it must show in at least one of the looks from 33 to 40 s.
  let presentPixels = 0;
  for (let at = 33; at <= 40; at++) {
    await until(at);
    const shot = await page.shot(`at${at}`);
    presentPixels = Math.max(presentPixels, shot.count(wrapping, 2));
  }
  check(presentPixels > 1000, `from 33 to 40 s: the present (at most ${presentPixels} px of wrapping)`);

  await page.key('Escape', 27);
  await page.waitForPrinted('DoProgramExit', 5);
  await sleep(500);
  const last = await page.shot('escape');
  await sleep(1500);
  const later = await page.shot();
  check(last.sameAs(later), 'after Escape the picture stands still');
  check(last.fractionNot(kBackground) > 0.02, 'after Escape the last frame stays on screen');
  check(await page.audioState() !== 'running', `after Escape the sound stops (${await page.audioState()})`);

  check(page.errors.length === 0, `no errors on the console${page.errors.length ? ':\n  ' + page.errors.join('\n  ') : ''}`);
} catch (e) {
  checks.fail(e);
} finally {
  await page.close();
}
// Damaged assets, in a copy of the hosting build (its assets are a data
// file beside the page): the card reports each one, the assertion's
// question comes as a dialog, and once it is answered the card runs on.
const damaged = mkdtempSync(join(tmpdir(), 'zarn-web-damaged-'));
cpSync(join(dirname(html), 'site'), damaged, { recursive: true });
{
  const script = readFileSync(join(damaged, 'card.js'), 'latin1');
  const data = readFileSync(join(damaged, 'card.data'));
  for (const name of ['pelko.png', 'wrapped_present.fbx']) {
    const m = script.match(new RegExp(`"filename":"/assets/${name.replace('.', '\\.')}","start":(\\d+),"end":(\\d+)`));
    if (!m) throw new Error(`no ${name} in the data file's table`);
    for (let i = Number(m[1]) + 100; i < Number(m[2]); i += 7) data[i] ^= 0x5a;
  }
  writeFileSync(join(damaged, 'card.data'), data);
}
const broken = await CardPage.open(join(damaged, 'card.html'));
try {
  const dialogs = [];
  broken.browser.on((method, params) => {
    if (method !== 'Page.javascriptDialogOpening') return;
    dialogs.push(params.message);
    broken.browser.page('Page.handleJavaScriptDialog', { accept: true });
  });
  await broken.waitForPrinted('glutMainLoop', 60);
  check(broken.printed('assets/pelko.png did not load'), 'a damaged face is reported');
  check(broken.printed('assets/wrapped_present.fbx did not load'), 'a damaged present is reported');
  check(dialogs.some((d) => d.startsWith('Assert failed! ')), `the assertion asks in a dialog (${dialogs.length})`);
  await broken.click();
  await sleep(3000);
  const frames = await broken.browser.evaluate('Module.framesDrawn || 0');
  check(frames > 20, `with damaged assets the card runs on (${frames} frames)`);
  check(broken.errors.length === 0, `no errors on the console${broken.errors.length ? ':\n  ' + broken.errors.join('\n  ') : ''}`);
} catch (e) {
  checks.fail(e);
} finally {
  await broken.close();
  rmSync(damaged, { recursive: true, force: true });
}

// A browser without WebGL: one line on the page instead of a blank one.
const plain = await CardPage.open(html, ['--disable-3d-apis']);
try {
  let text = '';
  for (let waited = 0; waited < 20000 && !text; waited += 200) {
    await sleep(200);
    // Until the page has loaded there is no message to read.
    text = await plain.browser.evaluate(`document.getElementById('message')?.textContent ?? ''`);
  }
  check(text === 'This browser cannot show the page: WebGL is not available.', `without WebGL the page says so ("${text}")`);
  check(!plain.printed('glutMainLoop'), 'without WebGL the program does not start');
} catch (e) {
  checks.fail(e);
} finally {
  await plain.close();
}

checks.finish();
