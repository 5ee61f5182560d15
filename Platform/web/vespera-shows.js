// Shows by link and music by drop. The share button copies a link that plays the show
// played so far (show=: the show file, deflate-raw, then base64url). A track dropped
// on the page, or chosen with the music button, is decoded by the browser, heard by
// aubio's detectors (aubiojs, loaded the first time it is needed) and handed to the
// show, which plans a show to it as the desktop program does and plays both from now.
'use strict';

(function () {
  // As the program has them: the analysis rate (Run/Music.h), the rate tracks play
  // at, and aubio's window and hop at the analysis rate (Run/desktop/AubioDetectors.cpp).
  const kAnalysisRate = 22050;
  const kPlayRate = 44100;
  const kWindow = 512;
  const kHop = 256;
  // A page holds a track three times over while it is handed on: 15 minutes at the
  // playing rate is 160 MB at the peak.
  const kLongestTrack = 15 * 60;

  const params = new URLSearchParams(window.location.search);
  if (params.get('screensaver') === '1') return;  // a screensaver takes no input

  // One line for the user, for a few seconds (and the console's copy).
  const notice = document.createElement('div');
  notice.id = 'notice';
  notice.setAttribute('role', 'status');
  let noticeTimer = 0;
  function tell(text, seconds = 4) {
    notice.textContent = text;
    notice.classList.add('shown');
    clearTimeout(noticeTimer);
    if (seconds > 0) noticeTimer = setTimeout(() => notice.classList.remove('shown'), seconds * 1000);
  }

  // The buttons: on the information screen, and while a mouse moves, a key moves the
  // focus or a file is dragged over the page; out of the way (and of the show's
  // picture) otherwise.
  const bar = document.createElement('div');
  bar.id = 'show-buttons';
  const musicButton = document.createElement('button');
  musicButton.type = 'button';
  musicButton.textContent = 'Music';
  musicButton.title = 'Plan and play a show to a song (or drop one on the page)';
  const shareButton = document.createElement('button');
  shareButton.type = 'button';
  shareButton.textContent = 'Copy link';
  shareButton.title = 'Copy a link that plays this show again';
  const chooser = document.createElement('input');
  chooser.type = 'file';
  chooser.accept = 'audio/*';
  chooser.hidden = true;
  bar.append(musicButton, shareButton, chooser);
  let fadeTimer = 0, infoOpen = false;
  function fadeButtons() {
    if (!infoOpen && !bar.contains(document.activeElement)) bar.classList.remove('shown');
  }
  function showButtons() {
    bar.classList.add('shown');
    clearTimeout(fadeTimer);
    fadeTimer = setTimeout(fadeButtons, 3000);
  }
  setInterval(() => {
    const open = ready() && Module._vespera_info_open() !== 0;
    if (open === infoOpen) return;
    infoOpen = open;
    if (open) bar.classList.add('shown');
    else fadeButtons();
  }, 250);

  function ready() {
    return Boolean(window.Module && Module.calledRun && typeof Module._vespera_play_track === 'function');
  }

  // Mono floats at `rate`: the browser decodes any format it plays and resamples.
  async function decode(bytes, rate) {
    const context = new OfflineAudioContext(1, 1, rate);
    const buffer = await context.decodeAudioData(bytes.slice(0));
    const mono = new Float32Array(buffer.length);
    for (let c = 0; c < buffer.numberOfChannels; ++c) {
      const channel = buffer.getChannelData(c);
      for (let i = 0; i < mono.length; ++i) mono[i] += channel[i] / buffer.numberOfChannels;
    }
    return mono;
  }

  let aubioLoaded = null;
  function loadAubio() {
    if (!aubioLoaded) {
      aubioLoaded = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = 'aubio.js';
        script.onload = () => window.aubio().then(resolve, reject);
        script.onerror = () => reject(new Error('aubio.js did not load'));
        document.head.appendChild(script);
      });
      aubioLoaded.catch(() => { aubioLoaded = null; });
    }
    return aubioLoaded;
  }

  // aubiojs names a few of its methods with a space after them.
  function method(object, name) {
    return object[name] || object[name + ' '];
  }

  // aubio's onsets and its tempo tracker's period at each beat, as the desktop's
  // detectors set up (silence never gates them; onsets 40 ms apart at least). The
  // main thread is let go every few seconds of track so the show keeps drawing.
  async function detect(aubio, samples) {
    const onset = new aubio.Onset('default', kWindow, kHop, kAnalysisRate);
    const tempo = new aubio.Tempo(kWindow, kHop, kAnalysisRate);
    onset.setSilence(-1000);
    method(onset, 'setMinioiS').call(onset, 0.04);
    const onsets = [], periods = [];
    const hop = new Float32Array(kHop);
    for (let at = 0, run = 0; at < samples.length; at += kHop, ++run) {
      hop.fill(0);
      hop.set(samples.subarray(at, Math.min(samples.length, at + kHop)));
      if (onset.do(hop)) onsets.push(onset.getLastS());
      if (tempo.do(hop)) {
        const bpm = tempo.getBpm();
        if (bpm > 0) periods.push(60 / bpm);
      }
      if (run % 2000 === 1999) await new Promise((resolve) => setTimeout(resolve));
    }
    for (const detector of [onset, tempo]) if (typeof detector.delete === 'function') detector.delete();
    return { onsets, periods };
  }

  // Copies `values` into the program's memory; the caller frees it.
  function copyIn(values) {
    const bytes = values.BYTES_PER_ELEMENT;
    const at = Module._malloc(Math.max(1, values.length) * bytes);
    (bytes === 4 ? Module.HEAPF32 : Module.HEAPF64).set(values, at / bytes);
    return at;
  }

  let busy = false;
  async function playTrack(file) {
    if (busy) return;
    if (!ready()) {
      tell('The show is still loading: drop the song again in a moment.');
      return;
    }
    busy = true;
    const name = file.name || 'the song';
    tell('Listening to ' + name + '…', 0);
    try {
      const bytes = await file.arrayBuffer();
      let heard;
      try {
        heard = await decode(bytes, kAnalysisRate);
      } catch (e) {
        throw new Error(name + ': not a song this browser can play');
      }
      if (heard.length > kLongestTrack * kAnalysisRate) throw new Error(name + ': longer than 15 minutes');
      const playing = await decode(bytes, kPlayRate);
      const aubio = await loadAubio();
      const found = await detect(aubio, heard);
      const pointers = [copyIn(heard), copyIn(Float64Array.from(found.onsets)), copyIn(Float64Array.from(found.periods)),
                        copyIn(playing)];
      let status;
      try {
        status = Module.ccall('vespera_play_track', 'number',
                              ['string', 'number', 'number', 'number', 'number', 'number', 'number', 'number', 'number',
                               'number', 'number'],
                              [name, pointers[0], heard.length, kAnalysisRate, pointers[1], found.onsets.length,
                               pointers[2], found.periods.length, pointers[3], playing.length, kPlayRate]);
      } finally {
        for (const at of pointers) Module._free(at);
      }
      if (status !== 0) throw new Error(name + ': no show could be planned to it');
      tell('A show to ' + name);
    } catch (e) {
      console.warn('vespera: ' + e.message);
      tell(e.message);
    } finally {
      busy = false;
    }
  }

  function base64url(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  async function showLink() {
    const text = Module.ccall('vespera_played_show', 'string', [], []);
    if (!/^\s*[0-9]/m.test(text)) return '';
    const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    const packed = base64url(new Uint8Array(await new Response(stream).arrayBuffer()));
    const link = new URL(window.location.href);
    link.search = '';
    link.hash = '';
    for (const key of ['shells', 'seed']) if (params.has(key)) link.searchParams.set(key, params.get(key));
    link.searchParams.set('show', packed);
    return link.href;
  }

  async function copyLink() {
    if (!ready()) return;
    const link = await showLink();
    if (!link) {
      tell('Nothing has burst yet: tap the sky or drop a song, then copy its link.');
      return;
    }
    window.vesperaShowLink = link;  // for whoever cannot use the clipboard
    try {
      await navigator.clipboard.writeText(link);
      tell('Link to this show copied.');
    } catch (e) {
      tell('The browser keeps the clipboard shut; the link is: ' + link, 15);
    }
  }

  musicButton.addEventListener('click', () => chooser.click());
  chooser.addEventListener('change', () => {
    if (chooser.files.length > 0) playTrack(chooser.files[0]);
    chooser.value = '';
  });
  shareButton.addEventListener('click', copyLink);
  window.addEventListener('dragover', (event) => {
    if (!event.dataTransfer || !Array.from(event.dataTransfer.types).includes('Files')) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    showButtons();
  });
  window.addEventListener('drop', (event) => {
    if (!event.dataTransfer || event.dataTransfer.files.length === 0) return;
    event.preventDefault();
    playTrack(event.dataTransfer.files[0]);
  });
  window.addEventListener('pointermove', (event) => { if (event.pointerType === 'mouse') showButtons(); }, { passive: true });
  window.addEventListener('keydown', (event) => { if (event.key === 'Tab') showButtons(); });
  bar.addEventListener('focusout', () => setTimeout(fadeButtons));

  function place() {
    document.body.append(bar, notice);
  }
  if (document.body) place();
  else document.addEventListener('DOMContentLoaded', place);
  window.vesperaPlayTrack = playTrack;  // for the page's tests: a file as if dropped
})();
