// The page as an installable, offline, light app, in headless Chromium: the first
// visit's bytes, the sounds that come after the first frame, installing, opening
// offline, a new build replacing the offline copy, the page's pictures against the
// desktop's, and Lighthouse's audit.
//   VESPERA_BUILD (default ../../build) is the desktop build whose pictures the page's
//   must equal.
//   VESPERA_WEB_BASE, when set, names another browser build (say, of the commit before a
//   change) whose frames this build's must equal, pixel for pixel.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { inflateSync } from 'node:zlib';
import { cpSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { browser, kPhone, kSky, kViewport, launchBrowser, origin, pause, serve, serveSiteFrom, site, startSite,
         stopSite, tap } from './support.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const desktopResources = join(process.env.VESPERA_BUILD || join(here, '..', '..', 'build'), 'Resources');

before(startSite);
after(stopSite);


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
    serveSiteFrom(empty);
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
      serveSiteFrom(site);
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
  let filtered = false;
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    filtered ||= filter !== 0;
    for (let i = 0; i < stride; ++i) {
      const a = i >= 4 ? out[y * stride + i - 4] : 0, b = y > 0 ? out[(y - 1) * stride + i] : 0;
      const c = i >= 4 && y > 0 ? out[(y - 1) * stride + i - 4] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      out[y * stride + i] = (line[i] + predicted) & 255;
    }
  }
  return { width, height, rgba: out, straight: data.length === 1 && storedOnly(data[0]) && !filtered };
}

// Whether a zlib stream holds only stored (uncompressed) blocks.
function storedOnly(stream) {
  let at = 2;
  for (;;) {
    if (at + 5 > stream.length || (stream[at] & 0x06) !== 0) return false;
    const last = stream[at] & 1, length = stream.readUInt16LE(at + 1);
    at += 5 + length;
    if (last) return at + 4 === stream.length;  // and the checksum
  }
}

describe('the pictures', () => {
  // The page copies the rows of a picture of one IDAT chunk of stored blocks and
  // unfiltered rows straight out of its file (Platform/web/Image.cpp); any other goes
  // through a whole decoder, which takes the start-up several times as long.
  test('every picture in the page\'s files decodes to the desktop\'s pixels and is laid out to be copied straight', { skip: !existsSync(desktopResources) && 'no desktop build' }, async () => {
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
      assert.ok(ours.straight, `${name}: not one IDAT chunk of stored blocks and unfiltered rows`);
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
  // Goals: performance 90, accessibility 95, best practices 95, SEO 90. The last
  // three are checks of the page itself and must be met. Performance is made of times
  // simulated from this machine's run (four times its main thread's tasks): a
  // measurement, reported here and judged by bench/lighthouse.sh; the test holds only
  // that there is a score (a largest contentful paint to make it).
  const kGoals = { performance: 0.9, accessibility: 0.95, 'best-practices': 0.95, seo: 0.9 };
  async function audit() {
    const { default: lighthouse } = await import('lighthouse');
    const lighthouseProfile = mkdtempSync(join(tmpdir(), 'vespera-lighthouse-'));
    const audited = await launchBrowser(['--remote-debugging-port=0'], lighthouseProfile);
    try {
      const port = Number(new URL(audited.wsEndpoint()).port);
      const { lhr } = await lighthouse(`${origin}/index.html`, { port, output: 'json', logLevel: 'error' });
      for (const id of ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time', 'speed-index',
                        'cumulative-layout-shift', 'interactive'])
        console.log(`lighthouse ${id}: ${lhr.audits[id].displayValue} (score ${lhr.audits[id].score})`);
      const longTasks = lhr.audits['long-tasks']?.details?.items ?? [];
      console.log(`lighthouse long tasks (simulated start+duration, ms): ${longTasks.map((task) => `${Math.round(task.startTime)}+${Math.round(task.duration)}`).join(' ')}`);
      return lhr;
    } finally {
      await audited.close();
      rmSync(lighthouseProfile, { recursive: true, force: true });
    }
  }
  const scoresOf = (lhr) => Object.fromEntries(Object.entries(lhr.categories).map(([id, category]) => [id, category.score]));

  test('scores of the page against the goals', async () => {
    const lhr = await audit();
    const scores = scoresOf(lhr);
    for (const [id, goal] of Object.entries(kGoals))
      console.log(`lighthouse ${id}: ${Math.round(scores[id] * 100)} (goal ${goal * 100})`);
    const failing = Object.values(lhr.audits).filter((audit) => audit.score !== null && audit.score < 1 &&
                                                      audit.scoreDisplayMode === 'binary');
    for (const audit of failing) console.log(`lighthouse: not passed: ${audit.id}: ${audit.title}`);
    for (const id of ['accessibility', 'best-practices', 'seo'])
      assert.ok(scores[id] >= kGoals[id], `${id}: ${scores[id]}`);
    assert.equal(lhr.runtimeError, undefined);
    assert.notEqual(scores.performance, null, 'a performance score needs a largest contentful paint');
  });
});
