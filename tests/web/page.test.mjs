// The show's page in headless Chromium: what a visitor sees, touches and tilts, read
// back through the page's pixels and its trace lines on the console (support.mjs).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { deflateRawSync, gzipSync } from 'node:zlib';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { brightest, browser, kSky, kSoundButton, kViewport, openShow, pause, regionStats, screenPixels, site, startSite,
         stopSite, tap, traceUntil } from './support.mjs';

before(startSite);
after(stopSite);

// Two fingers on the sky, moving apart by `spread` points each, as one gesture.
async function pinch(page, spread) {
  const cdp = await page.createCDPSession();
  const fingers = (d) => [{ x: 160, y: 200 - d, id: 1 }, { x: 160, y: 280 + d, id: 2 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers(0) });
  for (let d = 5; d <= spread; d += 5) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: fingers(d) });
    await pause(20);
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

describe('the page', () => {
  test('loads with no console error and shows the backdrop and the help picture', async () => {
    const show = await openShow();
    console.log(`time to first frame: ${show.firstFrameMs.toFixed(0)} ms`);
    await traceUntil(show, 0, (line) => line.frame >= 30);
    assert.equal(show.trace[0].frame, 0);
    assert.equal(show.trace[0].displayInitialHelp, true);
    // The sky above the help's title: the help itself brightens the rows below it.
    const sky = await regionStats(show.page, 0, 0, 320, 30);
    const horizon = await regionStats(show.page, 0, 380, 320, 60);
    const helped = await regionStats(show.page, 20, 120, 280, 260);
    assert.ok(horizon.mean > sky.mean + 5, `backdrop glow: horizon ${horizon.mean} over sky ${sky.mean}`);
    // A tap dismisses the help picture: its light goes with it.
    const from = show.trace.length;
    await tap(show.page, kSky);
    await traceUntil(show, from, (line) => line.displayInitialHelp === false);
    await pause(1500);  // the overlay fades out
    const bare = await regionStats(show.page, 20, 120, 280, 260);
    assert.ok(helped.bright > bare.bright + 0.01, `help picture: ${helped.bright} bright before, ${bare.bright} after`);
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });

  test('a touch in the sky launches a firework, seen in the trace and then in the sky', async () => {
    // Pinned: fewer pixels would blur the sparks' colours together.
    const show = await openShow('trace=1&seed=7&quality=1');
    await traceUntil(show, 0, (line) => line.frame >= 10);
    // Two presses of the sound button take the help picture away and change nothing else.
    await tap(show.page, kSoundButton);
    await tap(show.page, kSoundButton);
    await pause(2000);  // the overlay fades out
    const before = await regionStats(show.page, 0, 0, 320, 250);
    const from = show.trace.length;
    await tap(show.page, kSky);
    const launched = await traceUntil(show, from, (line) => line.fireworks.length > 0);
    assert.ok(launched.fireworks.every((f) => f.stage === 'rising'));
    await traceUntil(show, from, (line) => line.fireworks.some((f) => f.stage === 'bursting'));
    // The brightest of a few looks at the burst: kinds and sizes vary with the draw.
    let vivid = 0;
    for (let i = 0; i < 5; ++i) {
      await pause(200);
      vivid = Math.max(vivid, (await regionStats(show.page, 0, 0, 320, 250)).vivid);
    }
    assert.ok(vivid > before.vivid + 10, `coloured sparks: ${before.vivid} before, ${vivid} in the burst`);
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });

  test('a two-finger pinch changes the field of view', async () => {
    const show = await openShow();
    const start = await traceUntil(show, 0, (line) => line.frame >= 10);
    const from = show.trace.length;
    await pinch(show.page, 80);
    const changed = await traceUntil(show, from, (line) => Math.abs(line.fieldOfView - start.fieldOfView) > 1);
    assert.notEqual(changed.fieldOfView, start.fieldOfView);
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });

  test('the device-motion sensor tilts the camera the way the device is held', async () => {
    // The page's motion sensors exist only when overridden before it starts listening.
    let cdp;
    const read = (type, x, y, z) => cdp.send('Emulation.setSensorOverrideReadings', { type, reading: { xyz: { x, y, z } } });
    const show = await openShow('trace=1&seed=7', async (page) => {
      cdp = await page.createCDPSession();
      for (const type of ['accelerometer', 'linear-acceleration', 'gyroscope'])
        await cdp.send('Emulation.setSensorOverrideEnabled', { enabled: true, type });
      await read('linear-acceleration', 0, 0, 0);
      await read('gyroscope', 0, 0, 0);
      await read('accelerometer', 0, 9.81, 0);  // upright
    });
    const upright = await traceUntil(show, 0, (line) => line.frame >= 30);
    assert.ok(upright.accelerometerOK);
    assert.ok(Math.abs(upright.cameraRotX) < 1, `upright: ${upright.cameraRotX}`);
    // Upright and rolled: the browser's gravity reaction points up the screen and to
    // the right, which the show reads as gravity down and to the left.
    await read('accelerometer', 4.9, 8.5, 0);
    const from = show.trace.length;
    const tilted = await traceUntil(show, from, (line) => line.accelerometerOK && line.cameraRotX < -20);
    assert.ok(tilted.cameraRotX > -50, `roll of half a g: ${tilted.cameraRotX}`);
    await cdp.detach();
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });

  test('the sound button silences the next launch', async () => {
    const show = await openShow();
    await traceUntil(show, 0, (line) => line.frame >= 10);
    let from = show.trace.length;
    await tap(show.page, kSky);
    const heard = await traceUntil(show, from, (line) => line.sounds.length > 0);
    assert.ok(heard.sounds.every((s) => s.level > 0), JSON.stringify(heard.sounds));
    await tap(show.page, kSoundButton);
    await traceUntil(show, from, (line) => line.soundOn === false);
    from = show.trace.length;
    await tap(show.page, { x: 100, y: 120 });
    const silent = await traceUntil(show, from, (line) => line.sounds.length > 0);
    assert.ok(silent.sounds.every((s) => s.level === 0), JSON.stringify(silent.sounds));
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });
});

