// The page around the show: the URL options become the program's options, the trace
// goes to the console, and the first touch unlocks sound and, on phones that ask
// for it, the motion sensor. A hidden page's sound is suspended; the screensaver
// keeps the screen on.
'use strict';

(function () {
  const started = performance.now();

  // The catalogue's kinds of shell, as --shells takes them (Classes/ShellCatalogue.cpp):
  // a set the program would refuse must not reach it, or the show would not start.
  const kShellKinds = ['peony', 'chrysanthemum', 'dahlia', 'willow', 'palm', 'crossette', 'strobe', 'glitter',
                       'crackle', 'ring', 'double-ring', 'heart', 'star', 'multi-break'];
  function isShellSet(text) {
    return text === 'classic' || text === 'grand' || text.split(',').every((kind) => kShellKinds.includes(kind));
  }

  // A visitor who asks for less motion gets the calm mode: from the start, and from the
  // moment the setting changes while the page is open.
  const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)');
  reducedMotion.addEventListener('change', (event) => {
    if (Module.calledRun) {
      Module._vespera_set_calm(event.matches ? 1 : 0);
      return;
    }
    const at = Module.arguments.indexOf('--calm');  // not started yet: it starts so
    if (event.matches && at < 0) Module.arguments.push('--calm');
    if (!event.matches && at >= 0) Module.arguments.splice(at, 1);
  });

  // The URL options as program arguments; a bad value is reported and left out.
  function argumentsFromUrl(search) {
    const params = new URLSearchParams(search);
    const args = ['--resources', '/Resources'];
    const seed = params.get('seed');
    if (seed !== null) {
      if (/^\d{1,10}$/.test(seed) && Number(seed) <= 4294967295) args.push('--seed', seed);
      else console.warn('vespera: seed=' + seed + ' is not a whole number from 0 to 4294967295; ignored');
    }
    if (params.get('fixed') === '1') args.push('--fixed-step');
    if (params.get('trace') === '1') args.push('--trace', '/dev/vespera-trace');
    if (params.get('screensaver') === '1') args.push('--screensaver');
    const shells = params.get('shells');
    if (shells !== null) {
      if (isShellSet(shells)) args.push('--shells', shells);
      else console.warn('vespera: shells=' + shells + ' is not classic, grand or a comma list of shell kinds; ignored');
    }
    const volume = params.get('volume');
    if (volume !== null) {
      if (/^(\d+(\.\d*)?|\.\d+)$/.test(volume) && Number(volume) <= 1) args.push('--volume', volume);
      else console.warn('vespera: volume=' + volume + ' is not a number from 0 to 1; ignored');
    }
    if (params.get('show') !== null) args.push('--show', kShowPath);
    if (reducedMotion.matches) args.push('--calm');
    // What is played is kept, for the link that plays it again (vespera-shows.js).
    if (params.get('screensaver') !== '1') args.push('--save-show', '/played.show');
    return args;
  }

  // quality=K: K canvas pixels a CSS pixel, pinned; otherwise the show chooses from
  // its frame times.
  function pixelQuality(search) {
    const quality = new URLSearchParams(search).get('quality');
    if (quality === null) return 0;
    if (/^\d+(\.\d+)?$/.test(quality) && Number(quality) >= 0.5 && Number(quality) <= 8) return Number(quality);
    console.warn('vespera: quality=' + quality + ' is not a number of pixels a CSS pixel from 0.5 to 8; ignored');
    return 0;
  }

  // The screen's safe-area insets in CSS pixels (top, right, bottom, left), measured on
  // an element padded by them.
  let insetProbe = null;
  function safeAreaInsets() {
    if (!insetProbe) {
      insetProbe = document.createElement('div');
      insetProbe.style.cssText = 'position: fixed; left: 0; top: 0; width: 0; height: 0; visibility: hidden; ' +
        'padding: env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)';
      document.body.appendChild(insetProbe);
    }
    const style = getComputedStyle(insetProbe);
    return [style.paddingTop, style.paddingRight, style.paddingBottom, style.paddingLeft].map((side) => parseFloat(side) || 0);
  }

  // show=: a show file, deflate-raw compressed, then base64url. Unpacked into the
  // program's files before it starts; one that cannot be unpacked is left out.
  const kShowPath = '/show.txt';
  async function unpackShow(packed) {
    const base64 = packed.replace(/-/g, '+').replace(/_/g, '/');
    const bytes = Uint8Array.from(atob(base64 + '='.repeat((4 - (base64.length % 4)) % 4)), (c) => c.charCodeAt(0));
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  function showFile() {
    const packed = new URLSearchParams(window.location.search).get('show');
    if (packed === null) return;
    Module.addRunDependency('show');
    unpackShow(packed)
      .then((text) => Module.FS.writeFile(kShowPath, text))
      .catch(() => {
        console.warn('vespera: show= is not a compressed show file (deflate-raw, then base64url); ignored');
        const at = Module.arguments.indexOf(kShowPath);
        if (at > 0) Module.arguments.splice(at - 1, 2);
      })
      .finally(() => Module.removeRunDependency('show'));
  }

  // Sound may start only after a touch: every audio context the show makes is kept,
  // to be resumed then.
  const audioContexts = [];
  const NativeAudioContext = window.AudioContext || window.webkitAudioContext;
  if (NativeAudioContext) {
    const Recorded = function (options) {
      const context = new NativeAudioContext(options);
      audioContexts.push(context);
      return context;
    };
    Recorded.prototype = NativeAudioContext.prototype;
    window.AudioContext = window.webkitAudioContext = Recorded;
  }

  // A browser's first audio context waits, on the page's own thread, for its audio
  // output to start (tens of milliseconds, inside the show's start-up). Asking for the
  // devices starts that output in the background while the show downloads; the
  // context is then made at once. No permission is asked (only secure pages have it).
  navigator.mediaDevices?.enumerateDevices?.().catch(() => {});

  function resumeSound() {
    for (const context of audioContexts) if (context.state !== 'running') context.resume().catch(() => {});
  }

  // Browsers count only some events as the user's gesture, and phones differ in which
  // (a touch's end, not its start): every one that may be is tried.
  let unlocked = false;
  function unlock() {
    if (document.hidden) return;
    resumeSound();
    if (unlocked) return;
    unlocked = true;
    // iOS asks before it reports device motion, and only from a touch.
    if (window.DeviceMotionEvent && typeof DeviceMotionEvent.requestPermission === 'function')
      DeviceMotionEvent.requestPermission().catch(() => {});
  }
  for (const type of ['touchend', 'pointerup', 'mouseup', 'click', 'keydown'])
    window.addEventListener(type, unlock, { capture: true, passive: true });

  // A hidden page is silent (its show clock stands still too); shown again, the sound
  // goes on where the visitor had let it start.
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      for (const context of audioContexts) if (context.state === 'running') context.suspend().catch(() => {});
    } else if (unlocked) {
      resumeSound();
    }
    keepScreenOn();
  });

  // The screensaver keeps the screen on while it shows; a browser lets the lock go
  // when the page is hidden, so it is asked for again when it shows.
  const screensaver = new URLSearchParams(window.location.search).get('screensaver') === '1';
  let wakeLock = null;
  function keepScreenOn() {
    if (!screensaver || document.hidden || !navigator.wakeLock || (wakeLock && !wakeLock.released)) return;
    navigator.wakeLock.request('screen').then((lock) => {
      wakeLock = Module.wakeLock = lock;
    }).catch(() => {});  // refused (no permission, a battery saver): the show goes on
  }

  // Each trace line as one console line.
  function traceDevice() {
    let line = '';
    Module.FS.createDevice('/dev', 'vespera-trace', null, (code) => {
      if (code === 10) {
        console.log('vespera-trace ' + line);
        line = '';
      } else {
        line += String.fromCharCode(code);
      }
    });
  }

  // The runtime's own notices are warnings, not the show's errors (its GL emulation
  // announces itself that way).
  function isRuntimeNotice(text) {
    return text.startsWith('WARNING: ');
  }

  const message = document.getElementById('message');
  window.Module = {
    canvas: document.getElementById('canvas'),
    arguments: argumentsFromUrl(window.location.search),
    pixelQuality: pixelQuality(window.location.search),
    safeAreaInsets,
    audioContexts,  // the show's sound, whose state the page's tests read
    wakeLock: null,
    preRun: [traceDevice, showFile],
    postRun: [() => {
      message.remove();
      window.vesperaFirstFrameMs = performance.now() - started;
      keepScreenOn();
    }],
    print: (text) => console.log(text),
    printErr: (text) => (isRuntimeNotice(text) ? console.warn(text) : console.error(text)),
    frames: 0,
    setStatus: (text) => { if (text && message.isConnected) message.textContent = text; },
  };
  window.addEventListener('error', () => {
    if (message.isConnected) message.textContent = 'The show could not start in this browser.';
  });
})();
