// A phone's habits on the page, in emulated phones: sound under the browser's own
// autoplay rule, a screen turned, motion readings, the safe area, the help without
// keys, a hidden page, the wake lock and a cancelled touch.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browser, evaluateUngestured, kSky, kSoundButton, kViewport, launchBrowser, openShow, origin, pause, regionStats,
         startSite, stopSite, tap, traceUntil } from './support.mjs';

before(startSite);
after(stopSite);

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
