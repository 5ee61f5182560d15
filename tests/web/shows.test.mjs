// Shows by link and music by drop: a song handed to the page as if dropped is heard
// by aubio in the browser and played with a show planned to it, the share button's
// link plays the show again, and what is no song is one line, not an error.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { inflateRawSync } from 'node:zlib';
import { openShow, pause, startSite, stopSite, traceUntil } from './support.mjs';

before(startSite);
after(stopSite);

// A 16-bit mono WAV file of `seconds` with a 20 ms tone burst every half second from
// `first` (120 beats a minute), as base64.
function clickTrack(seconds, first = 0.5, rate = 22050) {
  const count = Math.round(seconds * rate);
  const wav = Buffer.alloc(44 + count * 2);
  wav.write('RIFF', 0);
  wav.writeUInt32LE(36 + count * 2, 4);
  wav.write('WAVEfmt ', 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate * 2, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write('data', 36);
  wav.writeUInt32LE(count * 2, 40);
  for (let t = first; t < seconds - 0.1; t += 0.5) {
    const at = Math.round(t * rate);
    for (let i = 0; i < 0.02 * rate; ++i)
      wav.writeInt16LE(Math.round(20000 * Math.sin((2 * Math.PI * 880 * i) / rate)), 44 + (at + i) * 2);
  }
  return wav.toString('base64');
}

// Hands `base64` to the page as a file of `name`, as a drop would.
function dropFile(page, name, base64, type) {
  return page.evaluate(async (name, base64, type) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    await window.vesperaPlayTrack(new File([bytes], name, { type }));
    return document.getElementById('notice').textContent;
  }, name, base64, type);
}

// Each firework's first bursting frame, with the track's time then.
function burstsOf(trace) {
  const bursts = [];
  let before = [];
  for (const line of trace) {
    for (const f of line.fireworks)
      if (f.stage === 'bursting' && !before.some((b) => b.slot === f.slot && b.stage === 'bursting'))
        bursts.push({ frame: line.frame, music: line.music, effect: f.effect });
    before = line.fireworks;
  }
  return bursts;
}

describe('a song dropped on the page', () => {
  test('is heard in the browser and played with a show whose bursts land on its beats', async () => {
    const show = await openShow('trace=1&seed=7&fixed=1');
    const notice = await dropFile(show.page, 'clicks.wav', clickTrack(16), 'audio/wav');
    assert.equal(notice, 'A show to clicks.wav');
    const from = show.trace.length;
    const last = await traceUntil(show, from, (line) => line.music !== null && line.music >= 15, 120000);
    const played = show.trace.slice(from, show.trace.indexOf(last) + 1).filter((line) => line.music !== null);
    // The track moves with the frames, from where the show began.
    assert.ok(played[0].music < 0.1, `the track starts at ${played[0].music}`);
    for (let i = 1; i < played.length; ++i)
      assert.ok(Math.abs(played[i].music - played[i - 1].music - 1 / 60) < 1e-3, `frame ${played[i].frame}`);
    // Catalogue shells burst within a frame or two of a click.
    const bursts = burstsOf(played).filter((b) => b.music > 3);
    assert.ok(bursts.length >= 4, JSON.stringify(bursts));
    for (const burst of bursts) {
      const off = Math.abs(((burst.music - 0.5 + 0.25) % 0.5) - 0.25);
      assert.ok(off <= 2 / 60 + 0.005, `a ${burst.effect} at ${burst.music} s is ${off} s off the beat`);
    }
    assert.deepEqual(show.errors, []);
    await show.page.close();
  });

  test('what is no song is one line for the user, and the show goes on', async () => {
    const show = await openShow('trace=1&seed=7');
    const notice = await dropFile(show.page, 'notes.txt', Buffer.from('not a song').toString('base64'), 'text/plain');
    assert.equal(notice, 'notes.txt: not a song this browser can play');
    const from = show.trace.length;
    await traceUntil(show, from, (line) => line.frame >= show.trace[from - 1].frame + 30);
    assert.deepEqual(show.errors, []);
    assert.ok(show.warnings.includes('vespera: notes.txt: not a song this browser can play'), show.warnings.join('\n'));
    await show.page.close();
  });
});

describe('the share button', () => {
  test('copies a link that plays the show just played, tap by tap', async () => {
    const show = await openShow('trace=1&seed=7&fixed=1&quality=1');
    const context = show.page.browserContext();
    await context.overridePermissions(new URL(show.page.url()).origin,
                                      ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    await show.page.bringToFront();  // the clipboard is the focused page's
    for (const [k, x] of [80, 240].entries()) {
      await show.page.touchscreen.tap(x, 150);
      const deadline = Date.now() + 30000;
      while (burstsOf(show.trace).length <= k && Date.now() < deadline) await pause(50);
    }
    // The buttons come with a mouse (or on the information screen), not with taps.
    assert.equal(await show.page.$eval('#show-buttons', (bar) => getComputedStyle(bar).visibility), 'hidden');
    await show.page.mouse.move(200, 100);
    await show.page.click('#show-buttons button:nth-of-type(2)');
    await show.page.waitForFunction(() => document.getElementById('notice').textContent !== '');
    assert.equal(await show.page.evaluate(() => document.getElementById('notice').textContent), 'Link to this show copied.');
    const link = await show.page.evaluate(() => navigator.clipboard.readText());
    const url = new URL(link);
    assert.equal(url.searchParams.get('seed'), '7');
    const text = inflateRawSync(Buffer.from(url.searchParams.get('show'), 'base64url')).toString();
    const cues = text.split('\n').filter((line) => /^\d/.test(line));
    assert.equal(cues.length, 2, text);
    // Played from the link: the same two bursts, at their times, and nothing else.
    const again = await openShow(`${url.search.slice(1)}&trace=1&fixed=1`);
    await traceUntil(again, 0, (line) => line.frame >= 600, 120000);
    const times = cues.map((line) => Number(line.split(' ')[0]));
    const bursts = burstsOf(again.trace);
    assert.equal(bursts.length, 2, JSON.stringify(bursts));
    bursts.forEach((burst, i) => assert.ok(Math.abs(burst.frame / 60 - times[i]) <= 2 / 60, `${burst.frame} for ${times[i]}`));
    assert.deepEqual(show.errors, []);
    assert.deepEqual(again.errors, []);
    await show.page.close();
    await again.page.close();
  });
});
