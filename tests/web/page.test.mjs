// The show's page in headless Chromium (software WebGL), driven by puppeteer-core
// over the DevTools protocol: what a visitor sees, touches and tilts, read back
// through the page's pixels and its trace lines on the console.
//   VESPERA_WEB_BUILD (default ../../build-web) is served on a free local port by the
//   server scripts/web.sh uses (compressed copies, revalidation).
//   VESPERA_BUILD (default ../../build) is the desktop build whose pictures the page's
//   must equal.
//   VESPERA_WEB_BASE, when set, names another browser build (say, of the commit before a
//   change) whose frames this build's must equal, pixel for pixel.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { deflateRawSync, gzipSync, brotliCompressSync, inflateSync } from 'node:zlib';
import { cpSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { createSiteServer } from '../../scripts/serve-web.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const site = process.env.VESPERA_WEB_BUILD || join(here, '..', '..', 'build-web');
const desktopResources = join(process.env.VESPERA_BUILD || join(here, '..', '..', 'build'), 'Resources');
const chromium = process.env.VESPERA_CHROMIUM || '/usr/bin/chromium';
const kChromiumArgs = ['--no-sandbox', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
                       '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'];

// 320 x 480 CSS pixels at one device pixel per CSS pixel: one canvas pixel a point.
const kViewport = { width: 320, height: 480, deviceScaleFactor: 1, hasTouch: true, isMobile: true };
// A phone: 390 x 844 points at three pixels a point.
const kPhone = { width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const kSky = { x: 160, y: 150 };
const kSoundButton = { x: 16, y: 461 };

let server, browser, origin, profile;

// Serves `folder` on a free local port; resolves with the server and its origin.
async function serve(folder) {
  const server = createSiteServer(folder);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

// A target that goes away while puppeteer has a command out to it (the page's service
// worker stops, a closed page's last polls) answers "Session with given id not found"
// without the session's id, and puppeteer hands that answer to the browser's own
// command of the same number: creating or closing a page or a context fails though
// nothing went wrong with it. Those four are tried again (a retried creation may leave
// a blank page behind); a close that gets the stray answer has closed.
const kStrayAnswer = /Session with given id not found/;
async function again(action) {
  for (let attempt = 1; ; ++attempt) {
    try {
      return await action();
    } catch (error) {
      if (attempt === 3 || !kStrayAnswer.test(String(error))) throw error;
    }
  }
}
function closedAnyway(error) {
  if (!kStrayAnswer.test(String(error))) throw error;
}
function steadyPage(page) {
  const close = page.close.bind(page);
  page.close = (...options) => close(...options).catch(closedAnyway);
  return page;
}
function steadyContext(context) {
  const newPage = context.newPage.bind(context), close = context.close.bind(context);
  context.newPage = (...options) => again(() => newPage(...options)).then(steadyPage);
  context.close = () => close().catch(closedAnyway);
  return context;
}

// Puppeteer is also kept from attaching to the service worker at all.
async function launch(userDataDir, extra = []) {
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, userDataDir,
                                           args: [...kChromiumArgs, ...extra],
                                           targetFilter: (target) => target.type() !== 'service_worker' });
  const newPage = browser.newPage.bind(browser), createContext = browser.createBrowserContext.bind(browser);
  browser.newPage = (...options) => again(() => newPage(...options)).then(steadyPage);
  browser.createBrowserContext = (...options) => again(() => createContext(...options)).then(steadyContext);
  return browser;
}

before(async () => {
  ({ server, origin } = await serve(site));
  profile = mkdtempSync(join(tmpdir(), 'vespera-chromium-'));
  browser = await launch(profile, ['--autoplay-policy=no-user-gesture-required']);
});

after(async () => {
  await browser?.close();
  await new Promise((resolve) => server?.close(resolve));
  if (profile) rmSync(profile, { recursive: true, force: true });
});

// Opens the page with URL options; collects console errors and trace lines.
// `prepare` runs on the new page before it loads.
async function openShow(query = 'trace=1&seed=7', prepare = async () => {}) {
  const page = await browser.newPage();
  await page.setViewport(kViewport);
  await prepare(page);
  const show = { page, errors: [], trace: [] };
  show.warnings = [];
  show.logs = [];
  page.on('console', (message) => {
    const text = message.text();
    if (text.startsWith('vespera-trace ')) show.trace.push(JSON.parse(text.slice(14)));
    else if (message.type() === 'error') show.errors.push(text);
    else if (message.type() === 'warn') show.warnings.push(text);
    else show.logs.push(text);
  });
  page.on('pageerror', (error) => show.errors.push(String(error)));
  await page.goto(`${origin}/index.html?${query}`);
  await page.waitForFunction(() => window.vesperaFirstFrameMs !== undefined, { timeout: 60000 });
  show.firstFrameMs = await page.evaluate(() => window.vesperaFirstFrameMs);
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
    const sky = await regionStats(show.page, 0, 0, 320, 120);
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
  // in whole pixels, centred: [x, y, width, height].
  const kLayouts = [
    { width: 320, height: 480, deviceScaleFactor: 1, pixels: [320, 480], box: [0, 0, 320, 480] },
    { width: 800, height: 600, deviceScaleFactor: 2, pixels: [1600, 1200], box: [400, 0, 800, 1200] },
    { width: 390, height: 844, deviceScaleFactor: 3, pixels: [1170, 2532], box: [0, 388, 1170, 1755] },
    // 10000 x 500 device pixels are more than a surface can be: fewer pixels a CSS
    // pixel, the same shape, at most 8192 a side.
    { width: 2000, height: 100, deviceScaleFactor: 5, pixels: [8192, 409], box: [3960, 0, 272, 408] },
  ];
  for (const { width, height, deviceScaleFactor, pixels, box } of kLayouts) {
    test(`${width} x ${height} at ${deviceScaleFactor} pixels a CSS pixel`, async () => {
      const show = await openShow('trace=1', async (page) =>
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
    const show = await openShow();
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
    { width: 390, height: 844, box: [0, 129, 390, 585] },
  ];
  for (const { width, height, box } of kShapes) {
    test(`${width} x ${height}: the scene to every edge, the overlay only in the box`, async () => {
      const viewport = async (page) => page.setViewport({ ...kViewport, width, height });
      // The backdrop's top edge lies a sixth of the box below the box's top, and its
      // picture fades in from black over the next eighth; below that, the backdrop
      // (with the ground and the stars over it) is in every pixel, beside the box too.
      // A screensaver draws no overlay over it.
      const scene = await openShow('screensaver=1&trace=1&seed=7', viewport);
      await traceUntil(scene, 0, (line) => line.frame >= 5);
      const fromRow = Math.ceil(box[1] + box[3] / 6 + box[3] / 6);
      const bare = await pictureStats(scene.page, box, fromRow);
      assert.equal(bare.black, 0, `black pixels below row ${fromRow}`);
      assert.deepEqual(scene.errors, []);
      await scene.page.close();
      // The help picture and the bar: bright in the box, nowhere beside it.
      const show = await openShow('trace=1&seed=7', viewport);
      await traceUntil(show, 0, (line) => line.frame >= 5);
      const helped = await pictureStats(show.page, box, fromRow);
      assert.ok(helped.brightInside > 0.02, `overlay in the box: ${helped.brightInside}`);
      assert.ok(helped.brightOutside < 0.0005, `overlay beside the box: ${helped.brightOutside}`);
      assert.deepEqual(show.errors, []);
      await show.page.close();
    });
  }

  test('a tap beside the box launches farther out on the same line', async () => {
    // 800 x 600: the box is 400 x 600 pixels at x = 200, 1.25 pixels a point.
    const show = await openShow('trace=1&seed=7', async (page) =>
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
      const inBox = (x, y) => ({ x: (width - 320 * scale) / 2 + x * scale, y: (height - 480 * scale) / 2 + y * scale });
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

// ---- The page as an installable, offline, light app ----

// A fresh visitor: a browser context of its own (no cache, no service worker), with
// the DevTools protocol's network events recorded. `bytesBefore(ms)` sums, per file,
// the bytes on the wire (encodedDataLength: headers and compressed body) of every
// request that started before the page's clock read `ms`.
async function freshVisit(target, query = 'seed=7', viewport = kPhone) {
  const context = await target.browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(viewport);
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  const requests = new Map();
  cdp.on('Network.requestWillBeSent', (event) => {
    requests.set(event.requestId, { url: event.request.url, wallMs: event.wallTime * 1000, bytes: 0, encoding: '' });
  });
  cdp.on('Network.responseReceived', (event) => {
    const request = requests.get(event.requestId);
    if (request) request.encoding = event.response.headers['content-encoding'] || event.response.headers['Content-Encoding'] || '';
  });
  cdp.on('Network.loadingFinished', (event) => {
    const request = requests.get(event.requestId);
    if (request) request.bytes = event.encodedDataLength;
  });
  const visit = { context, page, cdp, errors: [] };
  page.on('console', (message) => { if (message.type() === 'error') visit.errors.push(message.text()); });
  page.on('pageerror', (error) => visit.errors.push(String(error)));
  await page.goto(`${target.origin}/index.html?${query}`);
  await page.waitForFunction(() => window.vesperaFirstFrameMs !== undefined, { timeout: 60000 });
  visit.firstFrame = await page.evaluate(() => ({ ms: window.vesperaFirstFrameMs, wallMs: performance.timeOrigin + window.vesperaFirstFrameMs }));
  visit.bytesBefore = (wallMs) => [...requests.values()].filter((request) => request.wallMs <= wallMs);
  return visit;
}

// A file of the program's, as the page holds it.
async function programFile(page, path) {
  return Buffer.from(await page.evaluate((path) => {
    const bytes = Module.FS.readFile(path);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, path), 'base64');
}

// Resolves once the page's service worker is active and controls the page.
async function offlineReady(page) {
  await page.waitForFunction(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return registration?.active?.state === 'activated' && navigator.serviceWorker.controller !== null;
  }, { timeout: 60000, polling: 200 });
}

describe('the first visit', () => {
  test('transfers at most 450 kB before the first frame, compressed', async () => {
    const visit = await freshVisit({ browser, origin });
    try {
      const before = visit.bytesBefore(visit.firstFrame.wallMs);
      const total = before.reduce((sum, request) => sum + request.bytes, 0);
      for (const request of before)
        console.log(`before the first frame: ${new URL(request.url).pathname.slice(1) || '/'} ${request.bytes} bytes ${request.encoding}`);
      console.log(`before the first frame: ${total} bytes in ${before.length} files; first frame at ${visit.firstFrame.ms.toFixed(0)} ms`);
      assert.ok(total <= 450 * 1024, `${total} bytes before the first frame`);
      // The big ones come compressed, and the sounds wait for the frame.
      for (const file of ['vespera.js', 'vespera.wasm', 'vespera.data'])
        assert.match(before.find((request) => request.url.endsWith('/' + file))?.encoding ?? 'missing', /^(br|gzip)$/, file);
      assert.deepEqual(before.filter((request) => request.url.includes('/sounds/')).map((request) => request.url), []);
      assert.deepEqual(visit.errors, []);
    } finally {
      await visit.context.close();
    }
  });

  test('the sounds arrive after the first frame, each as long as the desktop\'s and alike in every octave', async () => {
    const visit = await freshVisit({ browser, origin });
    try {
      await visit.page.waitForFunction(() => window.vesperaSoundsMs !== undefined, { timeout: 30000 });
      const arrived = await visit.page.evaluate(() => window.vesperaSoundsMs);
      assert.ok(arrived > visit.firstFrame.ms);
      // The program's files as the page wrote them, against the WAV copies of the
      // generator's samples: the same length, and the same energy in each octave up to
      // 11 kHz (the top one, 11 to 22 kHz, is shown: the low pitches bring it down to
      // where it is heard, far under the rest of the sound).
      const names = readdirSync(join(site, 'sounds')).filter((file) => file.endsWith('.wav')).map((file) => file.slice(0, -4));
      assert.ok(names.length >= 5, names.join(' '));
      for (const name of names) {
        const caf = await programFile(visit.page, `/Resources/${name}.caf`);
        const heard = samplesOf(caf.subarray(68));
        const made = samplesOf(readFileSync(join(site, 'sounds', name + '.wav')).subarray(44));
        // The browser resamples Opus from 48 kHz: a sample more or less at the end.
        assert.ok(Math.abs(heard.length - made.length) <= 2, `${name}: ${heard.length} samples, made ${made.length}`);
        const bands = octaveLevels(heard), reference = octaveLevels(made);
        const differences = bands.map((level, i) => level - reference[i]);
        console.log(`${name}: octave levels against the generator's (dB, 44 Hz to 22 kHz): ${differences.map((d) => d.toFixed(2)).join(' ')}`);
        for (let i = 0; i < differences.length - 1; ++i)
          if (reference[i] > -60) assert.ok(Math.abs(differences[i]) < 1, `${name}: octave ${i}: ${differences[i]} dB`);
      }
      assert.deepEqual(visit.errors, []);
    } finally {
      await visit.context.close();
    }
  });

  test('first frames of fresh visits (figures)', async () => {
    const times = [];
    for (let i = 0; i < 5; ++i) {
      const visit = await freshVisit({ browser, origin }, 'seed=7', kViewport);
      times.push(visit.firstFrame.ms);
      await visit.context.close();
    }
    console.log(`first frame of a fresh visit: ${times.map((ms) => ms.toFixed(0)).join(' ')} ms`);
  });
});

// 16-bit samples of a little-endian PCM block, as numbers in -1..1.
function samplesOf(bytes) {
  const samples = new Float64Array(bytes.length >> 1);
  for (let i = 0; i < samples.length; ++i) samples[i] = bytes.readInt16LE(i * 2) / 32768;
  return samples;
}

// The energy of a 44.1 kHz sound in each octave from 44-88 Hz up to 11-22 kHz, in dB,
// summed over 4096-sample windows (a plain FFT; the sounds are short).
function octaveLevels(samples) {
  const n = 4096, bands = new Float64Array(9);
  const re = new Float64Array(n), im = new Float64Array(n);
  for (let start = 0; start < samples.length; start += n) {
    re.fill(0);
    im.fill(0);
    for (let i = 0; i < n && start + i < samples.length; ++i) re[i] = samples[start + i];
    fft(re, im);
    for (let k = 1; k < n / 2; ++k) {
      const band = Math.floor(Math.log2(k * 44100 / n / 44.1));
      if (band >= 0) bands[band] += re[k] * re[k] + im[k] * im[k];
    }
  }
  return [...bands].map((energy) => 10 * Math.log10(energy / samples.length + 1e-30));
}

function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; ++i) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let size = 2; size <= n; size <<= 1) {
    const step = -2 * Math.PI / size;
    for (let start = 0; start < n; start += size)
      for (let k = 0; k < size / 2; ++k) {
        const wr = Math.cos(step * k), wi = Math.sin(step * k);
        const a = start + k, b = a + size / 2;
        const tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
  }
}

describe('the installable page', () => {
  test('Chromium finds nothing against installing it; its manifest and icons are whole', async () => {
    const page = await browser.newPage();
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => window.vesperaFirstFrameMs !== undefined, { timeout: 60000 });
    await offlineReady(page);
    const cdp = await page.createCDPSession();
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const { errors, url } = await cdp.send('Page.getAppManifest');
    assert.deepEqual(errors, [], url);
    const manifest = JSON.parse(readFileSync(join(site, 'manifest.webmanifest'), 'utf8'));
    assert.equal(manifest.display, 'fullscreen');
    assert.equal(manifest.orientation, 'any');
    // Each icon is a picture of the size it claims, and there is a maskable one.
    assert.ok(manifest.icons.some((icon) => icon.purpose === 'maskable'));
    for (const icon of manifest.icons) {
      const size = await page.evaluate(async (src) => {
        const image = new Image();
        image.src = src;
        await image.decode();
        return `${image.naturalWidth}x${image.naturalHeight}`;
      }, icon.src);
      assert.equal(size, icon.sizes, icon.src);
    }
    await page.close();
  });

  test('after a first visit it opens and plays with the network off', async () => {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport(kViewport);
    await page.goto(`${origin}/index.html?seed=7`);
    await page.waitForFunction(() => window.vesperaFirstFrameMs !== undefined, { timeout: 60000 });
    await offlineReady(page);
    // Offline as the DevTools protocol makes it, and the server gone too (its folder
    // empty), so that nothing can come but from the offline copy.
    const empty = mkdtempSync(join(tmpdir(), 'vespera-nothing-'));
    server.root = empty;
    try {
      await page.setOfflineMode(true);
      const trace = [];
      const errors = [];
      page.on('console', (message) => {
        if (message.text().startsWith('vespera-trace ')) trace.push(JSON.parse(message.text().slice(14)));
        else if (message.type() === 'error') errors.push(message.text());
      });
      await page.goto(`${origin}/index.html?seed=7&trace=1`);
      await page.waitForFunction(() => window.vesperaFirstFrameMs !== undefined && window.vesperaSoundsMs !== undefined,
                                 { timeout: 60000 });
      await tap(page, kSky);
      const deadline = Date.now() + 20000;
      while (!trace.some((line) => line.fireworks.length > 0) && Date.now() < deadline) await pause(50);
      assert.ok(trace.some((line) => line.fireworks.length > 0), 'a tap launches offline');
      assert.deepEqual(errors, []);
    } finally {
      server.root = site;
      rmSync(empty, { recursive: true, force: true });
      await context.close();
    }
  });

  test('a new build replaces the offline copy: the visit after it comes opens the new one', async () => {
    // Two builds on one origin: a copy of this one, and the same with another page.
    const first = mkdtempSync(join(tmpdir(), 'vespera-build-'));
    const second = mkdtempSync(join(tmpdir(), 'vespera-build-'));
    const [siteA, siteB] = [join(first, 'site'), join(second, 'site')];
    const ofTheSite = (from) => !/CMakeFiles|stb-include|\/Platform$|\.cmake$|Makefile|CMakeCache/.test(from);
    for (const to of [siteA, siteB]) cpSync(site, to, { recursive: true, preserveTimestamps: true, filter: ofTheSite });
    const index = join(siteB, 'index.html');
    writeFileSync(index, readFileSync(index, 'utf8').replace('<title>', '<meta name="vespera-build" content="second">\n<title>'));
    for (const copy of ['.br', '.gz']) rmSync(index + copy, { force: true });
    execFileSync('cmake', [`-DSOURCE=${join(here, '..', '..', 'Platform', 'web')}`, `-DSITE=${siteB}`, '-P',
                           join(here, '..', '..', 'Platform', 'web', 'ServiceWorker.cmake')]);
    for (const copy of ['.br', '.gz']) rmSync(join(siteB, 'service-worker.js') + copy, { force: true });
    const versionOf = (folder) => /const kVersion = '([0-9a-f]+)'/.exec(readFileSync(join(folder, 'service-worker.js'), 'utf8'))[1];
    assert.notEqual(versionOf(siteA), versionOf(siteB));

    const host = await serve(siteA);
    const context = await browser.createBrowserContext();
    try {
      const visitor = await context.newPage();
      const open = async () => {
        await visitor.goto(`${host.origin}/index.html?seed=7`);
        await visitor.waitForFunction(() => window.vesperaFirstFrameMs !== undefined, { timeout: 60000 });
        return visitor.evaluate(() => document.querySelector('meta[name="vespera-build"]')?.content ?? 'first');
      };
      assert.equal(await open(), 'first');
      await offlineReady(visitor);
      host.server.root = siteB;
      // The next visit still opens the offline copy, while the new build's worker
      // fetches its files; once this page has what it needs, the new worker takes over.
      assert.equal(await open(), 'first');
      await visitor.waitForFunction(async (version) => {
        const names = await caches.keys();
        return names.length === 1 && names[0] === 'vespera-' + version;
      }, { timeout: 60000, polling: 200 }, versionOf(siteB));
      assert.equal(await open(), 'second');
      // And offline it is the new build that opens.
      host.server.root = first;
      await visitor.setOfflineMode(true);
      assert.equal(await open(), 'second');
    } finally {
      await context.close();
      await new Promise((resolve) => host.server.close(resolve));
      for (const folder of [first, second]) rmSync(folder, { recursive: true, force: true });
    }
  });
});

// ---- What the page draws: the desktop's pictures, and the frames of a build before ----

// The RGBA rows of an 8-bit RGBA PNG (all the generator writes), top row first as stored.
function decodePng(bytes) {
  let at = 8, width = 0, height = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.deepEqual([body[8], body[9], body[12]], [8, 6, 0], 'an 8-bit RGBA picture, not interlaced');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data)), stride = width * 4;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= 4 ? out[y * stride + i - 4] : 0, b = y > 0 ? out[(y - 1) * stride + i] : 0;
      const c = i >= 4 && y > 0 ? out[(y - 1) * stride + i - 4] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      out[y * stride + i] = (line[i] + predicted) & 255;
    }
  }
  return { width, height, rgba: out };
}

describe('the pictures', () => {
  test('every picture in the page\'s files decodes to the desktop\'s pixels', { skip: !existsSync(desktopResources) && 'no desktop build' }, async () => {
    const page = await browser.newPage();
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => window.vesperaFirstFrameMs !== undefined, { timeout: 60000 });
    const names = readdirSync(desktopResources).filter((file) => file.endsWith('.png'));
    assert.ok(names.length >= 18, names.join(' '));
    for (const name of names) {
      const packed = await programFile(page, '/Resources/' + name);
      const ours = decodePng(packed), desktop = decodePng(readFileSync(join(desktopResources, name)));
      assert.deepEqual([ours.width, ours.height], [desktop.width, desktop.height], name);
      assert.ok(ours.rgba.equals(desktop.rgba), `${name}: pixels differ`);
    }
    await page.close();
  });

  // Frame `frame` of a fixed-step show, held on the screen: the page's animation
  // frames stop being handed on once the program has drawn it.
  async function heldFrame(target, query, frame) {
    const page = await target.newPage();
    await page.setViewport(kViewport);
    await page.evaluateOnNewDocument((last) => {
      const next = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) => next((time) => {
        if (window.Module && Module.frames >= last) window.vesperaHeld = Module.frames;
        else callback(time);
      });
    }, frame);
    await page.goto(`${target.origin}/index.html?${query}`);
    // Polled on a timer: the held animation frames would hold the polls too.
    await page.waitForFunction(() => window.vesperaHeld !== undefined, { timeout: 60000, polling: 100 });
    const held = await page.evaluate(() => window.vesperaHeld);
    const png = await page.screenshot({ clip: { x: 0, y: 0, width: kViewport.width, height: kViewport.height } });
    await page.close();
    return { held, png };
  }

  // Screensaver shows launch on their own, so each frame holds rockets and bursts.
  const kFrames = [
    { query: 'seed=7&fixed=1', frame: 30 },
    { query: 'seed=7&fixed=1&screensaver=1', frame: 150 },
    { query: 'seed=11&fixed=1&screensaver=1', frame: 240 },
    { query: 'seed=12345&fixed=1&screensaver=1&shells=grand', frame: 200 },
    { query: 'seed=3&fixed=1&screensaver=1', frame: 330 },
  ];
  const base = process.env.VESPERA_WEB_BASE;
  // SwiftShader itself does not draw a frame the same every run: about one run in three
  // a few pixels of the same build's frame differ by a few levels. So each build's
  // frame is taken up to three times, and any two equal byte for byte pass.
  test('the frames of a fixed-step show equal those of the build in VESPERA_WEB_BASE', { skip: !base && 'VESPERA_WEB_BASE is not set' }, async () => {
    const before = await serve(base);
    try {
      for (const { query, frame } of kFrames) {
        const ours = [], theirs = [];
        let same = false;
        for (let attempt = 0; attempt < 3 && !same; ++attempt) {
          for (const [shots, from] of [[ours, origin], [theirs, before.origin]]) {
            const { held, png } = await heldFrame({ newPage: () => browser.newPage(), origin: from }, query, frame);
            assert.equal(held, frame, query);
            shots.push(png);
          }
          same = ours.some((png) => theirs.some((other) => png.equals(other)));
        }
        console.log(`${query} frame ${frame}: ${same ? 'the same' : 'differs'} (${ours.length} shots of each)`);
        assert.ok(same, `${query}, frame ${frame}: the pictures differ`);
      }
    } finally {
      await new Promise((resolve) => before.server.close(resolve));
    }
  });
});