describe('the page hidden', () => {
  test('resigns active and stops the frames; shown again, it becomes active and goes on', async () => {
    const show = await openShow();
    await traceUntil(show, 0, (line) => line.frame >= 10);
    const other = await browser.newPage();
    await other.bringToFront();
    await pause(1500);
    assert.ok(show.logs.includes('applicationWillResignActive:'), show.logs.join('\n'));
    const hiddenAt = show.trace.length;
    await pause(2000);
    assert.ok(show.trace.length - hiddenAt < 20, `${show.trace.length - hiddenAt} frames while hidden`);
    await show.page.bringToFront();
    await traceUntil(show, hiddenAt, (line) => line.frame > show.trace[hiddenAt - 1].frame + 30);
    assert.ok(show.logs.includes('applicationDidBecomeActive:'), show.logs.join('\n'));
    assert.deepEqual(show.errors, []);
    await other.close();
    await show.page.close();
  });
});

describe('the canvas', () => {
  // The canvas fills the page in device pixels; the phone box is its largest 2:3 part
  // in whole pixels, centred across and at the bottom: [x, y, width, height].
  const kLayouts = [
    { width: 320, height: 480, deviceScaleFactor: 1, pixels: [320, 480], box: [0, 0, 320, 480] },
    { width: 800, height: 600, deviceScaleFactor: 2, pixels: [1600, 1200], box: [400, 0, 800, 1200] },
    // Taller than 2:3: the box at the bottom, where a thumb is.
    { width: 390, height: 844, deviceScaleFactor: 3, pixels: [1170, 2532], box: [0, 777, 1170, 1755] },
    // 10000 x 500 device pixels are more than a surface can be: fewer pixels a CSS
    // pixel, the same shape, at most 8192 a side.
    { width: 2000, height: 100, deviceScaleFactor: 5, pixels: [8192, 409], box: [3960, 0, 272, 408] },
  ];
  for (const { width, height, deviceScaleFactor, pixels, box } of kLayouts) {
    test(`${width} x ${height} at ${deviceScaleFactor} pixels a CSS pixel`, async () => {
      // The full density, pinned: the frame-time controller would choose fewer.
      const show = await openShow(`trace=1&quality=${deviceScaleFactor}`, async (page) =>
        page.setViewport({ ...kViewport, width, height, deviceScaleFactor }));
      const canvas = await show.page.evaluate(() => {
        const c = document.getElementById('canvas');
        const rect = c.getBoundingClientRect();
        return { pixels: [c.width, c.height], rect: [rect.left, rect.top, rect.width, rect.height] };
      });
      assert.deepEqual(canvas.pixels, pixels);
      assert.deepEqual(canvas.rect, [0, 0, width, height]);
      // A touch on the box's sound button reaches the button.
      const ratio = pixels[0] / width, scale = box[2] / 320;
      await traceUntil(show, 0, (line) => line.frame >= 5);
      await tap(show.page, { x: (box[0] + kSoundButton.x * scale) / ratio, y: (box[1] + kSoundButton.y * scale) / ratio });
      await traceUntil(show, 0, (line) => line.soundOn === false);
      assert.deepEqual(show.errors, []);
      await show.page.close();
    });
  }

  test('follows the page when it is resized', async () => {
    const show = await openShow('trace=1&seed=7&quality=1');
    await traceUntil(show, 0, (line) => line.frame >= 5);
    // 900 x 400: the box is 266 x 399 pixels at x = 317, 266 / 320 pixels a point.
    await show.page.setViewport({ ...kViewport, width: 900, height: 400 });
    await show.page.waitForFunction(() => document.getElementById('canvas').width !== 320);
    const size = await show.page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
    assert.deepEqual(size, [900, 400]);
    const scale = 266 / 320;
    await tap(show.page, { x: 317 + kSoundButton.x * scale, y: kSoundButton.y * scale });
    await traceUntil(show, 0, (line) => line.soundOn === false);
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });
});

