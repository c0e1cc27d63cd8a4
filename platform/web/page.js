// page.js -- the page around the show: start overlay, canvas, Web Audio, keys, fullscreen, and
// recording to a downloadable AVI. Each run of the show gets a fresh module instance.
'use strict';

(() => {
  // Machine time may run this far ahead of what the speakers play (seconds): the sound it makes
  // reaches Web Audio before it is due, and pictures wait in a queue until their sound plays.
  const LEAD = 0.25;
  const MAX_ARGS = 256;

  const canvas = document.getElementById('screen');
  const screen = canvas.getContext('2d', { alpha: false });
  const stage = document.getElementById('stage');
  const startButton = document.getElementById('start');
  const statusLine = document.getElementById('status');
  const recordButton = document.getElementById('record');
  const lengthSelect = document.getElementById('length');
  const download = document.getElementById('download');

  // The show's command line from the query string (?args=/TIME%2010): options only, as text.
  const params = new URLSearchParams(location.search);
  const pageArgs = (params.get('args') || '').replace(/[^\x20-\x7e]/g, ' ').slice(0, MAX_ARGS);

  const assets = { wasm: null, media: null };
  let audio = null; // AudioContext, made on the first click
  let current = null; // the run in progress: { host, done }
  let downloadUrl = null;

  function setStatus(text) {
    statusLine.textContent = text;
  }

  // The clock everything is paced by, in seconds: the audio clock while sound plays, else the
  // page's. It stays continuous when it changes source (sound starting late, or stopping).
  let clockSource = null, clockOffset = 0, clockLast = 0;
  function clockNow() {
    const source = audio && audio.state === 'running' ? 'audio' : 'page';
    const raw = source === 'audio' ? audio.currentTime : performance.now() / 1000;
    if (source !== clockSource) {
      clockOffset = (clockSource === null ? 0 : clockLast) - raw;
      clockSource = source;
    }
    clockLast = Math.max(clockLast, raw + clockOffset);
    return clockLast;
  }

  // For whoever drives the page (the tests): the pacing clock and the audio output's state.
  window.mode13Clock = clockNow;
  window.mode13AudioState = () => (audio ? audio.state : 'none');

  // ---- Scan codes (set 1) of the keys a PC keyboard sends --------------------------------------
  const SCAN = { Escape: 0x01, Minus: 0x0c, Equal: 0x0d, Backspace: 0x0e, Tab: 0x0f, Enter: 0x1c,
                 ControlLeft: 0x1d, ShiftLeft: 0x2a, ShiftRight: 0x36, AltLeft: 0x38, Space: 0x39 };
  for (let i = 1; i <= 10; i++) SCAN['Digit' + (i % 10)] = 1 + i;
  for (let i = 1; i <= 10; i++) SCAN['F' + i] = 0x3a + i;
  [['QWERTYUIOP', 0x10], ['ASDFGHJKL', 0x1e], ['ZXCVBNM', 0x2c]].forEach(([row, first]) => {
    for (let i = 0; i < row.length; i++) SCAN['Key' + row[i]] = first + i;
  });

  // ---- Picture -----------------------------------------------------------------------------
  const lut = new Uint32Array(256);
  function toImage(pixels, dac, graphics) {
    const image = new ImageData(320, 200);
    const out = new Uint32Array(image.data.buffer);
    if (!graphics) {
      out.fill(0xff000000);
      return image;
    }
    for (let i = 0; i < 256; i++) {
      const r = (dac[3 * i] & 63) * 255 / 63 | 0;
      const g = (dac[3 * i + 1] & 63) * 255 / 63 | 0;
      const b = (dac[3 * i + 2] & 63) * 255 / 63 | 0;
      lut[i] = (0xff000000 | b << 16 | g << 8 | r) >>> 0;
    }
    for (let i = 0; i < 64000; i++) out[i] = lut[pixels[i]];
    return image;
  }

  // 4:3 with whole-number scaling: 320 x 200 pixels shown as 320 x 240 units.
  function fitCanvas() {
    const w = stage.clientWidth, h = stage.clientHeight;
    const scale = Math.max(1, Math.floor(Math.min(w / 320, h / 240)));
    canvas.style.width = 320 * scale + 'px';
    canvas.style.height = 240 * scale + 'px';
  }
  window.addEventListener('resize', fitCanvas);
  // In fullscreen, Esc still goes to the show (holding it leaves fullscreen) where the browser
  // lets a page keep that key.
  document.addEventListener('fullscreenchange', () => {
    fitCanvas();
    const kb = navigator.keyboard;
    if (kb && kb.lock) {
      if (document.fullscreenElement) kb.lock(['Escape']).catch(() => {});
      else kb.unlock();
    }
  });
  fitCanvas();

  // ---- The host a run talks to (see web_main.cpp and web_pace.cpp) ----------------------------
  function makeHost() {
    const host = {
      live: true, // until the run says otherwise
      keys: [],
      anchor: null, // clock time at which machine time 0 plays
      nextAudio: 0,
      queue: [], // pictures waiting for their time: { at, image }
      framesMade: 0,
      framesShown: 0,
      audioFrames: 0,
      audioRate: 0,
      machineTime: 0,
      reanchored: 0,

      place(t) {
        if (host.anchor === null) host.anchor = clockNow() + LEAD;
        return host.anchor + t;
      },
      // Whether the run is paced by the clock (live) or runs as fast as it can (a recording).
      runKind(paced) {
        host.live = paced;
      },
      // The machine time that may be reached now: up to LEAD ahead of what plays.
      clockOutside() {
        return clockNow() + LEAD - host.place(0);
      },
      // Makes clockOutside read t now. After the start, the machine asks for it only when it fell
      // behind (a slow or hidden page): it then goes on from where it was rather than racing.
      clockAnchor(t) {
        host.anchor = clockNow() + LEAD - t;
        host.reanchored++;
      },
      frame(pixels, dac, graphics, t) {
        host.framesMade++;
        host.machineTime = t;
        const image = toImage(pixels, dac, graphics);
        if (!host.live) {
          screen.putImageData(image, 0, 0);
          host.framesShown++;
          return;
        }
        host.queue.push({ at: host.place(t), image });
        if (host.queue.length > 64) host.queue.shift();
      },
      audio(frames, rate, t) {
        host.audioRate = rate;
        clockNow();
        if (!host.live || clockSource !== 'audio') return;
        const n = frames.length;
        const buffer = audio.createBuffer(1, n, rate);
        const data = buffer.getChannelData(0);
        for (let i = 0; i < n; i++) data[i] = frames[i] / 32768;
        let at = host.place(t) - clockOffset - n / rate; // on the audio clock
        if (Math.abs(at - host.nextAudio) < 0.01) at = host.nextAudio; // no seams
        const source = audio.createBufferSource();
        source.buffer = buffer;
        source.connect(audio.destination);
        const now = audio.currentTime;
        if (at < now) source.start(now, Math.min(now - at, buffer.duration));
        else source.start(at);
        host.nextAudio = at + n / rate;
        host.audioFrames += n;
      },
      nextKey() {
        return host.keys.length ? host.keys.shift() : -1;
      },
    };
    return host;
  }

  function drawLoop() {
    if (current && current.host.live) {
      const q = current.host.queue, now = clockNow();
      let picture = null;
      while (q.length && q[0].at <= now) picture = q.shift();
      if (picture) {
        screen.putImageData(picture.image, 0, 0);
        current.host.framesShown++;
      }
    }
    requestAnimationFrame(drawLoop);
  }
  requestAnimationFrame(drawLoop);

  // ---- Runs -------------------------------------------------------------------------------
  async function loadAssets() {
    const get = async (name) => {
      const r = await fetch(name);
      if (!r.ok) throw new Error(name + ': ' + r.status);
      return r.arrayBuffer();
    };
    [assets.wasm, assets.media] = await Promise.all([get('mode13.wasm'), get('mode13.data')]);
  }

  // The files a run wrote in its folder, by name.
  function takeFiles(mod) {
    const files = {};
    for (const name of mod.FS.readdir('/run')) {
      if (name === '.' || name === '..') continue;
      const st = mod.FS.stat('/run/' + name);
      if (mod.FS.isFile(st.mode)) files[name] = mod.FS.readFile('/run/' + name);
    }
    return files;
  }

  function offer(files) {
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = null;
    download.hidden = true;
    const avi = Object.keys(files).find((n) => /\.avi$/i.test(n));
    if (!avi) return;
    downloadUrl = URL.createObjectURL(new Blob([files[avi]], { type: 'video/x-msvideo' }));
    download.href = downloadUrl;
    download.download = avi.replace(/[^A-Za-z0-9._-]/g, '_');
    download.textContent = 'Download ' + download.download;
    download.hidden = false;
  }

  // Runs the show once with `args`; live runs are paced by the clock, recordings with /FAST not.
  async function run(args) {
    const host = makeHost();
    const state = { host, args, rc: null, files: null, output: [] };
    window.mode13 = state;
    const done = (async () => {
      const mod = await createMode13({
        wasmBinary: assets.wasm,
        getPreloadedPackage: () => assets.media.slice(0),
        locateFile: (name) => name,
        print: (line) => { state.output.push(line); console.log(line); },
        printErr: (line) => console.warn(line),
        mode13Host: host,
      });
      mod.FS.mkdir('/run');
      mod.FS.chdir('/run');
      const rc = await mod.ccall('web_run', 'number', ['string'], [args], { async: true });
      state.files = takeFiles(mod);
      state.rc = rc;
      return state;
    })();
    current = { host, done };
    setStatus('Starting\u2026');
    const progress = setInterval(() => {
      if (host.live) setStatus('Playing (Esc ends the show)');
      else setStatus('Recording\u2026 ' + host.framesMade + ' pictures');
    }, 250);
    try {
      await done;
    } catch (e) {
      state.rc = -1;
      state.error = String(e);
      console.error(e);
    } finally {
      clearInterval(progress);
      current = null;
    }
    offer(state.files || {});
    const what = state.output.filter((l) => l.trim()).join(' \u2014 ');
    setStatus((what ? what + ' \u2014 ' : '') + 'ended (exit status ' + state.rc + ')');
    startButton.querySelector('.small').textContent = 'Click to play again';
    startButton.hidden = false;
    return state;
  }

  async function stopCurrent() {
    if (!current) return;
    current.host.keys.push(0x01, 0x81);
    try { await current.done; } catch (e) { /* reported by its run */ }
  }

  function startAudio() {
    if (!audio) {
      try { audio = new AudioContext(); } catch (e) { audio = null; }
    }
    if (audio && audio.state !== 'running') audio.resume();
  }

  startButton.addEventListener('click', async () => {
    if (!assets.wasm) return;
    startAudio();
    startButton.hidden = true;
    await stopCurrent();
    run(pageArgs);
  });

  recordButton.addEventListener('click', async () => {
    if (!assets.wasm) return;
    startButton.hidden = true;
    await stopCurrent();
    const length = lengthSelect.value;
    run('/REC DEMO.AVI /FAST' + (length ? ' /TIME ' + length : ''));
  });

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  stage.addEventListener('dblclick', toggleFullscreen);

  function onKey(e, down) {
    if (e.code === 'F11') {
      if (down) toggleFullscreen();
      e.preventDefault();
      return;
    }
    const code = SCAN[e.code];
    if (!current || code === undefined || e.ctrlKey || e.metaKey) return;
    e.preventDefault();
    if (down && e.repeat) return;
    current.host.keys.push(down ? code : code | 0x80);
  }
  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));

  loadAssets().then(() => {
    setStatus('Ready' + (pageArgs ? ' \u2014 options: ' + pageArgs : ''));
    window.mode13Ready = true;
  }, (e) => {
    setStatus('Could not load the show: ' + e.message);
  });
})();
