// What the page's tests share: the build served on a local port, headless Chromium
// (software WebGL) driven by puppeteer-core over the DevTools protocol, and the ways a
// test opens the show, touches it and reads it back (its pixels and its trace lines
// on the console).
//   VESPERA_WEB_BUILD (default ../../build-web) is served on a free local port by the
//   server scripts/web.sh uses (compressed copies, revalidation).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { createSiteServer } from '../../scripts/serve-web.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
export const site = process.env.VESPERA_WEB_BUILD || join(here, '..', '..', 'build-web');
const chromium = process.env.VESPERA_CHROMIUM || '/usr/bin/chromium';
const kChromiumArgs = ['--no-sandbox', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
                       '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'];

// 320 x 480 CSS pixels at one device pixel per CSS pixel: one canvas pixel a point.
export const kViewport = { width: 320, height: 480, deviceScaleFactor: 1, hasTouch: true, isMobile: true };
// A phone: 390 x 844 points at three pixels a point.
export const kPhone = { width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
export const kSky = { x: 160, y: 150 };
export const kSoundButton = { x: 16, y: 461 };

// The browser the tests share (it lets pages play sound by themselves) and the
// address the build is served at, from startSite to stopSite.
export let browser, origin;
let server, profile;

// Serves `folder` on a free local port; resolves with the server and its origin.
export async function serve(folder) {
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

// Headless Chromium on software WebGL; `args` adds to its switches. Puppeteer is kept
// from attaching to the page's service worker at all.
export async function launchBrowser(args = [], userDataDir = undefined) {
  const launched = await puppeteer.launch({ executablePath: chromium, headless: true, userDataDir,
                                            args: [...kChromiumArgs, ...args],
                                            targetFilter: (target) => target.type() !== 'service_worker' });
  const newPage = launched.newPage.bind(launched), createContext = launched.createBrowserContext.bind(launched);
  launched.newPage = (...options) => again(() => newPage(...options)).then(steadyPage);
  launched.createBrowserContext = (...options) => again(() => createContext(...options)).then(steadyContext);
  return launched;
}

// Serves the build on a free local port and starts the shared browser: each test
// file's `before`.
export async function startSite() {
  ({ server, origin } = await serve(site));
  profile = mkdtempSync(join(tmpdir(), 'vespera-chromium-'));
  browser = await launchBrowser(['--autoplay-policy=no-user-gesture-required'], profile);
}

// Points the shared server at another folder (an empty one: the site gone).
export function serveSiteFrom(folder) {
  server.root = folder;
}

export async function stopSite() {
  await browser?.close();
  await new Promise((resolve) => server?.close(resolve));
  if (profile) rmSync(profile, { recursive: true, force: true });
}

// Evaluates `expression` in the page as no gesture of the visitor's: puppeteer's own
// evaluate counts as one, which would let sound start by itself.
export async function evaluateUngestured(page, expression) {
  const cdp = await page.createCDPSession();
  const { result } = await cdp.send('Runtime.evaluate', { expression, returnByValue: true, userGesture: false });
  await cdp.detach();
  return result.value;
}

// Opens the page with URL options; collects console errors and trace lines.
// `prepare` runs on the new page before it loads.
export async function openShow(query = 'trace=1&seed=7', prepare = async () => {}, inBrowser = browser) {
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
export async function traceUntil(show, from, test, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = show.trace.slice(from).find(test);
    if (found) return found;
    if (Date.now() > deadline) throw new Error('no such trace line within ' + timeoutMs + ' ms');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The page as the visitor sees it, in device pixels: { width, height, data } with
// RGBA bytes, top row first. The page decodes its own screenshot (node has no PNG
// decoder).
export async function screenPixels(page, clip) {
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
export function brightest(picture, x, y) {
  const i = (y * picture.width + x) * 4;
  return Math.max(picture.data[i], picture.data[i + 1], picture.data[i + 2]);
}

// The canvas as the visitor sees it, summed over a rectangle of points: the mean
// brightness (0..255), the share of bright pixels (any channel over 160) and the
// number of vividly coloured ones (sparks; the night, its stars and the skyline
// are greys and dim blues).
export async function regionStats(page, x, y, w, h) {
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

export async function tap(page, point) {
  await page.touchscreen.tap(point.x, point.y);
}

// The figures of the frame-time controller at one CPU speed (`throttle` times slower
// through the DevTools protocol), one test a screen: the busy show (fifteen launches
// over the box) for 10 s, its frames per second and the pixels a CSS pixel over it.
// Each speed has its own test file, so that each stays within the runner's time.
export function busyShowFigures(throttle) {
  const kScreens = [
    { width: 320, height: 480, deviceScaleFactor: 1 },
    { width: 390, height: 844, deviceScaleFactor: 3 },
    { width: 1280, height: 720, deviceScaleFactor: 1 },
    { width: 1920, height: 1080, deviceScaleFactor: 1 },
  ];
  for (const screen of kScreens) {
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
}
