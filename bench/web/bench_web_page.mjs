// Pages made by zarn_web_page in headless Chromium with software WebGL, for
// each page named on the command line:
// - its size (the one file that is sent);
// - from the navigation to the opening screen showing: non-blank pixels and
//   the prompt legible over the canvas, seen in screenshots taken in a loop
//   (so the figure includes up to one screenshot's time), beside the page's
//   own first contentful paint and the time its program drew its first frame;
// - from the click to the first moving frame: the first screenshot whose
//   picture (above the prompt's band) differs from the opening screen's.
// Several runs each (ZARN_WEB_RUNS, default 5): min / median / max.
//   node bench/web/bench_web_page.mjs build-web/card.html tests/web/page-project/build-web/page.html
import { statSync } from 'node:fs';
import { basename } from 'node:path';
import { CardPage, promptLegibility } from '../../tests/web/card-page.mjs';
import { sleep } from '../../tests/web/browser.mjs';

const pages = process.argv.slice(2);
if (pages.length === 0) {
  console.log('usage: node bench/web/bench_web_page.mjs PAGE.html...');
  process.exit(2);
}
const runs = Number(process.env.ZARN_WEB_RUNS ?? 5);

// One colour all over: nothing shows yet.
function blank(shot) {
  for (let i = 4; i < shot.rgba.length; i += 4) {
    if ([0, 1, 2].some((k) => shot.rgba[i + k] !== shot.rgba[k])) return false;
  }
  return true;
}

// The part of the picture above the prompt's band.
function changedAbove(a, b, rows) {
  let n = 0;
  for (let i = 0; i < rows * a.width * 4; i += 4) {
    if ([0, 1, 2].some((k) => Math.abs(a.rgba[i + k] - b.rgba[i + k]) > 3)) n++;
  }
  return n / (rows * a.width);
}

async function oneRun(html) {
  const page = await CardPage.open(html);
  try {
    let openingAt = null;
    let prompt = null;
    for (let waited = 0; waited < 30000 && openingAt === null; waited = Date.now() - page.openedAt) {
      prompt = await page.promptRect().catch(() => null);
      if (prompt) {
        const shot = await page.shot();
        if (!blank(shot) && promptLegibility(shot, prompt).legible) openingAt = Date.now() - page.openedAt;
      }
      if (openingAt === null) await sleep(10);
    }
    if (openingAt === null) throw new Error(`${html}: no opening screen within 30 s`);
    await page.waitForPrinted('glutMainLoop', 60);
    for (let i = 0; i < 200 && !(await page.browser.evaluate('window.openingDrawnAt || 0')); i++) await sleep(20);
    const marks = await page.browser.evaluate(`({ fcp: performance.getEntriesByName('first-contentful-paint')[0]?.startTime,
      drawn: window.openingDrawnAt })`);
    const opening = await page.shot();
    await page.click();
    const clickedAt = Date.now();
    let movedAt = null;
    while (movedAt === null && Date.now() - clickedAt < 30000) {
      const shot = await page.shot();
      if (changedAbove(opening, shot, prompt.y0) > 0.005) movedAt = Date.now() - clickedAt;
    }
    if (movedAt === null) throw new Error(`${html}: nothing moved within 30 s of the click`);
    return { openingAt, fcp: marks.fcp, drawn: marks.drawn, movedAt };
  } finally {
    await page.close();
  }
}

const ms = (v) => (v === undefined || v === null ? '?' : `${Math.round(v)} ms`);
function spread(values) {
  const s = [...values].sort((a, b) => a - b);
  return `min ${ms(s[0])}, median ${ms(s[Math.floor(s.length / 2)])}, max ${ms(s[s.length - 1])}`;
}

for (const html of pages) {
  const size = statSync(html).size;
  console.log(`${basename(html)}: ${(size / 1048576).toFixed(2)} MiB (${size} bytes)`);
  const results = [];
  for (let i = 0; i < runs; i++) results.push(await oneRun(html));
  console.log(`  navigation to opening screen seen (target 1 s): ${spread(results.map((r) => r.openingAt))}`);
  console.log(`    the page's first contentful paint:          ${spread(results.map((r) => r.fcp))}`);
  console.log(`    the program's first frame drawn:            ${spread(results.map((r) => r.drawn))}`);
  console.log(`  click to first moving frame seen:             ${spread(results.map((r) => r.movedAt))}`);
}