// The whole page in device pixels: black pixels (the clear colour, where the scene
// drew nothing) in the rows from `fromRow` down, and the share of bright pixels
// inside and outside the box [x, y, width, height].
async function pictureStats(page, box, fromRow) {
  const picture = await screenPixels(page);
  const [bx, by, bw, bh] = box;
  let black = 0, brightInside = 0, brightOutside = 0;
  for (let y = 0; y < picture.height; ++y)
    for (let x = 0; x < picture.width; ++x) {
      const max = brightest(picture, x, y);
      if (y >= fromRow && max === 0) ++black;
      if (max > 160) x >= bx && x < bx + bw && y >= by && y < by + bh ? ++brightInside : ++brightOutside;
    }
  const outside = picture.width * picture.height - bw * bh;
  return { black, brightInside: brightInside / (bw * bh), brightOutside: brightOutside / Math.max(1, outside) };
}

describe('the widened scene', () => {
  // A wide and a tall page at one device pixel a CSS pixel, with their phone boxes.
  const kShapes = [
    { width: 800, height: 600, box: [200, 0, 400, 600] },
    { width: 390, height: 844, box: [0, 259, 390, 585] },
  ];
  for (const { width, height, box } of kShapes) {
    test(`${width} x ${height}: the scene to every edge, the overlay only in the box`, async () => {
      const viewport = async (page) => page.setViewport({ ...kViewport, width, height });
      // The backdrop's top edge lies a sixth of the box below the box's top, and its
      // picture fades in from black over the next eighth; below that, the backdrop
      // (with the ground and the stars over it) is in every pixel, beside the box too.
      // A screensaver draws no overlay over it.
      const scene = await openShow('screensaver=1&trace=1&seed=7&quality=1', viewport);
      await traceUntil(scene, 0, (line) => line.frame >= 5);
      const fromRow = Math.ceil(box[1] + box[3] / 6 + box[3] / 6);
      const bare = await pictureStats(scene.page, box, fromRow);
      assert.equal(bare.black, 0, `black pixels below row ${fromRow}`);
      assert.deepEqual(scene.errors, []);
      await scene.page.close();
      // The help picture and the bar: bright in the box, nowhere beside it.
      const show = await openShow('trace=1&seed=7&quality=1', viewport);
      await traceUntil(show, 0, (line) => line.frame >= 5);
      const helped = await pictureStats(show.page, box, fromRow);
      assert.ok(helped.brightInside > 0.02, `overlay in the box: ${helped.brightInside}`);
      assert.ok(helped.brightOutside < 0.0005, `overlay beside the box: ${helped.brightOutside}`);
      assert.deepEqual(show.errors, []);
      await show.page.close();
    });
  }

  test('a tap beside the box launches farther out on the same line', async () => {
    // 800 x 600: the box is 400 x 600 pixels at x = 200, 1.25 pixels a point (pinned:
    // a tap lands on a canvas pixel, and fewer pixels would round it otherwise).
    const show = await openShow('trace=1&seed=7&quality=1', async (page) =>
      page.setViewport({ ...kViewport, width: 800, height: 600 }));
    await traceUntil(show, 0, (line) => line.frame >= 10);
    const from = show.trace.length;
    await tap(show.page, { x: 50, y: 200 });
    const launched = await traceUntil(show, from, (line) => line.fireworks.length > 0);
    assert.equal(launched.launch_x, -120);
    assert.equal(launched.launch_y, 160);
    // (160 - x) / -3.2 at field of view 70, yaw 0; the box's left edge would be -50.
    assert.ok(Math.abs(launched.fireworks[0].origin[0] + 87.5) < 1, JSON.stringify(launched.fireworks[0]));
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });
});

