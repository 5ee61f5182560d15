// The show's page in headless Chromium (software WebGL), driven by puppeteer-core
// over the DevTools protocol: what a visitor sees, touches and tilts, read back
// through the page's pixels and its trace lines on the console.
//   VESPERA_WEB_BUILD (default ../../build-web) is served on a free local port.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { deflateRawSync, gzipSync } from 'node:zlib';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = fileURLToPath(new URL('.', import.meta.url));
const site = process.env.VESPERA_WEB_BUILD || join(here, '..', '..', 'build-web');
const chromium = process.env.VESPERA_CHROMIUM || '/usr/bin/chromium';
const kTypes = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                 '.data': 'application/octet-stream' };

// 320 x 480 CSS pixels at one device pixel per CSS pixel: one canvas pixel a point.
const kViewport = { width: 320, height: 480, deviceScaleFactor: 1, hasTouch: true, isMobile: true };
const kSky = { x: 160, y: 150 };
const kSoundButton = { x: 16, y: 461 };

let server, browser, origin, profile;

// Headless Chromium on software WebGL; `args` adds to its switches.
function launchBrowser(args = [], userDataDir = undefined) {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir,
    args: ['--no-sandbox', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
           ...args],
  });
}

before(async () => {
  server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^\/+/, '');
    const file = join(site, path === '' ? 'index.html' : path);
    try {
      const body = readFileSync(file);
      response.writeHead(200, { 'Content-Type': kTypes[extname(file)] || 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  profile = mkdtempSync(join(tmpdir(), 'vespera-chromium-'));
  browser = await launchBrowser(['--autoplay-policy=no-user-gesture-required'], profile);
});

after(async () => {
  await browser?.close();
  await new Promise((resolve) => server?.close(resolve));
  if (profile) rmSync(profile, { recursive: true, force: true });
});

// Evaluates `expression` in the page as no gesture of the visitor's: puppeteer's own
// evaluate counts as one, which would let sound start by itself.
async function evaluateUngestured(page, expression) {
  const cdp = await page.createCDPSession();
  const { result } = await cdp.send('Runtime.evaluate', { expression, returnByValue: true, userGesture: false });
  await cdp.detach();
  return result.value;
}

// Opens the page with URL options; collects console errors and trace lines.
// `prepare` runs on the new page before it loads.
async function openShow(query = 'trace=1&seed=7', prepare = async () => {}, inBrowser = browser) {
  const page = await inBrowser.newPage();
  await page.setViewport(kViewport);
  await prepare(page);
  const show = { page, errors: [], trace: [] };
  show.warnings = [];
  show.logs = [];
  page.on('console', (message) => {
    const text = message.text();
    if (text.startsWith('vespera-trace ')) {
      try {
        show.trace.push(JSON.parse(text.slice(14)));
      } catch {
        show.errors.push('a trace line that is no JSON: ' + text);
      }
    } else if (message.type() === 'error') show.errors.push(text);
    else if (message.type() === 'warn') show.warnings.push(text);
    else show.logs.push(text);
  });
  page.on('pageerror', (error) => show.errors.push(String(error)));
  await page.goto(`${origin}/index.html?${query}`);
  // Not through puppeteer's evaluate: that counts as the visitor's gesture.
  const deadline = Date.now() + 60000;
  while ((show.firstFrameMs = await evaluateUngestured(page, 'window.vesperaFirstFrameMs')) === undefined) {
    if (Date.now() > deadline) throw new Error('no first frame within 60 s');
    await pause(50);
  }
  return show;
}

// Resolves with the first trace line after `from` that passes `test`.
async function traceUntil(show, from, test, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = show.trace.slice(from).find(test);
    if (found) return found;
    if (Date.now() > deadline) throw new Error('no such trace line within ' + timeoutMs + ' ms');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The page as the visitor sees it, in device pixels: { width, height, data } with
// RGBA bytes, top row first. The page decodes its own screenshot (node has no PNG
// decoder).
async function screenPixels(page, clip) {
  const png = await page.screenshot({ encoding: 'base64', clip });
  const picture = await page.evaluate(async (data) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const bytes = context.getImageData(0, 0, image.width, image.height).data;
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { width: image.width, height: image.height, rgba: btoa(text) };
  }, png);
  return { width: picture.width, height: picture.height, data: Buffer.from(picture.rgba, 'base64') };
}

// The brightest channel of the pixel at (x, y).
function brightest(picture, x, y) {
  const i = (y * picture.width + x) * 4;
  return Math.max(picture.data[i], picture.data[i + 1], picture.data[i + 2]);
}

// The canvas as the visitor sees it, summed over a rectangle of points: the mean
// brightness (0..255), the share of bright pixels (any channel over 160) and the
// number of vividly coloured ones (sparks; the night, its stars and the skyline
// are greys and dim blues).
async function regionStats(page, x, y, w, h) {
  const picture = await screenPixels(page, { x: 0, y: 0, width: 320, height: 480 });
  let sum = 0, bright = 0, vivid = 0;
  for (let row = y; row < y + h; ++row)
    for (let column = x; column < x + w; ++column) {
      const i = (row * picture.width + column) * 4;
      const [r, g, b] = picture.data.subarray(i, i + 3);
      const max = Math.max(r, g, b), min = Math.min(r, g, b);
      sum += (r + g + b) / 3;
      if (max > 160) ++bright;
      if (max > 100 && max - min > 80) ++vivid;
    }
  return { mean: sum / (w * h), bright: bright / (w * h), vivid };
}

async function tap(page, point) {
  await page.touchscreen.tap(point.x, point.y);
}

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
    const show = await openShow();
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

  const kIgnored = [
    { query: 'show=not-deflate&trace=1', warning: /show= is not a compressed show file/ },
    { query: 'seed=abc&trace=1', warning: /seed=abc/ },
    { query: 'seed=99999999999&trace=1', warning: /seed=99999999999/ },
    { query: 'shells=bogus&trace=1', warning: /shells=bogus/ },
    { query: 'shells=peony,,willow&trace=1', warning: /shells=peony,,willow/ },
    { query: 'shells=&trace=1', warning: /shells= is not/ },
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

const soundStates = (page) => evaluateUngestured(page, 'Module.audioContexts.map((context) => context.state)');

// Resolves once every audio context of the page is in `state`.
async function soundBecomes(page, state, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const states = await soundStates(page);
    if (states.length > 0 && states.every((s) => s === state)) return;
    if (Date.now() > deadline) throw new Error(`sound ${JSON.stringify(states)}, not ${state}`);
    await pause(50);
  }
}

// Hides the page behind another tab (`other`, or a new one) for `ms`, runs
// `whileHidden`, and shows it again.
async function hideFor(page, ms, whileHidden = async () => {}, other = undefined) {
  other ??= await page.browser().newPage();
  await other.bringToFront();
  await page.waitForFunction(() => document.hidden);
  await pause(ms);
  await whileHidden();
  await page.bringToFront();
  await page.waitForFunction(() => !document.hidden);
  await other.close();
}

describe("sound under the browser's own autoplay rule", () => {
  // No switch that lets pages play: sound may start only from the visitor's gesture.
  let strict;
  before(async () => {
    strict = await launchBrowser();
  });
  after(async () => {
    await strict?.close();
  });

  const kGestures = [
    { name: 'a touch', act: (page) => tap(page, kSky) },
    { name: 'a click', act: (page) => page.mouse.click(kSky.x, kSky.y) },
    { name: 'a key', act: (page) => page.keyboard.press('x') },  // a key the show does nothing with
  ];
  for (const { name, act } of kGestures) {
    test(`suspended until ${name}, then running`, async () => {
      const show = await openShow('trace=1&seed=7', async () => {}, strict);
      await traceUntil(show, 0, (line) => line.frame >= 10);
      const before = await soundStates(show.page);
      assert.ok(before.length > 0 && before.every((state) => state === 'suspended'), JSON.stringify(before));
      await act(show.page);
      await soundBecomes(show.page, 'running');
      assert.deepEqual(show.errors, []);
      await show.page.close();
    });
  }

  test('the sound button works from the first press; a hidden page is silent until shown again', async () => {
    const show = await openShow('trace=1&seed=7', async () => {}, strict);
    await traceUntil(show, 0, (line) => line.frame >= 10);
    await tap(show.page, kSoundButton);
    await traceUntil(show, 0, (line) => line.soundOn === false);
    await soundBecomes(show.page, 'running');
    await tap(show.page, kSoundButton);
    await traceUntil(show, 0, (line) => line.soundOn === true && line.frame > 10);
    const from = show.trace.length;
    await tap(show.page, kSky);
    const heard = await traceUntil(show, from, (line) => line.sounds.length > 0);
    assert.ok(heard.sounds.every((s) => s.level > 0), JSON.stringify(heard.sounds));
    await hideFor(show.page, 500, async () => {
      assert.deepEqual(await soundStates(show.page), (await soundStates(show.page)).map(() => 'suspended'));
    });
    await soundBecomes(show.page, 'running');
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });
});

// A devicemotion event with the reaction to gravity `reading` in m/s^2, in the device's axes.
function motion(page, [x, y, z]) {
  return page.evaluate((x, y, z) => window.dispatchEvent(new DeviceMotionEvent('devicemotion', {
    accelerationIncludingGravity: { x, y, z }, interval: 16 })), x, y, z);
}

describe('a phone turned', () => {
  // The device turned counter-clockwise by the screen's angle, the page upright on it:
  // a vector in the page's axes is, in the device's, turned back by that angle.
  const kTypes = { 0: 'portraitPrimary', 90: 'landscapePrimary', 180: 'portraitSecondary', 270: 'landscapeSecondary' };
  const inDevice = ([x, y], angle) => {
    const a = (angle * Math.PI) / 180;
    return [x * Math.cos(a) + y * Math.sin(a), -x * Math.sin(a) + y * Math.cos(a), 0];
  };
  for (const angle of [0, 90, 180, 270]) {
    test(`at ${angle} degrees the town stays level, and rolls the way the page is rolled`, async () => {
      const portrait = angle % 180 === 0;
      const show = await openShow('trace=1&seed=7&quality=1', async (page) => {
        const cdp = await page.createCDPSession();
        await cdp.send('Emulation.setDeviceMetricsOverride', {
          width: portrait ? 390 : 844, height: portrait ? 844 : 390, deviceScaleFactor: 1, mobile: true,
          screenOrientation: { type: kTypes[angle], angle } });  // for as long as the session lives
      });
      assert.equal(await show.page.evaluate(() => screen.orientation.angle), angle);
      await motion(show.page, inDevice([0, 9.81], angle));  // the page upright
      let from = show.trace.length;
      const level = await traceUntil(show, from, (line) => line.accelerometerOK && line.frame >= show.trace[from].frame + 90);
      assert.ok(Math.abs(level.cameraRotX) < 2, `upright: roll ${level.cameraRotX}`);
      // Rolled half a g to the right, as in the portrait page's own test.
      await motion(show.page, inDevice([4.9, 8.5], angle));
      from = show.trace.length;
      const rolled = await traceUntil(show, from, (line) => line.cameraRotX < -20);
      assert.ok(rolled.cameraRotX > -50, `roll of half a g: ${rolled.cameraRotX}`);
      assert.deepEqual(show.errors, []);
      await show.page.close();
    });
  }

  test('readings no hand could make are dropped: the horizon stays level and the trace JSON', async () => {
    const show = await openShow();
    await motion(show.page, [0, 9.81, 0]);
    const upright = await traceUntil(show, 0, (line) => line.accelerometerOK && line.frame >= 60);
    assert.ok(Math.abs(upright.cameraRotX) < 2, `upright: ${upright.cameraRotX}`);
    // Past 4 g (a browser lets no event carry what is not a number).
    for (const reading of [[1e308, 0, 0], [0, 0, -1e308], [1e30, 1e30, 0], [-50, 0, 0], [30, 30, 0]])
      await motion(show.page, reading);
    const from = show.trace.length;
    await traceUntil(show, from, (line) => line.frame >= show.trace[from].frame + 60);
    for (const line of show.trace.slice(from))
      assert.ok(Number.isFinite(line.cameraRotX) && Math.abs(line.cameraRotX) < 2, `frame ${line.frame}: roll ${line.cameraRotX}`);
    assert.deepEqual(show.errors, []);  // a trace line that is no JSON is one
    await show.page.close();
  });
});

describe('a phone', () => {
  test('a tall screen has the box at the bottom, inside the safe area: the bar under the thumb', async () => {
    // A notch of 47 and a home bar of 34 CSS pixels: 763 safe, the 390 x 585 box on the
    // home bar's edge at y = 844 - 34 - 585 = 225.
    const show = await openShow('trace=1&seed=7&quality=3', async (page) => {
      await page.setViewport({ ...kViewport, width: 390, height: 844, deviceScaleFactor: 3 });
      const cdp = await page.createCDPSession();
      await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: { top: 47, bottom: 34 } });  // while it lives
    });
    await traceUntil(show, 0, (line) => line.frame >= 10);
    const scale = 390 / 320;
    // Where the button would be without the insets, in the home bar: a tap there is no press.
    await tap(show.page, { x: kSoundButton.x * scale, y: 844 - 585 + kSoundButton.y * scale });
    await pause(300);
    assert.equal(show.trace.at(-1).soundOn, true);
    await tap(show.page, { x: kSoundButton.x * scale, y: 225 + kSoundButton.y * scale });
    await traceUntil(show, 0, (line) => line.soundOn === false);
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });

  test('the help names the keys only where there is a keyboard', async () => {
    // The keys' lines lie between y = 366 and 398 points; a touch screen's help has
    // nothing there.
    const keys = {};
    const kScreens = {
      desktop: { width: 320, height: 480, deviceScaleFactor: 1, hasTouch: false, isMobile: false },
      phone: kViewport,
    };
    for (const [name, viewport] of Object.entries(kScreens)) {
      const show = await openShow('trace=1&seed=7&quality=1', async (page) => page.setViewport(viewport));
      await traceUntil(show, 0, (line) => line.frame >= 5);
      keys[name] = await regionStats(show.page, 20, 366, 280, 32);
      assert.deepEqual(show.errors, []);
      await show.page.close();
    }
    assert.ok(keys.desktop.bright > keys.phone.bright + 0.02, JSON.stringify(keys));
    assert.ok(keys.phone.bright < 0.002, JSON.stringify(keys));
  });

  test('a hidden page holds its show clock: no step when shown again, and a rising rocket still bursts', async () => {
    const show = await openShow();  // the real clock
    await traceUntil(show, 0, (line) => line.frame >= 10);
    await soundBecomes(show.page, 'running');
    const other = await browser.newPage();  // ready, so that the page hides while the rocket rises
    await show.page.bringToFront();
    await traceUntil(show, 0, (line) => line.frame >= 20);
    const from = show.trace.length;
    await tap(show.page, kSky);
    const launched = await traceUntil(show, from, (line) => line.fireworks.some((f) => f.stage === 'rising'));
    const rocket = launched.fireworks.find((f) => f.stage === 'rising');
    let hiddenAt = 0;
    await hideFor(show.page, 3000, async () => {
      hiddenAt = show.trace.length;
      assert.deepEqual(await soundStates(show.page), (await soundStates(show.page)).map(() => 'suspended'));
    }, other);
    const before = show.trace[hiddenAt - 1];
    assert.ok(before.fireworks.some((f) => f.slot === rocket.slot && f.burstTime === rocket.burstTime && f.stage === 'rising'),
              'the rocket had burst before the page was hidden');
    // It bursts, whatever the step, unless a step skips the burst: after it, it is gone.
    const burst = await traceUntil(show, hiddenAt, (line) =>
      !line.fireworks.some((f) => f.slot === rocket.slot && f.burstTime === rocket.burstTime && f.stage === 'rising'));
    assert.ok(burst.fireworks.some((f) => f.slot === rocket.slot && f.burstTime === rocket.burstTime), 'no burst');
    let longest = 0;
    for (let i = 1; i < show.trace.length; ++i) longest = Math.max(longest, show.trace[i].newTime - show.trace[i - 1].newTime);
    assert.ok(longest < 1, `a step of ${longest.toFixed(2)} s in the show clock`);
    await soundBecomes(show.page, 'running');
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });

  test('screensaver=1 keeps the screen on while it shows', async () => {
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setPermission', { permission: { name: 'screen-wake-lock' }, setting: 'granted', origin });
    await session.detach();
    const held = () => show.page.waitForFunction(() => Module.wakeLock !== null && !Module.wakeLock.released);
    const show = await openShow('screensaver=1&trace=1&seed=7');
    await held();
    // A browser lets the lock go while the page is hidden; shown again, it is asked for again.
    await hideFor(show.page, 300, async () => {
      assert.equal(await show.page.evaluate(() => Module.wakeLock.released), true);
    });
    await held();
    assert.deepEqual(show.errors, []);
    await show.page.close();
    const plain = await openShow();
    await traceUntil(plain, 0, (line) => line.frame >= 10);
    assert.equal(await plain.page.evaluate(() => Module.wakeLock), null);
    await plain.page.close();
  });

  test("a touch the browser cancels lifts its finger with no console error; the browser's own pinch is off", async () => {
    const show = await openShow();
    await traceUntil(show, 0, (line) => line.frame >= 5);
    const cdp = await show.page.createCDPSession();
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: 100, y: 200, id: 1 }] });
    await traceUntil(show, 0, (line) => line.currentTouches === 1);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
    await cdp.detach();
    const from = show.trace.length;
    await traceUntil(show, from, (line) => line.currentTouches === 0);
    assert.equal(await show.page.evaluate(() => getComputedStyle(document.getElementById('canvas')).touchAction), 'none');
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });
});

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

