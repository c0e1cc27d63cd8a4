// page.js -- the player around the show: loading, controls (play/stop, pause, mute, volume,
// fullscreen, record), the canvas in whole device pixels, Web Audio with an adaptive queue, the
// pictures timed to the sound heard, keys while the show has focus, and recordings offered for
// download. Each run of the show gets a fresh module instance (see web_main.cpp, web_pace.cpp).
'use strict';

(() => {
  // How far machine time may run ahead of the sound being played (seconds): the sound it makes
  // reaches Web Audio that long before it is due. It starts at LEAD_START, grows after each
  // shortfall (the machine fell behind what plays: a busy machine) and shrinks by LEAD_STEP after
  // each CALM seconds without one. A scene's setup can hold the machine for half a second of the
  // page's time without a wait, more than a second on a busy machine: hence the start.
  const LEAD_START = 1.5, LEAD_MIN = 0.5, LEAD_MAX = 3, LEAD_STEP = 0.05, CALM = 60;
  // After a shortfall the sound goes on this soon (seconds), while the queue fills up again.
  const RESTART = 0.05;
  const MAX_ARGS = 256, MAX_QUEUE = 256, VSYNC_HALF = 0.008;

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const screen = canvas.getContext('2d', { alpha: false });
  const stage = $('stage'), startButton = $('start'), startText = $('start-text');
  const loadingBar = $('loading'), soundButton = $('sound'), pausedBadge = $('paused');
  const playButton = $('play'), pauseButton = $('pause'), muteButton = $('mute');
  const volumeSlider = $('volume'), fullscreenButton = $('fullscreen');
  const recordButton = $('record'), lengthSelect = $('length'), download = $('download');
  const progressBox = $('progress'), recordedBar = $('recorded'), recordedText = $('recorded-text');
  const statusLine = $('status'), messageBox = $('message');

  // Touch-only devices have no Esc key to mention.
  const hasKeyboard = !matchMedia('(hover: none) and (pointer: coarse)').matches;

  function setStatus(text) {
    statusLine.textContent = text;
    statusLine.title = text;
  }
  function showMessage(text, kind) {
    messageBox.textContent = text;
    messageBox.className = kind || '';
    messageBox.hidden = !text;
  }

  // ---- Options from the query string (?args=/SCENE%205) ---------------------------------------
  const HELP = [
    'Options go in the address, e.g. ?args=/SCENE%205 or ?args=/REC%20/FAST%20/TIME%2010',
    '  /SCENE n     start at scene n (1 to 11) and go on in order',
    '  /REC [file]  record the show to an AVI file, offered for download, instead of playing it',
    '  /FAST        record as fast as possible rather than in real time',
    '  /TIME t      length of a recording, in seconds or minutes:seconds',
    '  /FADE t      closing fade of a time-limited recording (default 3 s)',
    '  /NOIDLE      wait for the next tick by spinning instead of halting',
    '  --version    the version and build stamp',
    '/TIME and /FADE shape a recording only: live play goes on until it is stopped.',
    hasKeyboard ? 'Keys while the show has focus: Space pause, M mute, F fullscreen, ' +
                  'Up/Down volume, Esc leaves fullscreen, then stops the show.' : '',
  ].filter(Boolean).join('\n');

  // A recording's name as a plain file name: no folder, no quotes, ends in .avi.
  function safeFileName(name) {
    let base = name.split(/[\\/]/).pop().replace(/[^A-Za-z0-9._-]/g, '_').replace(/^[._]+/, '');
    base = base.slice(0, 64);
    if (!base || /^_*(\.avi)?$/i.test(base)) return 'DEMO.AVI';
    return /\.avi$/i.test(base) ? base : base + '.avi';
  }

  // Checks the show's command line as the page will run it: { args, errors, notes, help,
  // version, recording, file, time, scene }.
  function parseArgs(text) {
    const o = { words: [], errors: [], notes: [], help: false, version: false, recording: false,
                file: 'DEMO.AVI', time: 0, scene: 1 };
    const words = text.split(/\s+/).filter(Boolean);
    const timeValue = (opt, v) => {
      const m = /^(\d{1,6})(?::(\d{1,2}))?$/.exec(v || '');
      const s = m ? (m[2] === undefined ? +m[1] : +m[1] * 60 + +m[2]) : 0;
      if (!m || s <= 0) {
        o.errors.push(`${opt} needs a time above 0, in seconds or minutes:seconds` +
                      (v === undefined ? '.' : ` (not "${v}").`));
        return null;
      }
      return s;
    };
    let timeGiven = false;
    for (let i = 0; i < words.length; i++) {
      const w = words[i], u = w.toUpperCase();
      if (u === '/REC') {
        o.recording = true;
        o.words.push('/REC');
        const next = words[i + 1];
        if (next !== undefined && (next[0] !== '/' || next.indexOf('/', 1) >= 0)) {
          i++;
          o.file = safeFileName(next);
          if (o.file !== next) o.notes.push(`the recording is named ${o.file}`);
        }
        o.words.push(o.file);
      } else if (u === '/FAST' || u === '/NOIDLE') {
        o.words.push(u);
      } else if (u === '/TIME' || u === '/FADE') {
        const v = words[i + 1];
        const s = timeValue(u, v);
        if (v !== undefined && v[0] !== '/') i++; // the value, good or bad
        if (s !== null) {
          o.words.push(u, v);
          timeGiven = true;
          if (u === '/TIME') o.time = s;
        }
      } else if (u === '/SCENE') {
        const v = words[i + 1];
        const n = /^\d{1,2}$/.test(v || '') ? +v : 0;
        if (v !== undefined && v[0] !== '/') i++; // the value, good or bad
        if (n < 1 || n > 11) {
          o.errors.push('/SCENE needs a scene number from 1 to 11' +
                        (v === undefined ? '.' : ` (not "${v}").`));
        } else {
          o.words.push(u, String(n));
          o.scene = n;
        }
      } else if (u === '/?' || u === '-H' || u === '--HELP') {
        o.help = true;
      } else if (u === '--VERSION') {
        o.version = true;
        o.words.push('--version');
      } else {
        o.errors.push(`Unknown option "${w}" (?args=/? lists the options).`);
      }
    }
    if (timeGiven && !o.recording)
      o.errors.push('/TIME and /FADE set the length of a recording: add /REC. ' +
                    'Live play goes on until it is stopped.');
    o.args = o.words.join(' ');
    return o;
  }

  const params = new URLSearchParams(location.search);
  const pageOptions = parseArgs((params.get('args') || '').replace(/[^\x20-\x7e]/g, ' ')
    .slice(0, MAX_ARGS));

  // ---- Sound and the clock ----------------------------------------------------------------
  let audio = null, gain = null; // AudioContext and the volume, made on the first click
  let paused = false;
  let audioHeld = false; // the audio context is suspended by the pause (or resuming from it)
  let muted = false;

  // The clock everything is paced by, in seconds: the audio clock while sound plays, else the
  // page's; frozen while paused. It stays continuous when it changes source.
  let clockSource = null, clockOffset = 0, clockLast = 0;
  function clockNow() {
    let source, raw;
    if (audio && (audio.state === 'running' || audioHeld)) {
      source = 'audio';
      raw = audio.currentTime;
    } else if (paused) {
      source = 'pause';
      raw = 0;
    } else {
      source = 'page';
      raw = performance.now() / 1000;
    }
    if (source !== clockSource) {
      clockOffset = (clockSource === null ? 0 : clockLast) - raw;
      clockSource = source;
    }
    clockLast = Math.max(clockLast, raw + clockOffset);
    return clockLast;
  }
  // How long after the audio clock a sound is heard (seconds).
  function outputDelay() {
    if (clockSource !== 'audio') return 0;
    return (audio.outputLatency || 0) + (audio.baseLatency || 0);
  }

  function applyVolume() {
    if (!gain) return;
    const v = muted ? 0 : (volumeSlider.value / 100) ** 2;
    gain.gain.setTargetAtTime(v, audio.currentTime, 0.015);
  }

  function startAudio() {
    if (!audio) {
      try {
        audio = new AudioContext({ latencyHint: 'playback' });
        gain = audio.createGain();
        gain.connect(audio.destination);
        applyVolume();
        audio.addEventListener('statechange', updateControls);
      } catch (e) {
        audio = null;
      }
    }
    if (audio && audio.state !== 'running' && !paused) audio.resume().catch(() => {});
  }

  // For whoever drives the page (the tests): the pacing clock and the audio output's state.
  window.mode13Clock = clockNow;
  window.mode13AudioState = () => (audio ? audio.state : 'none');
  window.mode13Volume = () => (gain ? gain.gain.value : -1);

  // ---- Scan codes (set 1) of the keys passed to the show --------------------------------------
  const SCAN = { Escape: 0x01, Minus: 0x0c, Equal: 0x0d, Backspace: 0x0e, Enter: 0x1c,
                 ControlLeft: 0x1d, ShiftLeft: 0x2a, ShiftRight: 0x36, AltLeft: 0x38 };
  for (let i = 1; i <= 10; i++) SCAN['Digit' + (i % 10)] = 1 + i;
  [['QWERTYUIOP', 0x10], ['ASDFGHJKL', 0x1e], ['ZXCVBNM', 0x2c]].forEach(([row, first]) => {
    for (let i = 0; i < row.length; i++) SCAN['Key' + row[i]] = first + i;
  });

  // ---- Picture ------------------------------------------------------------------------------
  const image = new ImageData(320, 200);
  const imageWords = new Uint32Array(image.data.buffer);
  const lut = new Uint32Array(256);
  function draw(picture) {
    if (!picture.graphics) {
      imageWords.fill(0xff000000);
    } else {
      const dac = picture.dac, pixels = picture.pixels;
      for (let i = 0; i < 256; i++) {
        const r = (dac[3 * i] & 63) * 255 / 63 | 0;
        const g = (dac[3 * i + 1] & 63) * 255 / 63 | 0;
        const b = (dac[3 * i + 2] & 63) * 255 / 63 | 0;
        lut[i] = (0xff000000 | b << 16 | g << 8 | r) >>> 0;
      }
      for (let i = 0; i < 64000; i++) imageWords[i] = lut[pixels[i]];
    }
    screen.putImageData(image, 0, 0);
  }

  // The canvas in whole device pixels: 320 x 200 shown as 4:3 (320 x 240 units) at the largest
  // whole scale of 2 or more that fits; where none fits, the largest 4:3 size that does.
  function fitCanvas() {
    const dpr = window.devicePixelRatio || 1;
    const W = Math.floor(stage.clientWidth * dpr), H = Math.floor(stage.clientHeight * dpr);
    const scale = Math.floor(Math.min(W / 320, H / 240));
    let w, h;
    if (scale >= 2) {
      w = 320 * scale;
      h = 240 * scale;
    } else {
      w = Math.floor(Math.min(W, H * 4 / 3));
      h = Math.floor(w * 3 / 4);
    }
    w = Math.max(w, 1);
    h = Math.max(h, 1);
    canvas.style.width = w / dpr + 'px';
    canvas.style.height = h / dpr + 'px';
    canvas.style.left = Math.floor((W - w) / 2) / dpr + 'px';
    canvas.style.top = Math.floor((H - h) / 2) / dpr + 'px';
  }
  window.addEventListener('resize', fitCanvas);
  document.addEventListener('fullscreenchange', () => {
    fitCanvas();
    updateControls();
  });
  new ResizeObserver(fitCanvas).observe(stage);
  // A change of zoom or of screen changes the device pixel ratio.
  (function watchRatio() {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`)
      .addEventListener('change', () => { fitCanvas(); watchRatio(); }, { once: true });
  })();
  fitCanvas();

  // ---- The host a run talks to (see web_main.cpp and web_pace.cpp) ----------------------------
  function makeHost() {
    const host = {
      live: true, // until the run says otherwise
      keys: [],
      anchor: null, // clock time at which machine time 0 plays
      lead: LEAD_START,
      calmSince: clockNow(),
      nextAudio: 0,
      queue: [], // pictures waiting for their sound: { t, pixels, dac, graphics }
      framesMade: 0,
      framesShown: 0,
      audioFrames: 0,
      audioRate: 0,
      machineTime: 0,
      recordedFrames: 0,
      reanchored: 0, // times the machine fell behind the sound and went on from where it was
      shortfalls: [], // the last of them: { at (clock), machine, behind } in seconds
      gaps: 0, // holes or cuts in the sound queued
      leadMax: LEAD_START,
      sync: { n: 0, sum: 0, max: 0 }, // |picture time - sound heard| when drawn, seconds

      runKind(paced) {
        host.live = paced;
      },
      wantsPicture() {
        return !document.hidden;
      },
      recorded(frames) {
        host.recordedFrames = frames;
      },
      // Machine time t plays after the lead from now.
      clockAnchor(t) {
        host.anchor = clockNow() + host.lead - t;
      },
      // The machine time that may be reached now (negative: hold), the machine being at `now`
      // (negative: unknown). Sizes the lead and moves the anchor when the machine fell behind.
      clockOutside(now) {
        const c = clockNow();
        if (host.anchor === null) host.anchor = c + host.lead;
        if (paused && host.live) return -1;
        if (now >= 0 && host.live) {
          if (now < c - host.anchor - 0.005) {
            // The sound queued ran out: go on from here, and keep more queued from now on.
            host.lead = Math.min(LEAD_MAX, host.lead * 1.5 + LEAD_STEP);
            host.leadMax = Math.max(host.leadMax, host.lead);
            host.shortfalls.push({ at: c, machine: now, behind: c - host.anchor - now });
            if (host.shortfalls.length > 32) host.shortfalls.shift();
            host.anchor = c + RESTART - now;
            host.reanchored++;
            host.calmSince = c;
          } else if (c - host.calmSince > CALM && host.lead > LEAD_MIN) {
            host.lead = Math.max(LEAD_MIN, host.lead - LEAD_STEP);
            host.calmSince = c;
          }
        }
        return c + host.lead - host.anchor;
      },
      frame(pixels, dac, graphics, t) {
        host.framesMade++;
        host.machineTime = t;
        const picture = { t, pixels: pixels.slice(), dac: dac.slice(), graphics };
        if (!host.live) {
          draw(picture);
          host.framesShown++;
          return;
        }
        host.queue.push(picture);
        if (host.queue.length > MAX_QUEUE) host.queue.shift();
      },
      audio(frames, rate, t) {
        host.audioRate = rate;
        host.machineTime = Math.max(host.machineTime, t);
        clockNow();
        if (!host.live || clockSource !== 'audio' || host.anchor === null || !frames.length) return;
        const n = frames.length;
        const buffer = audio.createBuffer(1, n, rate);
        const data = buffer.getChannelData(0);
        for (let i = 0; i < n; i++) data[i] = frames[i] / 32768;
        let at = host.anchor + t - clockOffset - n / rate; // on the audio clock
        let gap = false;
        if (Math.abs(at - host.nextAudio) < 0.01) at = host.nextAudio; // no seams
        else gap = host.nextAudio > 0;
        const source = audio.createBufferSource();
        source.buffer = buffer;
        source.connect(gain);
        const now = audio.currentTime;
        if (at < now) {
          // Late: what is left of it plays now, after a silence.
          if (at + buffer.duration > now) source.start(now, now - at);
          gap = gap || host.nextAudio > 0;
        } else {
          source.start(at);
        }
        if (gap) host.gaps++;
        host.nextAudio = at + n / rate;
        host.audioFrames += n;
      },
      nextKey() {
        return host.keys.length ? host.keys.shift() : -1;
      },
    };
    return host;
  }

  // Each refresh: the latest picture whose sound is being heard.
  function drawLoop() {
    const host = current && current.host;
    if (host && host.live && host.anchor !== null && host.queue.length) {
      const heard = clockNow() - outputDelay() - host.anchor; // machine time heard now
      const q = host.queue;
      let picture = null;
      while (q.length && q[0].t <= heard + VSYNC_HALF) picture = q.shift();
      if (picture) {
        draw(picture);
        host.framesShown++;
        const d = Math.abs(heard - picture.t);
        host.sync.n++;
        host.sync.sum += d;
        host.sync.max = Math.max(host.sync.max, d);
      }
    }
    requestAnimationFrame(drawLoop);
  }
  requestAnimationFrame(drawLoop);

  // ---- Loading ------------------------------------------------------------------------------
  const assets = { wasm: null, media: null };
  async function loadAssets() {
    const names = ['mode13.wasm', 'mode13.data'];
    const got = names.map(() => ({ done: 0, total: 0 }));
    const update = () => {
      const total = got.reduce((a, g) => a + g.total, 0);
      const done = got.reduce((a, g) => a + g.done, 0);
      if (got.every((g) => g.total > 0)) loadingBar.value = Math.min(1, done / total);
      else loadingBar.removeAttribute('value');
      const mb = (done / 1048576).toFixed(1);
      startText.textContent = `Loading\u2026 ${mb} MB` +
        (total && got.every((g) => g.total) ? ` of ${(total / 1048576).toFixed(1)} MB` : '');
    };
    const get = async (name, g) => {
      const r = await fetch(name);
      if (!r.ok) throw new Error(`${name}: HTTP ${r.status}`);
      // A compressed transfer's length is not the length read.
      if (!r.headers.get('Content-Encoding')) g.total = +r.headers.get('Content-Length') || 0;
      if (!r.body || !r.body.getReader) return r.arrayBuffer();
      const reader = r.body.getReader(), parts = [];
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        parts.push(value);
        g.done += value.length;
        update();
      }
      const out = new Uint8Array(g.done);
      let at = 0;
      for (const p of parts) { out.set(p, at); at += p.length; }
      return out.buffer;
    };
    update();
    [assets.wasm, assets.media] = await Promise.all(names.map((n, i) => get(n, got[i])));
  }

  // ---- Runs ---------------------------------------------------------------------------------
  let current = null; // the run in progress: { host, done, state }
  let downloadUrl = null;

  // The files a run wrote in its folder, by name, as Blobs (the module's memory is let go).
  function takeFiles(mod) {
    const files = {};
    for (const name of mod.FS.readdir('/run')) {
      if (name === '.' || name === '..') continue;
      const path = '/run/' + name;
      if (!mod.FS.isFile(mod.FS.stat(path).mode)) continue;
      files[name] = new Blob([mod.FS.readFile(path)], { type: 'video/x-msvideo' });
      mod.FS.unlink(path);
    }
    return files;
  }

  function withdrawDownload() {
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = null;
    download.hidden = true;
    download.removeAttribute('href');
  }
  function offer(name, blob) {
    withdrawDownload();
    downloadUrl = URL.createObjectURL(blob);
    download.href = downloadUrl;
    download.download = name;
    download.textContent = `Download ${name} (${(blob.size / 1048576).toFixed(1)} MB)`;
    download.hidden = false;
  }

  // The show's report status, in the page's language.
  const REPORT = [['termine', 'finished'], ['impossible de creer', 'could not create the file'],
                  ['memoire insuffisante', 'out of memory'], ['erreur d', 'write error'],
                  ['limite de 2 Go', 'stopped at the 2 GB limit']];
  function reportText(output) {
    const line = output.find((l) => l.startsWith('Enregistrement')) || '';
    const hit = REPORT.find(([fr]) => line.includes(': ' + fr));
    return hit ? hit[1] : '';
  }

  function seconds(s) {
    s = Math.max(0, Math.round(s));
    return s >= 60 ? `${Math.floor(s / 60)} min ${String(s % 60).padStart(2, '0')} s` : `${s} s`;
  }

  // Runs the show once with the checked options `o`.
  async function run(o) {
    const host = makeHost();
    const state = { host, args: o.args, rc: null, files: null, output: [], error: null };
    window.mode13 = state;
    paused = false;
    if (o.recording) withdrawDownload();
    let mod = null;
    const done = (async () => {
      mod = await createMode13({
        wasmBinary: assets.wasm,
        getPreloadedPackage: () => assets.media.slice(0),
        locateFile: (name) => name,
        print: (line) => { state.output.push(line); console.log(line); },
        printErr: (line) => console.warn(line),
        mode13Host: host,
      });
      mod.FS.mkdir('/run');
      mod.FS.chdir('/run');
      const rc = await mod.ccall('web_run', 'number', ['string'], [o.args], { async: true });
      state.files = takeFiles(mod);
      state.rc = rc;
      return state;
    })();
    current = { host, done, state, options: o };
    startButton.hidden = true;
    showMessage(o.notes.length ? 'Note: ' + o.notes.join('; ') + '.' : '');
    setStatus('Starting\u2026');
    updateControls();
    // A recording's length in frames: its time limit, else the show from its first scene on.
    let total = o.time * 70, rate = 0, lastFrames = 0, lastAt = performance.now();
    const progress = setInterval(() => {
      if (!total && mod && mod._web_show_ticks) total = mod._web_show_ticks(o.scene);
      if (host.live) {
        setStatus(paused ? 'Paused' : 'Playing' +
                  (hasKeyboard ? ' \u2014 Space pauses, Esc stops' : ''));
        // No sound (the browser did not let the audio start without a click): offer it.
        soundButton.hidden = paused || !!(audio && (audio.state === 'running' || audioHeld));
        return;
      }
      const f = host.recordedFrames, now = performance.now();
      if (now > lastAt + 500) {
        const r = (f - lastFrames) / ((now - lastAt) / 1000);
        rate = rate ? 0.7 * rate + 0.3 * r : r;
        lastFrames = f;
        lastAt = now;
      }
      const share = total ? Math.min(1, f / total) : 0;
      progressBox.hidden = false;
      recordedBar.value = share;
      const left = rate > 0 && total ? ` \u2014 ${seconds((total - f) / rate)} left` : '';
      recordedText.textContent = `${Math.floor(share * 100)} %${left}`;
      setStatus(`Recording ${o.file}: ${f} of ${total || '?'} frames`);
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
      mod = null;
      paused = false;
      audioHeld = false;
      progressBox.hidden = true;
      soundButton.hidden = true;
    }
    const avi = state.files && Object.keys(state.files).find((n) => /\.avi$/i.test(n));
    if (avi) offer(avi, state.files[avi]);
    if (state.error) {
      setStatus('The show stopped on an error: ' + state.error);
    } else if (o.version) {
      setStatus(state.output.join(' ').trim());
    } else if (o.recording) {
      const frames = host.recordedFrames;
      const what = reportText(state.output) || `ended with status ${state.rc}`;
      setStatus(`Recording ${o.file} ${what}: ${frames} frames, ${(frames / 70).toFixed(2)} s` +
                (avi ? ' \u2014 download it below the picture.' : '.'));
    } else {
      setStatus('Stopped.');
    }
    startText.textContent = 'Play again';
    startButton.hidden = false;
    updateControls();
    return state;
  }

  // Ends the run in progress as Esc does, and waits for it.
  async function stopCurrent() {
    if (!current) return;
    setPaused(false);
    current.host.keys.push(0x01, 0x81);
    try { await current.done; } catch (e) { /* reported by its run */ }
  }

  function play(o) {
    if (!assets.wasm) return;
    if (o.help) {
      showMessage(HELP, 'help');
      setStatus('Options for this page are listed below.');
      return;
    }
    if (o.errors.length) {
      showMessage(o.errors.join('\n'));
      setStatus('The show did not start: see the message below.');
      return;
    }
    startAudio();
    stage.focus({ preventScroll: true });
    run(o);
  }

  // ---- Controls -----------------------------------------------------------------------------
  function setPaused(p) {
    if (!current || !current.host.live || p === paused) return;
    paused = p;
    if (audio && audio.state === 'running' && p) {
      audioHeld = true;
      audio.suspend().catch(() => {});
    } else if (audio && !p && audioHeld) {
      audio.resume().then(() => { audioHeld = false; }, () => { audioHeld = false; });
    }
    updateControls();
  }

  function updateControls() {
    const ready = !!assets.wasm;
    const live = !!(current && current.host.live);
    playButton.disabled = !ready;
    playButton.textContent = current ? '\u25A0 Stop' : '\u25B6 Play';
    pauseButton.disabled = !live;
    pauseButton.textContent = paused ? '\u25B6 Resume' : '\u275A\u275A Pause';
    pauseButton.setAttribute('aria-pressed', String(paused));
    pausedBadge.hidden = !paused;
    muteButton.textContent = muted ? 'Unmute' : 'Mute';
    muteButton.setAttribute('aria-pressed', String(muted));
    fullscreenButton.textContent = document.fullscreenElement ? 'Exit fullscreen'
                                                              : 'Fullscreen';
    fullscreenButton.hidden = !stage.requestFullscreen;
    recordButton.disabled = !ready;
    startButton.disabled = !ready;
  }

  function toggleMute() {
    muted = !muted;
    applyVolume();
    updateControls();
  }
  function changeVolume(delta) {
    volumeSlider.value = String(Math.max(0, Math.min(100, +volumeSlider.value + delta)));
    if (muted && delta > 0) muted = false;
    applyVolume();
    updateControls();
  }
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  startButton.addEventListener('click', () => {
    if (!current) play(pageOptions);
  });
  playButton.addEventListener('click', () => {
    if (current) stopCurrent();
    else play(pageOptions);
  });
  pauseButton.addEventListener('click', () => setPaused(!paused));
  muteButton.addEventListener('click', toggleMute);
  volumeSlider.addEventListener('input', () => {
    muted = false;
    applyVolume();
    updateControls();
  });
  fullscreenButton.addEventListener('click', toggleFullscreen);
  stage.addEventListener('dblclick', (e) => {
    if (e.target !== startButton && e.target !== soundButton) toggleFullscreen();
  });
  soundButton.addEventListener('click', () => {
    startAudio();
    soundButton.hidden = !!audio;
  });
  recordButton.addEventListener('click', async () => {
    if (!assets.wasm) return;
    await stopCurrent();
    const length = lengthSelect.value;
    play(parseArgs('/REC DEMO.AVI /FAST' + (length ? ' /TIME ' + length : '')));
  });

  // Keys while the show has focus; the browser's own (Tab, F1-F12, with Ctrl, Alt or Meta) are
  // left alone. Esc leaves fullscreen first, then stops the show.
  const forwarded = new Set();
  function onKey(e, down) {
    if (e.ctrlKey || e.metaKey || e.altKey || e.code === 'Tab' || /^F\d+$/.test(e.code)) return;
    if (down) {
      let handled = true;
      switch (e.code) {
        case 'Escape':
          if (document.fullscreenElement) toggleFullscreen();
          else if (current) stopCurrent();
          else handled = false;
          break;
        case 'Space': case 'KeyK': setPaused(!paused); break;
        case 'KeyM': toggleMute(); break;
        case 'KeyF': toggleFullscreen(); break;
        case 'ArrowUp': changeVolume(10); break;
        case 'ArrowDown': changeVolume(-10); break;
        default: handled = false;
      }
      if (handled) {
        e.preventDefault();
        return;
      }
    }
    const code = SCAN[e.code];
    if (!current || code === undefined || e.code === 'Escape') return;
    e.preventDefault();
    if (down && e.repeat) return;
    if (!down && !forwarded.has(code)) return;
    if (down) forwarded.add(code);
    else forwarded.delete(code);
    current.host.keys.push(down ? code : code | 0x80);
  }
  stage.addEventListener('keydown', (e) => onKey(e, true));
  stage.addEventListener('keyup', (e) => onKey(e, false));

  // ---- Start --------------------------------------------------------------------------------
  updateControls();
  if (location.protocol === 'file:') {
    const text = 'This page has to be served over HTTP: serve this folder, e.g. ' +
                 'python3 -m http.server, then open http://localhost:8000/';
    startText.textContent = text;
    loadingBar.hidden = true;
    setStatus(text);
  } else {
    loadAssets().then(() => {
      updateControls();
      if (pageOptions.errors.length) {
        showMessage(pageOptions.errors.join('\n'));
        startText.textContent = 'The options in the address are not valid: see below.';
        setStatus('The show cannot start with these options.');
        startButton.disabled = true;
        playButton.disabled = true;
      } else if (pageOptions.help) {
        showMessage(HELP, 'help');
        startText.textContent = 'Click to start the show with sound';
        setStatus('Ready \u2014 the options are listed below.');
      } else {
        if (pageOptions.notes.length) showMessage('Note: ' + pageOptions.notes.join('; ') + '.');
        startText.textContent = pageOptions.recording ? 'Click to record ' + pageOptions.file
                                                      : 'Click to start the show with sound';
        setStatus('Ready' + (pageOptions.args ? ' \u2014 options: ' + pageOptions.args : ''));
      }
      window.mode13Ready = true;
    }, (e) => {
      startText.textContent = 'The show could not be loaded.';
      setStatus('Could not load the show (' + e.message + ').');
    });
  }
})();