describe('screensaver=1', () => {
  test('no help picture, no bar, no sound, no input, and a rocket within 2 s', async () => {
    const show = await openShow('screensaver=1&trace=1&seed=7');
    await traceUntil(show, 0, (line) => line.frame >= 5);
    // Where the help picture and the bar would be, only the night and maybe a rocket
    // (the first may rise at once).
    const help = await regionStats(show.page, 20, 120, 280, 260);
    const bar = await regionStats(show.page, 0, 440, 320, 40);
    // What a visitor does is ignored: a tap in the sky, a drag, the sound key.
    await tap(show.page, kSky);
    await show.page.mouse.move(100, 200);
    await show.page.mouse.down();
    await show.page.mouse.move(250, 250, { steps: 5 });
    await show.page.mouse.up();
    await show.page.keyboard.press('s');
    const launched = await traceUntil(show, 0, (line) => line.fireworks.length > 0);
    assert.ok(launched.newTime - show.trace[0].newTime < 2, `first rocket after ${launched.newTime - show.trace[0].newTime} s`);
    await traceUntil(show, 0, (line) => line.frame >= launched.frame + 30);
    assert.ok(help.bright < 0.002, `help picture: ${help.bright} bright`);
    assert.ok(bar.bright < 0.002, `bar: ${bar.bright} bright`);
    for (const line of show.trace) {
      assert.equal(line.displayInitialHelp, false);
      assert.equal(line.soundOn, false);
      assert.equal(line.currentTouches, 0);
      assert.equal(line.userLaunch, false);
      assert.equal(line.camera_rotation_speed, 0);
    }
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });
});