// ---- Lighthouse, on the mobile settings it has by default ----

describe('Lighthouse', () => {
  // Goals: performance 90, accessibility 95, best practices 95, SEO 90. The
  // performance score is made of times simulated from this machine's run, so it is
  // reported; the other three are checks of the page itself and must be met.
  const kGoals = { performance: 0.9, accessibility: 0.95, 'best-practices': 0.95, seo: 0.9 };
  test('scores of the page against the goals', async () => {
    const { default: lighthouse } = await import('lighthouse');
    const lighthouseProfile = mkdtempSync(join(tmpdir(), 'vespera-lighthouse-'));
    const audited = await launch(lighthouseProfile, ['--remote-debugging-port=0']);
    try {
      const port = Number(new URL(audited.wsEndpoint()).port);
      const { lhr } = await lighthouse(`${origin}/index.html`, { port, output: 'json', logLevel: 'error' });
      const scores = Object.fromEntries(Object.entries(lhr.categories).map(([id, category]) => [id, category.score]));
      for (const id of ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time', 'speed-index',
                        'cumulative-layout-shift'])
        console.log(`lighthouse ${id}: ${lhr.audits[id].displayValue} (score ${lhr.audits[id].score})`);
      for (const [id, goal] of Object.entries(kGoals))
        console.log(`lighthouse ${id}: ${Math.round(scores[id] * 100)} (goal ${goal * 100})`);
      const failing = Object.values(lhr.audits).filter((audit) => audit.score !== null && audit.score < 1 &&
                                                        audit.scoreDisplayMode === 'binary');
      for (const audit of failing) console.log(`lighthouse: not passed: ${audit.id}: ${audit.title}`);
      for (const id of ['accessibility', 'best-practices', 'seo'])
        assert.ok(scores[id] >= kGoals[id], `${id}: ${scores[id]}`);
      assert.equal(lhr.runtimeError, undefined);
      assert.notEqual(scores.performance, null, 'a performance score needs a largest contentful paint');
    } finally {
      await audited.close();
      rmSync(lighthouseProfile, { recursive: true, force: true });
    }
  });
});
