// What the page fetches once the show's first frame is up, so that nothing of it
// stands between a visitor and that frame: the sounds, and the offline copy of the
// whole page (a service worker). Sound cannot be heard before a touch anyway.
'use strict';

(function () {
  const kRate = 44100;  // the show's sounds, as the generator makes them

  // A Core Audio Format file of 16-bit little-endian mono samples (tools/CafWriter.cpp).
  function cafFile(samples) {
    const bytes = new DataView(new ArrayBuffer(68 + samples.length * 2));
    const tag = (at, text) => { for (let i = 0; i < 4; ++i) bytes.setUint8(at + i, text.charCodeAt(i)); };
    tag(0, 'caff');
    bytes.setUint16(4, 1);
    tag(8, 'desc');
    bytes.setUint32(16, 32);  // the chunk's size: 64 bits, big-endian
    bytes.setFloat64(20, kRate);
    tag(28, 'lpcm');
    bytes.setUint32(32, 2);   // little-endian samples
    bytes.setUint32(36, 2);   // bytes a packet
    bytes.setUint32(40, 1);   // frames a packet
    bytes.setUint32(44, 1);   // channels
    bytes.setUint32(48, 16);  // bits a sample
    tag(52, 'data');
    bytes.setUint32(60, 4 + samples.length * 2);
    for (let i = 0; i < samples.length; ++i) {
      const s = Math.round(samples[i] * 32768);
      bytes.setInt16(68 + i * 2, Math.max(-32768, Math.min(32767, s)), true);
    }
    return new Uint8Array(bytes.buffer);
  }

  // One sound's samples at the show's rate, decoded by the browser: Opus where it can,
  // else the plain WAV.
  async function decodeSound(context, name) {
    const decode = async (file) => {
      const response = await fetch(file);
      if (!response.ok) throw new Error(file + ': ' + response.status);
      const data = await response.arrayBuffer();
      return new Promise((resolve, reject) => context.decodeAudioData(data, resolve, reject));
    };
    try {
      return (await decode('sounds/' + name + '.opus')).getChannelData(0);
    } catch {
      return (await decode('sounds/' + name + '.wav')).getChannelData(0);
    }
  }

  // The program made its sound effects from empty files; each is filled as it is
  // decoded, and then, in a task of its own, the effects read them again (all of it
  // at once would hold the show's frames for a while).
  async function loadSounds() {
    const Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
    if (!Offline || typeof Module._vespera_sounds_arrived !== 'function') return;
    const context = new Offline(1, 1, kRate);
    const names = Module.FS.readdir('/Resources').filter((file) => file.endsWith('.caf')).map((file) => file.slice(0, -4));
    try {
      await Promise.all(names.map(async (name) => {
        const samples = await decodeSound(context, name);
        Module.FS.writeFile('/Resources/' + name + '.caf', cafFile(samples));
      }));
      await new Promise((resolve) => setTimeout(resolve, 0));
      Module._vespera_sounds_arrived();
      window.vesperaSoundsMs = performance.now();
    } catch (error) {
      console.warn('vespera: the sounds could not be loaded; the show goes on silent (' + error + ')');
    }
  }

  // The offline copy. A new build's worker waits until this page has all it needs,
  // then takes over: the next visit opens the new build.
  function keepOffline() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('service-worker.js').then((registration) => {
      const watch = (worker) => {
        const installed = () => {
          if (worker.state === 'installed' && navigator.serviceWorker.controller) worker.postMessage('activate');
        };
        if (!worker) return;
        installed();
        worker.addEventListener('statechange', installed);
      };
      watch(registration.waiting);
      watch(registration.installing);
      registration.addEventListener('updatefound', () => watch(registration.installing));
    }).catch((error) => console.warn('vespera: no offline copy (' + error + ')'));
  }

  Module.postRun.push(() => {
    document.querySelector('header').hidden = true;
    loadSounds();
    keepOffline();
  });
})();
