// The pixels a frame draws: quality= pins them, otherwise the frame-time controller
// chooses them, and either way the show is the same.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { kViewport, openShow, pause, startSite, stopSite, traceUntil } from './support.mjs';

before(startSite);
after(stopSite);

describe('the pixels a frame draws', () => {
  const kPhone = { ...kViewport, width: 390, height: 844, deviceScaleFactor: 3 };

  test('quality=K pins them at K pixels a CSS pixel', async () => {
    const show = await openShow('trace=1&seed=7&quality=0.5', async (page) => page.setViewport(kPhone));
    await traceUntil(show, 0, (line) => line.frame >= 90);
    const canvas = await show.page.evaluate(() => [canvas.width, canvas.height, Module.pixelRatio]);
    assert.deepEqual(canvas, [195, 422, 0.5]);
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });

  for (const query of ['quality=0.4', 'quality=9', 'quality=abc', 'quality=']) {
    test(`${query}: a warning, and the controller chooses`, async () => {
      const show = await openShow(`${query}&trace=1`);
      await traceUntil(show, 0, (line) => line.frame >= 10);
      assert.ok(show.warnings.some((text) => text.includes(query + ' is not')), show.warnings.join('\n'));
      assert.deepEqual(show.errors, []);
      await show.page.close();
    });
  }

  test('the controller changes how many, never what the show does', async () => {
    // A phone's density on a CPU four times slower: the controller comes down from
    // three pixels a CSS pixel. The show at fixed steps must be the one a pinned
    // density plays, line for line.
    const kFrames = 300;
    const runs = [];
    for (const query of ['quality=1', '']) {
      let cdp;
      // The screensaver's first rocket comes within 2 s.
      const show = await openShow(`screensaver=1&seed=7&fixed=1&trace=1&${query}`, async (page) => {
        await page.setViewport(kPhone);
        cdp = await page.createCDPSession();
        await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
      });
      const ratios = new Set();
      while (show.trace.length < kFrames) {
        ratios.add(await show.page.evaluate(() => Module.pixelRatio));
        await pause(100);
      }
      console.log(`${query || 'the controller'}: pixels a CSS pixel ${[...ratios].map((r) => r.toFixed(3)).join(', ')}`);
      for (const ratio of ratios) assert.ok(ratio >= 0.5 && ratio <= 3, `${ratio} pixels a CSS pixel`);
      runs.push(show.trace.slice(0, kFrames));
      assert.deepEqual(show.errors, []);
      await cdp.detach();
      await show.page.close();
    }
    assert.ok(runs[0].some((line) => line.fireworks.length > 0), 'no firework to compare');
    assert.deepEqual(runs[1], runs[0]);
  });
});