describe('the URL options', () => {
  test('seed and fixed step give the same show twice, one animation interval a frame', async () => {
    const runs = [];
    for (let i = 0; i < 2; ++i) {
      const show = await openShow('seed=7&fixed=1&trace=1');
      await traceUntil(show, 0, (line) => line.frame >= 40);
      runs.push(show.trace.slice(0, 40));
      assert.deepEqual(show.errors, []);
      await show.page.close();
    }
    assert.deepEqual(runs[0], runs[1]);
    for (let i = 2; i < 40; ++i)
      assert.ok(Math.abs(runs[0][i].newTime - runs[0][i - 1].newTime - 1 / 60) < 1e-4, `frame ${i}`);
  });

  test('shells=grand fires catalogue shells: each named by its kind, with a calibre', async () => {
    const show = await openShow('shells=grand&seed=7&trace=1');
    await traceUntil(show, 0, (line) => line.frame >= 10);
    const from = show.trace.length;
    await tap(show.page, kSky);
    const rising = await traceUntil(show, from, (line) => line.fireworks.length > 0);
    const burst = await traceUntil(show, from, (line) => line.fireworks.some((f) => f.stage === 'bursting'));
    for (const firework of [...rising.fireworks, ...burst.fireworks])
      assert.ok([3, 4, 5, 6].includes(firework.calibre), JSON.stringify(firework));
    const effect = burst.fireworks.find((f) => f.stage === 'bursting').effect;
    // A kind's name ("peony", "double-ring"), not one of the phone show's class names.
    assert.match(effect, /^[a-z]+(-[a-z]+)*$/);
    assert.deepEqual(show.warnings.filter((text) => text.includes('shells')), []);
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });

  test('show= plays a compressed show file: its cues burst on time, nothing else launches', async () => {
    const text = '# two shells\n2 peony 3in red\n3.5 ring\n';
    const packed = deflateRawSync(Buffer.from(text)).toString('base64url');
    const show = await openShow(`show=${packed}&seed=7&fixed=1&trace=1`);
    const last = await traceUntil(show, 0, (line) => line.frame >= 330, 60000);
    const bursts = [];
    let before = [];
    for (const line of show.trace.slice(0, show.trace.indexOf(last) + 1)) {
      for (const f of line.fireworks)
        if (f.stage === 'bursting' && !before.some((b) => b.slot === f.slot && b.stage === 'bursting'))
          bursts.push({ frame: line.frame, effect: f.effect });
      before = line.fireworks;
    }
    // Each is first drawn the frame after its burst: 2 s and 3.5 s at 60 frames a second.
    assert.deepEqual(bursts, [{ frame: 119, effect: 'peony' }, { frame: 209, effect: 'Ring' }]);
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });

  test('volume= scales every sound the show starts', async () => {
    const levels = [];
    for (const query of ['seed=7&fixed=1&trace=1', 'seed=7&fixed=1&trace=1&volume=0.25']) {
      const show = await openShow(query);
      await traceUntil(show, 0, (line) => line.frame >= 10);
      const from = show.trace.length;
      await tap(show.page, kSky);
      const started = await traceUntil(show, from, (line) => line.sounds.length > 0);
      levels.push(started.sounds[0].level);
      assert.deepEqual(show.warnings.filter((text) => text.includes('volume')), []);
      await show.page.close();
    }
    assert.ok(levels[0] > 0, `${levels}`);
    assert.ok(Math.abs(levels[1] - levels[0] * 0.25) < 1e-6, `${levels}`);
  });

  const kIgnored = [
    { query: 'show=not-deflate&trace=1', warning: /show= is not a compressed show file/ },
    { query: 'seed=abc&trace=1', warning: /seed=abc/ },
    { query: 'seed=99999999999&trace=1', warning: /seed=99999999999/ },
    { query: 'shells=bogus&trace=1', warning: /shells=bogus/ },
    { query: 'shells=peony,,willow&trace=1', warning: /shells=peony,,willow/ },
    { query: 'shells=&trace=1', warning: /shells= is not/ },
    { query: 'volume=1.5&trace=1', warning: /volume=1.5 is not/ },
    { query: 'volume=-1&trace=1', warning: /volume=-1 is not/ },
  ];
  for (const { query, warning } of kIgnored) {
    test(`${query}: a warning, and the show goes on`, async () => {
      const show = await openShow(query);
      await traceUntil(show, 0, (line) => line.frame >= 10);
      assert.ok(show.warnings.some((text) => warning.test(text)), show.warnings.join('\n'));
      assert.deepEqual(show.errors, []);
      await show.page.close();
    });
  }
});

describe('reduced motion', () => {
  test('the page follows prefers-reduced-motion: the calm mode from the start, and from a change on', async () => {
    const reduce = (on) => [{ name: 'prefers-reduced-motion', value: on ? 'reduce' : 'no-preference' }];
    // A strobe shell burns steady under calm (a peony); the trace names the kind drawn.
    async function burstAfterTap(show) {
      const from = show.trace.length;
      const before = new Set(show.trace[from - 1].fireworks.map((f) => f.slot));
      await tap(show.page, kSky);
      const line = await traceUntil(show, from, (l) => l.fireworks.some((f) => f.stage === 'bursting' && !before.has(f.slot)));
      return line.fireworks.find((f) => f.stage === 'bursting' && !before.has(f.slot)).effect;
    }
    for (const start of [true, false]) {
      const show = await openShow('shells=strobe&trace=1&seed=7', (page) => page.emulateMediaFeatures(reduce(start)));
      await traceUntil(show, 0, (line) => line.frame >= 10);
      assert.equal(await burstAfterTap(show), start ? 'peony' : 'strobe', `reduced motion ${start} at the start`);
      await show.page.emulateMediaFeatures(reduce(!start));
      assert.equal(await burstAfterTap(show), start ? 'strobe' : 'peony', `reduced motion ${!start} from then on`);
      assert.deepEqual(show.errors, []);
      await show.page.close();
    }
  });
});

