// The card's page in headless Chromium with software WebGL:
// - the size of card.html (the one file that is sent);
// - the time from opening the file to the first frame on the page, beside
//   the same page's time to its own first animation frame before the
//   program starts (the browser's bare cost, measured in the same run);
// - frames drawn per second over the song, from the card's own count.
//   node bench/web/bench_card_web.mjs build-web/card.html
// ZARN_CARD_SECONDS sets how long the frame count runs (default 95 s).
import { statSync } from 'node:fs';
import { CardPage } from '../../tests/web/card-page.mjs';
import { sleep } from '../../tests/web/browser.mjs';

const html = process.argv[2] ?? 'build-web/card.html';
const seconds = Number(process.env.ZARN_CARD_SECONDS ?? 95);

const size = statSync(html).size;
console.log(`card.html: ${(size / 1048576).toFixed(2)} MiB (${size} bytes; target 3 MB)`);

const starts = [];
for (let i = 0; i < 3; i++) {
  const page = await CardPage.open(html);
  await page.waitForPrinted('glutMainLoop', 60);
  await sleep(500);
  const t = await page.browser.evaluate(`({ ready: window.programReadyAt, frame: window.firstFrameAt,
    bare: performance.getEntriesByName('first-paint')[0]?.startTime ?? null })`);
  starts.push(t);
  await page.close();
}
for (const t of starts) {
  console.log(`open to first frame: ${(t.frame / 1000).toFixed(3)} s (program in its loop at ${(t.ready / 1000).toFixed(3)} s;` +
    ` the page's first paint at ${t.bare === null ? '?' : (t.bare / 1000).toFixed(3)} s)`);
}
const median = starts.map((t) => t.frame).sort((a, b) => a - b)[1];
console.log(`open to first frame, median of 3: ${(median / 1000).toFixed(3)} s (target 2 s)`);

const page = await CardPage.open(html);
await page.waitForPrinted('glutMainLoop', 60);
await sleep(500);
await page.click();
await sleep(1000);
const from = await page.browser.evaluate('({ n: Module.framesDrawn || 0, t: performance.now() })');
await sleep(seconds * 1000);
const to = await page.browser.evaluate('({ n: Module.framesDrawn || 0, t: performance.now() })');
const fps = (to.n - from.n) / ((to.t - from.t) / 1000);
console.log(`frames per second over ${seconds} s: ${fps.toFixed(1)} (the desktop loop ticks at most 62.5 per second;` +
  ` ratio to that ceiling ${(fps / 62.5).toFixed(2)})`);
if (page.errors.length) console.log(`console errors:\n  ${page.errors.join('\n  ')}`);
await page.close();
