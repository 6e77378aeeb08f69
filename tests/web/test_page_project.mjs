// A program that is not the card, built into a page by zarn_web_page from a
// project of its own (tests/web/page-project), opened from disk in headless
// Chromium: its title, its first frame (black, with the ring from its
// assets folder) under a prompt that reads on black, the click that starts
// it, the picture moving after it; and a click that comes while the program
// is still loading, which must open it, with its sound, once it is ready.
//   node tests/web/test_page_project.mjs tests/web/page-project/build-web/page.html
import { CardPage, promptLegibility } from './card-page.mjs';
import { sleep } from './browser.mjs';
import { Checks } from './checks.mjs';

const html = process.argv[2] ?? 'tests/web/page-project/build-web/page.html';
const kBlack = [0, 0, 0];
const kRingRed = [230, 40, 40];

const checks = new Checks('page project');
const check = checks.check;

const inside = (b, x, y) => x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;

const near = (c, colour) => c.every((v, k) => Math.abs(v - colour[k]) <= 3);

// Pixels outside `box` that are neither black nor the ring's red or white.
function strayPixels(shot, box) {
  let stray = 0;
  for (let y = 0; y < shot.height; y++) {
    for (let x = 0; x < shot.width; x++) {
      const c = shot.at(x, y);
      if (!inside(box, x, y) && !near(c, kBlack) && !near(c, kRingRed) && !near(c, [255, 255, 255])) stray++;
    }
  }
  return stray;
}

function redBox(shot) {
  let box = null;
  for (let y = 0; y < shot.height; y++) {
    for (let x = 0; x < shot.width; x++) {
      if (!near(shot.at(x, y), kRingRed)) continue;
      box = box ? { x0: Math.min(box.x0, x), y0: Math.min(box.y0, y), x1: Math.max(box.x1, x), y1: Math.max(box.y1, y) }
                : { x0: x, y0: y, x1: x, y1: y };
    }
  }
  return box;
}

const page = await CardPage.open(html);
try {
  await page.waitForPrinted('loaded assets/ring.png 16x16', 30);
  await page.waitForPrinted('glutMainLoop', 30);
  await sleep(1000);
  check(await page.browser.evaluate('document.title') === 'page', 'the page title is the program\'s target name');
  const box = await page.promptRect();
  check(box !== null && box.x0 >= 0 && box.y0 >= 0 && box.x1 < 640 && box.y1 < 480,
    `the prompt lies over the canvas (${JSON.stringify(box)})`);
  const opening = await page.shot('project-opening');
  const text = await page.browser.evaluate(`document.getElementById('prompt').textContent`);
  check(text === 'Click or tap to start', `the prompt says "Click or tap to start" ("${text}")`);
  const read = promptLegibility(opening, box);
  check(read.legible, `the prompt reads on a black program (${read.text} glyph px, ${read.behind} behind, ` +
    `lightness apart ${read.contrast.toFixed(0)})`);
  // The ring is 16 px at eight times its size in the middle; its red band
  // reaches from 4 to 7 px off its centre.
  const ring = redBox(opening);
  check(ring && Math.abs((ring.x0 + ring.x1) / 2 - 320) <= 2 && Math.abs((ring.y0 + ring.y1) / 2 - 240) <= 2 &&
    Math.abs(ring.x1 - ring.x0 + 1 - 112) <= 4,
    `the first frame: the ring from the assets folder, centred (${JSON.stringify(ring)})`);
  const stray = strayPixels(opening, box);
  check(stray === 0 && opening.count(kBlack) > 640 * 480 / 2,
    `the first frame: black where nothing is drawn (${stray} px of other colours)`);
  check(await page.audioState() === 'suspended', 'no sound before the click');
  await sleep(1000);
  check((await page.shot()).sameAs(opening), 'the opening screen waits for the click');

  await page.click();
  await page.waitForPrinted('Page opened', 5);
  check(await page.promptRect() === null, 'the click takes the prompt away');
  check(await page.waitForAudioState('running', 3), 'the click starts the sound');
  await sleep(500);
  const a = await page.shot('project-running');
  await sleep(500);
  const b = await page.shot();
  check(a.count(kBlack) < 1000 && b.fractionChanged(a) > 0.5,
    `after the click the colour moves (${(b.fractionChanged(a) * 100).toFixed(0)} % changed in 0.5 s)`);
  check(page.errors.length === 0, `no errors on the console${page.errors.length ? ':\n  ' + page.errors.join('\n  ') : ''}`);
} catch (e) {
  checks.fail(e);
} finally {
  await page.close();
}

// A click while the page is still loading the program. The program runs
// slowed down here, so that it is surely not ready yet.
const early = await CardPage.open(html, [], { beforeNavigate: (b) => b.page('Emulation.setCPUThrottlingRate', { rate: 6 }) });
try {
  for (let waited = 0; waited < 10000; waited += 20) {
    if (await early.browser.evaluate(`!!document.getElementById('canvas') && typeof Module !== 'undefined'`)) break;
    await sleep(20);
  }
  const before = await early.browser.evaluate('!!Module.zarnReady');
  await early.click();
  check(!before, 'the click came before the program was ready');
  check(await early.promptRect() === null, 'a click while loading takes the prompt away at once');
  await early.waitForPrinted('Page opened', 30);
  check(await early.waitForAudioState('running', 3), `the early click starts the sound (${await early.audioState()})`);
  check(await early.browser.evaluate('AL.currentCtx.audioCtx === Module.zarnGestureAudio'),
    'the sound plays on the audio context the click started');
  await early.browser.page('Emulation.setCPUThrottlingRate', { rate: 1 });
  await sleep(500);
  const a = await early.shot();
  await sleep(500);
  check((await early.shot()).fractionChanged(a) > 0.5, 'after an early click the program runs');
  check(early.errors.length === 0, `no errors on the console${early.errors.length ? ':\n  ' + early.errors.join('\n  ') : ''}`);
} catch (e) {
  checks.fail(e);
} finally {
  await early.close();
}

checks.finish();