describe('figures of the frame-time controller', () => {
  // The busy show (fifteen launches over the box) for 10 s, at each size with and
  // without the CPU four times slower; the pixels a CSS pixel it settles at.
  const kScreens = [
    { width: 320, height: 480, deviceScaleFactor: 1 },
    { width: 390, height: 844, deviceScaleFactor: 3 },
    { width: 1280, height: 720, deviceScaleFactor: 1 },
    { width: 1920, height: 1080, deviceScaleFactor: 1 },
  ];
  for (const screen of kScreens)
    for (const throttle of [1, 4]) {
      const name = `${screen.width} x ${screen.height} at ${screen.deviceScaleFactor}, CPU ${throttle}x slower`;
      test(name, async () => {
        let cdp;
        const show = await openShow('seed=7', async (page) => {
          await page.setViewport({ ...kViewport, ...screen });
          cdp = await page.createCDPSession();
          await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
        });
        const scale = Math.min(screen.width / 320, screen.height / 480);
        const inBox = (x, y) => ({ x: (screen.width - 320 * scale) / 2 + x * scale, y: screen.height - 480 * scale + y * scale });
        await pause(500);
        for (let i = 0; i < 15; ++i) {
          await tap(show.page, inBox(30 + (i % 5) * 65, 80 + Math.floor(i / 5) * 60));
          await pause(150);
        }
        const frames = () => show.page.evaluate(() => Module.frames);
        const first = await frames();
        const started = Date.now();
        const ratios = [];
        for (let i = 0; i < 20; ++i) {
          await pause(500);
          ratios.push(await show.page.evaluate(() => Module.pixelRatio));
        }
        const fps = ((await frames()) - first) / ((Date.now() - started) / 1000);
        console.log(`busy show, ${name}: ${fps.toFixed(1)} frames per second; pixels a CSS pixel over the 10 s: ` +
                    ratios.map((r) => r.toFixed(2)).join(' '));
        assert.ok(fps > 0);
        assert.deepEqual(show.errors, []);
        await cdp.detach();
        await show.page.close();
      });
    }
});