describe('the information screen', () => {
  test('its link opens the web page in a new tab', async () => {
    const show = await openShow();
    await traceUntil(show, 0, (line) => line.frame >= 10);
    await show.page.keyboard.press('i');
    await traceUntil(show, 0, (line) => line.splashScreen === true);
    await pause(1000);  // the screen fades in
    const opened = browser.waitForTarget((target) => target.url().startsWith('https://vespera.example.org'),
                                         { timeout: 20000 });
    await tap(show.page, { x: 160, y: 433 });
    const target = await opened;
    assert.equal(target.type(), 'page');
    const tab = await target.page();
    await tab?.close();
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });
});

// The share of the page's pixels with any channel over 160.
async function brightShare(page) {
  const picture = await screenPixels(page);
  let bright = 0;
  for (let y = 0; y < picture.height; ++y)
    for (let x = 0; x < picture.width; ++x)
      if (brightest(picture, x, y) > 160) ++bright;
  return bright / (picture.width * picture.height);
}

describe('the busy show', () => {
  // A wave of fifteen launches over the whole sky, its frames looked at from the
  // first burst until the last spark is gone. Sparks are small: however many there
  // are, a frame has only a few per cent of bright pixels. A draw that reaches
  // vertices the GL layer did not hand on shows as huge flat triangles over the sky
  // and the town.
  const kViews = [
    { width: 320, height: 480 },
    { width: 390, height: 844 },
  ];
  for (const { width, height } of kViews) {
    test(`${width} x ${height}: no frame of the bursts over 5 % bright`, async () => {
      // Fixed steps: a firework lives as many frames however slow the page, so the
      // wave bursts together on any machine.
      const show = await openShow('seed=7&fixed=1&trace=1', async (page) => page.setViewport({ ...kViewport, width, height }));
      const scale = Math.min(width / 320, height / 480);
      const inBox = (x, y) => ({ x: (width - 320 * scale) / 2 + x * scale, y: height - 480 * scale + y * scale });
      const bursting = () => show.trace.at(-1).fireworks.filter((f) => f.stage === 'bursting').length;
      // Two frames a tap: a frame takes one launch.
      for (let i = 0; i < 15; ++i) {
        await tap(show.page, inBox(30 + (i % 5) * 65, 80 + Math.floor(i / 5) * 60));
        await traceUntil(show, show.trace.length + 1, () => true);
      }
      await traceUntil(show, show.trace.length, (line) => line.fireworks.some((f) => f.stage === 'bursting'), 30000);
      const shares = [];
      let most = 0;
      while (bursting() > 0 && shares.length < 60) {
        const frame = show.trace.at(-1).frame;
        most = Math.max(most, bursting());
        shares.push(await brightShare(show.page));
        await traceUntil(show, show.trace.length, (line) => line.frame >= frame + 8);
      }
      console.log(`bright shares, ${width} x ${height}: ${shares.map((s) => s.toFixed(3)).join(' ')}`);
      assert.ok(most >= 10, `at most ${most} fireworks bursting at once`);
      const broken = shares.filter((share) => share > 0.05);
      assert.deepEqual(broken, [], `${broken.length} of ${shares.length} frames over 5 % bright`);
      assert.deepEqual(show.errors, []);
      await show.page.close();
    });
  }
});

describe('figures', () => {
  test('download sizes, and frames per second of the busy show over 10 s', async () => {
    for (const file of ['index.html', 'vespera-page.js', 'vespera.js', 'vespera.wasm', 'vespera.data'])
      console.log(`${file}: ${statSync(join(site, file)).size} bytes, ${gzipSync(readFileSync(join(site, file)), { level: 9 }).length} gzipped`);
    const show = await openShow('seed=7');
    await pause(500);
    for (let i = 0; i < 15; ++i) {
      await tap(show.page, { x: 30 + (i % 5) * 65, y: 80 + Math.floor(i / 5) * 60 });
      await pause(150);
    }
    const frames = () => show.page.evaluate(() => Module.frames);
    const first = await frames();
    const started = Date.now();
    await pause(10000);
    const fps = ((await frames()) - first) / ((Date.now() - started) / 1000);
    console.log(`busy show: ${fps.toFixed(1)} frames per second`);
    assert.ok(fps > 0);
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });
});
