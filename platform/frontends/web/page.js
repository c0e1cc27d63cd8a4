// page.js -- the player around the show: its runs (each a fresh module instance, see
// web_main.cpp and web_pace.cpp), the pictures timed to the sound heard, the options checked by
// the show's own parser, the controls and keys, seeking, and recordings offered for download.
// Sound and clock: page_sound.js; canvas: page_picture.js; loading: page_loading.js; the
// timeline: page_timeline.js.
'use strict';

(() => {
  // How far machine time may run ahead of the sound being played (seconds): the sound it makes
  // reaches Web Audio that long before it is due. It starts at LEAD_START, grows after each
  // shortfall (the machine fell behind what plays: a busy machine) and shrinks by LEAD_STEP after
  // each CALM seconds without one. A scene's setup can hold the machine for half a second of the
  // page's time without a wait, more than a second on a busy machine: hence the start.
  const LEAD_START = 1.5, LEAD_MIN = 0.5, LEAD_MAX = 3, LEAD_STEP = 0.05, CALM = 60;
  // After a shortfall (or a seek) the sound goes on this soon (seconds).
  const RESTART = 0.05;
  // The longest command line the page takes, in characters.
  const MAX_ARGS = 4096;
  const VSYNC_HALF = 0.008, RATE = 70;
  // Seeking: a checkpoint every SNAP ticks of the show; after a seek the new position plays this
  // soon (seconds); while running to it the page gets the thread back every SLICE_MS.
  const SNAP = 350, SEEK_LEAD = 0.03, SLICE_MS = 40, SEEK_HOLD = 0.2;

  const $ = (id) => document.getElementById(id);
  const sound = mode13Sound, picture = mode13Picture, timeline = mode13Timeline;
  const stage = $('stage'), startButton = $('start'), startText = $('start-text');
  const loadingBar = $('loading'), soundButton = $('sound'), pausedBadge = $('paused');
  const recBadge = $('rec');
  const playButton = $('play'), pauseButton = $('pause'), muteButton = $('mute');
  const volumeSlider = $('volume'), fullscreenButton = $('fullscreen');
  const recordButton = $('record'), lengthSelect = $('length'), download = $('download');
  const progressBox = $('progress'), recordedBar = $('recorded'), recordedText = $('recorded-text');
  const statusLine = $('status'), messageBox = $('message');

  // Touch-only devices have no keys to mention.
  const hasKeyboard = !matchMedia('(hover: none) and (pointer: coarse)').matches;

  // The status line is a live region: it is written only when its words change.
  function setStatus(text) {
    if (statusLine.textContent === text) return;
    statusLine.textContent = text;
    statusLine.title = text;
  }
  function showMessage(text, kind) {
    messageBox.textContent = text;
    messageBox.className = kind || '';
    messageBox.hidden = !text;
  }
  // A piece of what the viewer typed, short enough for a message.
  const shorten = (w) => (w.length > 40 ? w.slice(0, 40) + '\u2026' : w);

  // ---- Options, read by the show's own parser (web_options in web_main.cpp) ------------------
  // A recording's name as a plain file name: no folder, no quotes, ends in .avi.
  function safeFileName(name) {
    let base = name.split(/[\\/]/).pop().replace(/[^A-Za-z0-9._-]/g, '_').replace(/^[._]+/, '');
    base = base.slice(0, 64);
    if (!base || /^_*(\.avi)?$/i.test(base)) return 'DEMO.AVI';
    return /\.avi$/i.test(base) ? base : base + '.avi';
  }

  // The command line `text` as the page will run it: { args, errors, notes, help, version,
  // recording, file, time, scene }.
  function checkOptions(mod, text) {
    const o = { args: '', errors: [], notes: [], help: false, version: false, recording: false,
                file: 'DEMO.AVI', time: 0, scene: 1 };
    if (text.length > MAX_ARGS) {
      o.errors.push(`The options are ${text.length} characters long: the page takes at most ` +
                    `${MAX_ARGS}.`);
      return o;
    }
    const p = JSON.parse(mod.ccall('web_options', 'string', ['string'], [text]));
    if (p.error) o.errors.push(`${p.error}.`);
    if (p.unknown) o.errors.push(`Unknown option "${shorten(p.unknown)}" (?args=/? lists the options).`);
    if (p.time > 0 && !p.recording)
      o.errors.push('/TIME sets the length of a recording: add /REC. ' +
                    'Live play goes on until it is stopped.');
    o.help = !!p.help;
    o.version = !!p.version;
    o.recording = !!p.recording;
    o.time = p.time;
    o.scene = p.scene;
    const words = [];
    if (o.recording) {
      o.file = safeFileName(p.file);
      if (o.file !== p.file) o.notes.push(`the recording is named ${o.file}`);
      words.push('/REC', o.file);
      if (p.fast) words.push('/FAST');
      if (p.time) words.push('/TIME', String(p.time));
      if (p.fade !== 3) words.push('/FADE', String(p.fade));
    }
    if (!p.idle) words.push('/NOIDLE');
    if (p.scene !== 1) words.push('/SCENE', String(p.scene));
    if (o.version) words.push('--version');
    o.args = words.join(' ');
    return o;
  }

  // The page's usage: how options are given here, the show's own list, and the page's keys.
  function usage(mod) {
    return [
      'Options go in the address, e.g. ?args=/SCENE%205 or ?args=/REC%20/FAST%20/TIME%2010',
      '',
      mod.ccall('web_usage', 'string', [], []).trimEnd(),
      '/TIME and /FADE shape a recording only: live play goes on until it is stopped.',
      ...(hasKeyboard ? ['', 'Keys while the show has focus:', ...keyHelp] : []),
    ].join('\n');
  }

  // ---- The host a run talks to (see web_host.cpp and web_pace.cpp) ----------------------------
  function makeHost() {
    const host = {
      live: true, // until the run says otherwise
      keys: [],
      anchor: null, // clock time at which machine time 0 plays
      lead: LEAD_START,
      calmSince: sound.now(),
      nextAudio: 0,
      queue: [], // pictures waiting for their sound: { t, tick, pixels, dac, graphics }
      nodes: [], // sound scheduled and not yet over: { node, end }
      framesMade: 0,
      framesShown: 0,
      audioFrames: 0,
      audioRate: 0,
      machineTime: 0,
      tick: -1, // the show's tick of the picture last drawn (-1: none)
      recordedFrames: 0,
      reanchored: 0, // times the machine fell behind the sound and went on from where it was
      shortfalls: [], // the last of them: { at (clock), machine, behind } in seconds
      gaps: 0, // holes or cuts in the sound queued
      leadMax: LEAD_START,
      dropped: 0, // pictures dropped unseen, their sound already heard
      stale: { n: 0, max: 0 }, // pictures drawn after their sound by more than a refresh
      sync: { n: 0, sum: 0, max: 0 }, // |picture time - sound heard| when drawn, seconds
      lastTick: -1, // the show's tick of the last picture made
      keeper: null, // puts the scout's checkpoints back into this run (page_seek.js)
      seek: null, // the seek in progress: { target, from (ms), t, restored }
      upTick: -1, // while the run plays up to its start: the show tick it is at
      seeks: [], // those done: { target, tick, ms (to the picture drawn), restored }
      sliceEnd: 0, // while running to a seek: when the page takes the thread back (ms)
      recording: false, // a recording is not sought in
      get seekable() { return host.live && !host.recording && host.keeper !== null; },

      runKind(paced) {
        host.live = paced;
      },
      recorded(frames) {
        host.recordedFrames = frames;
      },
      // Machine time t plays after the lead from now.
      clockAnchor(t) {
        host.anchor = sound.now() + host.lead - t;
      },
      // The machine time that may be reached now (negative: hold), the machine being at `now`
      // (negative: unknown). Sizes the lead and moves the anchor when the machine fell behind.
      clockOutside(now) {
        const c = sound.now();
        if (host.anchor === null) host.anchor = c + host.lead;
        if ((host.seek || host.upTick >= 0) && now >= 0) {
          // Running to the seek's target: unpaced, the page taking the thread back now and then.
          const ms = performance.now();
          if (!host.sliceEnd) host.sliceEnd = ms + SLICE_MS;
          if (ms < host.sliceEnd) return now + 1;
          host.sliceEnd = 0;
          return now - 0.001;
        }
        if (sound.paused && host.live) return -1;
        // A seek's first picture is drawn before the machine runs far on: it holds a little past
        // the picture until the page has drawn it, so that no burst of running ahead keeps the
        // page from drawing in time.
        if (now >= 0 && host.seekDone && !host.seekDone.ms && now > host.seekDone.t + SEEK_HOLD) {
          return now - 0.001;
        }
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
      // The machine time heard now.
      heard() {
        return sound.now() - sound.outputDelay() - host.anchor;
      },
      frame(pixels, dac, graphics, t, tick) {
        host.framesMade++;
        host.machineTime = t;
        host.lastTick = tick;
        if (host.live && !host.recording && tick >= 0) {
          if (!host.keeper) {
            host.keeper = mode13Seek.keeper(host.mod);
            startScout(host);
          }
        }
        host.upTick = -1;
        if (host.seek) {
          // Pictures before the target are not shown; the first at or after it plays at once.
          if (tick < host.seek.target) return;
          const s = host.seek;
          host.seek = null;
          host.sliceEnd = 0;
          s.t = t;
          host.seekDone = s;
          // Paused, the picture shows at once and its sound waits for the resume.
          host.anchor = sound.now() + (sound.paused ? -sound.outputDelay() : SEEK_LEAD) - t;
          host.nextAudio = 0;
          host.calmSince = sound.now();
        }
        const p = { t, tick, pixels: pixels.slice(), dac: dac.slice(), graphics };
        if (!host.live) {
          picture.draw(p);
          host.framesShown++;
          host.tick = tick;
          return;
        }
        host.queue.push(p);
        // Nobody draws while the tab is hidden: the pictures whose sound has been heard go, all
        // but the one on show now, so that the tab shown again draws the current one at once.
        if (document.hidden && host.anchor !== null) prune(host, host.heard());
      },
      audio(frames, rate, t) {
        host.audioRate = rate;
        host.machineTime = Math.max(host.machineTime, t);
        sound.now();
        if (!host.live || !sound.onAudioClock || host.anchor === null || !frames.length) return;
        if (host.seek) return; // the sound before a seek's target is not heard
        if (host.seekDone && t - frames.length / rate < host.seekDone.t) {
          // The part of it before the seek's first picture goes.
          const keep = Math.floor((t - host.seekDone.t) * rate);
          if (keep <= 0) return;
          frames = frames.subarray(frames.length - keep);
        }
        const n = frames.length;
        let at = host.anchor + t - n / rate; // on the clock
        let gap = false;
        if (Math.abs(at - host.nextAudio) < 0.01) at = host.nextAudio; // no seams
        else gap = host.nextAudio > 0;
        if (at < sound.currentTime) gap = gap || host.nextAudio > 0; // late: a silence first
        const node = sound.play(frames, rate, at);
        if (node) {
          const end = at + n / rate;
          host.nodes.push({ node, end });
          node.onended = () => {
            const i = host.nodes.findIndex((e) => e.node === node);
            if (i >= 0) host.nodes.splice(i, 1);
          };
        }
        if (gap) host.gaps++;
        host.nextAudio = at + n / rate;
        host.audioFrames += n;
        if (host.capture) host.capture(frames, t, rate);
      },
      nextKey() {
        return host.keys.length ? host.keys.shift() : -1;
      },
      // The run plays up to its start (unseen and unpaced, its machine time standing still) and
      // is at show tick `tick`.
      playingUp(tick) {
        host.upTick = tick;
        host.lastTick = tick;
      },
      // Jumps to the show's tick `target`: played up to unseen and unpaced, from the scout's latest
      // checkpoint before it or from the show's start.
      requestSeek(target) {
        if (!host.seekable) return false;
        const s = { target, from: performance.now(), t: 0, restored: null };
        host.queue.length = 0;
        for (const e of host.nodes) { try { e.node.stop(); } catch (err) { /* already over */ } }
        host.nodes.length = 0;
        host.nextAudio = 0;
        host.seekDone = null;
        // The scout's latest checkpoint before the target (its run playing the show up to its end
        // as a recording plays it): put back, its run plays up to the target instead. Without
        // one (the scout has not got there yet), the run starts again and plays up to the target
        // from the show's start.
        const points = host.scout && host.scout.keeper ? host.scout.keeper.points : [];
        const point = points.reduce((a, p) => (p.tick < target && (!a || p.tick > a.tick) ? p : a), null);
        if (point && host.keeper.restore(point) &&
            host.mod.ccall('web_set_start_tick', 'number', ['number'], [target])) {
          s.restored = point.tick;
          host.machineTime = point.t;
          host.lastTick = point.tick;
        } else {
          host.mod.ccall('web_seek', 'number', ['number'], [target]);
        }
        host.seek = s;
        host.sliceEnd = 0;
        return true;
      },
    };
    return host;
  }

  // A scout: a second instance of the module, running the same command line in short slices while
  // the show plays, playing the whole show up to its end unseen and unheard as a recording plays
  // it, that leaves a checkpoint every SNAP ticks of the show, so that a seek anywhere starts near
  // its target with the state the whole show's recording has there. At the show's end it ends its
  // run (as Esc does) and its module goes; the checkpoints stay.
  const SCOUT_SLICE_MS = 6, SCOUT_REST = 0.012;
  async function startScout(owner) {
    const scout = { keeper: null, lastTick: -1, machineTime: 0, snapDue: false, sliceEnd: 0,
                    parked: false, keys: [], done: null };
    owner.scout = scout;
    const take = () => {
      if (scout.keeper && scout.lastTick >= 0) scout.keeper.take(scout.lastTick, scout.machineTime);
    };
    const host = {
      live: true,
      runKind() {},
      recorded() {},
      clockAnchor() {},
      clockOutside(now) {
        if (now < 0) return -1;
        if (scout.snapDue) {
          scout.snapDue = false;
          setTimeout(take, 0);
          return now - 0.001;
        }
        const ms = performance.now();
        if (!scout.sliceEnd) scout.sliceEnd = ms + SCOUT_SLICE_MS;
        if (ms < scout.sliceEnd) return now + 1;
        scout.sliceEnd = 0;
        return now - SCOUT_REST; // rest, so that the show on view keeps the thread
      },
      frame(pixels, dac, graphics, t, tick) {
        if (!scout.parked && (tick < scout.lastTick || (timeline.total && tick >= timeline.total - 1))) {
          scout.parked = true;
          scout.keys.push(0x01, 0x81);
        }
        scout.lastTick = tick;
        scout.machineTime = t;
        if (tick < 0 || scout.parked) return;
        if (!scout.keeper) scout.keeper = mode13Seek.keeper(mod);
        const slot = Math.floor(tick / SNAP);
        if (!scout.keeper.has((p) => Math.floor(p.tick / SNAP) === slot)) scout.snapDue = true;
      },
      audio() {},
      nextKey() { return scout.keys.length ? scout.keys.shift() : -1; },
      // Its run plays the show up to its end: the checkpoints are taken on the way.
      playingUp(tick) { host.frame(null, null, 0, scout.machineTime, tick); },
    };
    let mod = null;
    try {
      mod = await createMode13({
        wasmBinary: assets[0],
        getPreloadedPackage: () => assets[1].slice(0),
        locateFile: (name) => name,
        print: () => {},
        printErr: () => {},
        mode13Host: host,
      });
      if (owner.ended) return;
      mod.FS.mkdir('/run');
      mod.FS.chdir('/run');
      mod.ccall('web_set_scout', null, ['number'], [1]);
      scout.done = mod.ccall('web_run', 'number', ['string'], [owner.args], { async: true });
      await scout.done;
    } catch (e) {
      console.warn('scout: ' + e);
    }
    scout.parked = true;
    if (scout.keeper) scout.keeper.release();
  }
  // Ends a run's scout as Esc would (it holds the module's memory while it runs).
  function stopScout(owner) {
    owner.ended = true;
    const scout = owner.scout;
    if (!scout) return;
    scout.parked = false;
    scout.sliceEnd = 0;
    scout.keys.push(0x01, 0x81);
    owner.scout = null;
  }

  // Drops the queued pictures older than the newest one due by machine time `heard`.
  function prune(host, heard) {
    const q = host.queue;
    let n = 0;
    while (n + 1 < q.length && q[n + 1].t <= heard + VSYNC_HALF) n++;
    if (n > 0) {
      q.splice(0, n);
      host.dropped += n;
    }
  }

  // Each refresh: the latest picture whose sound is being heard.
  function drawLoop() {
    const host = current && current.host;
    if (host && host.live && host.anchor !== null && host.queue.length && !document.hidden) {
      const heard = host.heard();
      prune(host, heard);
      const q = host.queue;
      if (q[0].t <= heard + VSYNC_HALF) {
        const p = q.shift();
        picture.draw(p);
        host.framesShown++;
        host.tick = p.tick;
        host.drawnAt = performance.now();
        const d = Math.abs(heard - p.t);
        host.sync.n++;
        host.sync.sum += d;
        host.sync.max = Math.max(host.sync.max, d);
        if (heard - p.t > 1 / RATE && !q.length) {
          host.stale.n++;
          host.stale.max = Math.max(host.stale.max, heard - p.t);
        }
        if (host.seekDone && !host.seekDone.ms && p.t >= host.seekDone.t) {
          const s = host.seekDone;
          s.ms = performance.now() - s.from;
          s.tick = p.tick;
          host.seeks.push({ target: s.target, tick: p.tick, ms: s.ms, restored: s.restored });
        }
        if (host.onDrawn) host.onDrawn(p);
      }
    }
    if (host && host.tick >= 0 && timeline.total) timeline.show(host.tick % timeline.total);
    requestAnimationFrame(drawLoop);
  }
  requestAnimationFrame(drawLoop);

  // ---- Module instances ---------------------------------------------------------------------
  let assets = null; // [wasm, data] once loaded
  let spare = null; // an instance made and not yet run: { mod, host }

  async function instance() {
    if (spare) {
      const s = spare;
      spare = null;
      return s;
    }
    const host = makeHost();
    const state = { output: [] };
    const mod = await createMode13({
      wasmBinary: assets[0],
      getPreloadedPackage: () => assets[1].slice(0),
      locateFile: (name) => name,
      print: (line) => { state.output.push(line); console.log(line); },
      printErr: (line) => console.warn(line),
      mode13Host: host,
    });
    host.mod = mod;
    return { mod, host, output: state.output };
  }

  // The scenes' first ticks and the show's length, from the module.
  function sceneTicks(mod) {
    const total = mod._web_show_ticks(1);
    const starts = [];
    for (let k = 1; k <= 11; k++) starts.push(total - mod._web_show_ticks(k));
    return { starts, total };
  }

  // ---- Runs ---------------------------------------------------------------------------------
  let current = null; // the run in progress: { host, mod, done, state, options }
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
    const inst = await instance();
    const { mod, host } = inst;
    const state = { host, args: o.args, rc: null, files: null, output: inst.output, error: null };
    host.args = o.args;
    host.recording = o.recording;
    window.mode13 = state;
    sound.setPaused(false);
    if (o.recording) withdrawDownload();
    const done = (async () => {
      mod.FS.mkdir('/run');
      mod.FS.chdir('/run');
      const rc = await mod.ccall('web_run', 'number', ['string'], [o.args], { async: true });
      state.files = takeFiles(mod);
      state.rc = rc;
      return state;
    })();
    current = { host, mod, done, state, options: o };
    startButton.hidden = true;
    picture.playing = true;
    showMessage(o.notes.length ? 'Note: ' + o.notes.join('; ') + '.' : '');
    setStatus(o.recording ? `Recording ${o.file}\u2026` : 'Starting\u2026');
    recBadge.hidden = !o.recording;
    updateControls();
    // A recording's length in frames: its time limit, else the show from its first scene on.
    const total = o.time ? o.time * RATE : mod._web_show_ticks(o.scene);
    let rate = 0, lastFrames = 0, lastAt = performance.now();
    const progress = setInterval(() => {
      if (!o.recording) {
        setStatus(sound.paused ? 'Paused' : 'Playing' +
                  (hasKeyboard ? ' \u2014 Space pauses, Esc stops' : ''));
        // No sound (the browser did not let the audio start without a click): offer it.
        soundButton.hidden = sound.paused || sound.playing;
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
      recordedText.textContent = `${Math.floor(share * 100)} % (${f} of ${total} frames)${left}`;
      recBadge.textContent = `\u25CF REC ${Math.floor(share * 100)} %`;
      setStatus(sound.paused ? `Recording ${o.file}: paused` : `Recording ${o.file}\u2026`);
      if (host.live) soundButton.hidden = sound.paused || sound.playing;
    }, 250);
    try {
      await done;
    } catch (e) {
      state.rc = -1;
      state.error = String(e);
      console.error(e);
    } finally {
      clearInterval(progress);
      stopScout(host);
      host.keeper = null; // its checkpoints go with the run
      current = null;
      sound.release();
      picture.playing = false;
      progressBox.hidden = true;
      soundButton.hidden = true;
      recBadge.hidden = true;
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
      setStatus(`Recording ${o.file} ${what}: ${frames} frames, ${(frames / RATE).toFixed(2)} s` +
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

  // Refuses options with a message under the picture; the loading bar is gone by then.
  function refuse(o) {
    showMessage(o.errors.join('\n'));
    setStatus('The show did not start: see the message below.');
  }

  async function play(text) {
    if (!assets) return;
    const inst = await instance();
    spare = inst; // the run takes it
    const o = checkOptions(inst.mod, text);
    if (o.help) {
      showMessage(usage(inst.mod), 'help');
      setStatus('Options for this page are listed below.');
      return;
    }
    if (o.errors.length) {
      refuse(o);
      return;
    }
    sound.start();
    stage.focus({ preventScroll: true });
    return run(o);
  }

  // ---- Controls -----------------------------------------------------------------------------
  function setPaused(p) {
    if (!current || !current.host.live || p === sound.paused) return;
    sound.setPaused(p);
    updateControls();
  }

  function updateControls() {
    const ready = !!assets;
    const live = !!(current && current.host.live);
    playButton.disabled = !ready || (pageRefused && !current);
    playButton.textContent = current ? '\u25A0 Stop' : '\u25B6 Play';
    pauseButton.disabled = !live;
    pauseButton.textContent = sound.paused ? '\u25B6 Resume' : '\u275A\u275A Pause';
    pauseButton.setAttribute('aria-pressed', String(sound.paused));
    pausedBadge.hidden = !sound.paused;
    muteButton.textContent = sound.muted ? 'Unmute' : 'Mute';
    muteButton.setAttribute('aria-pressed', String(sound.muted));
    fullscreenButton.textContent = document.fullscreenElement ? 'Exit fullscreen'
                                                              : 'Fullscreen';
    fullscreenButton.hidden = !stage.requestFullscreen;
    recordButton.disabled = !ready;
    startButton.disabled = !ready || pageRefused;
    timeline.enabled = live && !!current.host.seekable;
  }
  sound.onChange = updateControls;

  function toggleMute() {
    sound.muted = !sound.muted;
    updateControls();
  }
  function changeVolume(delta) {
    volumeSlider.value = String(Math.max(0, Math.min(100, +volumeSlider.value + delta)));
    if (delta > 0) sound.muted = false;
    sound.volume = volumeSlider.value / 100;
    updateControls();
  }
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }
  // The keys follow the picture into fullscreen and stay with it after.
  document.addEventListener('fullscreenchange', () => {
    if (document.fullscreenElement === stage || current) stage.focus({ preventScroll: true });
    updateControls();
  });

  startButton.addEventListener('click', () => {
    if (!current) play(pageArgs);
  });
  playButton.addEventListener('click', () => {
    if (current) stopCurrent();
    else play(pageArgs);
  });
  pauseButton.addEventListener('click', () => setPaused(!sound.paused));
  muteButton.addEventListener('click', toggleMute);
  volumeSlider.addEventListener('input', () => {
    sound.muted = false;
    sound.volume = volumeSlider.value / 100;
    updateControls();
  });
  fullscreenButton.addEventListener('click', toggleFullscreen);
  stage.addEventListener('dblclick', (e) => {
    if (e.target !== startButton && e.target !== soundButton) toggleFullscreen();
  });
  soundButton.addEventListener('click', () => {
    sound.start();
    soundButton.hidden = sound.state !== 'none';
  });
  recordButton.addEventListener('click', async () => {
    if (!assets) return;
    await stopCurrent();
    const length = lengthSelect.value;
    play('/REC DEMO.AVI /FAST' + (length ? ' /TIME ' + length : ''));
  });

  // ---- Seeking ------------------------------------------------------------------------------
  // Jumps the live run to the show's tick `tick` (the module restarts the show there).
  function seekTo(tick) {
    if (!current || !current.host.live || !current.host.seekable) return;
    const total = timeline.total;
    current.host.requestSeek(((tick % total) + total) % total);
  }
  // The scene `d` scenes away from the one on show (0: its start).
  function sceneStep(d) {
    const host = current && current.host;
    if (!host || host.tick < 0) return;
    const t = host.tick % timeline.total, starts = timeline.starts;
    let k = timeline.sceneAt(t) - 1;
    // Back within its first second: the previous scene, as a player's "previous" does.
    if (d < 0 && t - starts[k] < RATE) k--;
    else if (d > 0) k++;
    seekTo(starts[(k + starts.length) % starts.length]);
  }
  timeline.onSeek = seekTo;

  // ---- Keys ----------------------------------------------------------------------------------
  // The player's keys come from the table the window takes too (web_player_controls): the keys
  // the page and the window share do the same in both. Up and Down (the volume) are the page's.
  const ACTIONS = {
    pause: () => setPaused(!sound.paused),
    mute: toggleMute,
    back: () => seekBy(-10),
    forward: () => seekBy(10),
    'previous-scene': () => sceneStep(-1),
    'next-scene': () => sceneStep(1),
    start: () => seekTo(0),
    fullscreen: toggleFullscreen,
  };
  const PAGE_KEYS = [{ page: ['ArrowUp'], act: () => changeVolume(10) },
                     { page: ['ArrowDown'], act: () => changeVolume(-10) }];
  let playerKeys = PAGE_KEYS; // with the table's once the module is loaded
  let keyHelp = [];
  // A key as the page's help names it.
  const keyName = (k) => ({ ' ': 'Space', ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up',
                            ArrowDown: 'Down', PageUp: 'Page Up', PageDown: 'Page Down' }[k] ||
                          (k.length === 1 ? k.toUpperCase() : k));
  function takeControls(mod) {
    const table = JSON.parse(mod.ccall('web_player_controls', 'string', [], []));
    const keys = table.filter((c) => c.page.length && ACTIONS[c.action])
      .map((c) => ({ page: c.page, act: ACTIONS[c.action],
                     help: [...new Set(c.page.map(keyName))].join(', '), text: c.help }));
    playerKeys = keys.concat(PAGE_KEYS);
    const pad = (s) => (s.length < 17 ? s.padEnd(17) : s + '  ');
    keyHelp = ['Esc              leave fullscreen, else stop the show',
               ...keys.map((k) => pad(k.help) + k.text), 'Up, Down         volume']
      .map((l) => '  ' + l);
    document.getElementById('keys').textContent =
      keys.map((k) => `${k.help}: ${k.text}`).join('; ') + '; Up, Down: volume; Esc: stop.';
  }
  function seekBy(s) {
    const host = current && current.host;
    if (host && host.tick >= 0) seekTo(Math.max(0, host.tick % timeline.total + s * RATE));
  }

  // Scan codes (set 1) of the keys passed to the show.
  const SCAN = { Escape: 0x01, Minus: 0x0c, Equal: 0x0d, Backspace: 0x0e, Enter: 0x1c,
                 ControlLeft: 0x1d, ShiftLeft: 0x2a, ShiftRight: 0x36, AltLeft: 0x38 };
  for (let i = 1; i <= 10; i++) SCAN['Digit' + (i % 10)] = 1 + i;
  [['QWERTYUIOP', 0x10], ['ASDFGHJKL', 0x1e], ['ZXCVBNM', 0x2c]].forEach(([row, first]) => {
    for (let i = 0; i < row.length; i++) SCAN['Key' + row[i]] = first + i;
  });

  // Keys while the show has focus; the browser's own (Tab, F1-F12, with Ctrl, Alt or Meta) are
  // left alone. Esc leaves fullscreen first, then stops the show.
  const forwarded = new Set();
  function onKey(e, down) {
    if (e.ctrlKey || e.metaKey || e.altKey || e.code === 'Tab' || /^F\d+$/.test(e.code)) return;
    if (down) {
      const key = playerKeys.find((k) => k.page.includes(e.key));
      if (key) {
        key.act();
        e.preventDefault();
        return;
      }
      if (e.code === 'Escape' && (document.fullscreenElement || current)) {
        if (document.fullscreenElement) toggleFullscreen();
        else stopCurrent();
        e.preventDefault();
        return;
      }
    } else if (playerKeys.some((k) => k.page.includes(e.key))) {
      return;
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
  $('timeline').addEventListener('keydown', (e) => onKey(e, true));
  $('timeline').addEventListener('keyup', (e) => onKey(e, false));

  // ---- Start --------------------------------------------------------------------------------
  const params = new URLSearchParams(location.search);
  const pageArgs = (params.get('args') || '').replace(/[^\x20-\x7e]/g, ' ');
  let pageRefused = false;

  // For whoever drives the page (the tests): the pacing clock and the audio output's state.
  window.mode13Clock = sound.now;
  window.mode13AudioState = () => sound.state;
  window.mode13Volume = () => sound.gain;

  updateControls();
  if (location.protocol === 'file:') {
    const text = 'This page has to be served over HTTP: serve this folder, e.g. ' +
                 'python3 -m http.server, then open http://localhost:8000/';
    startText.textContent = text;
    loadingBar.hidden = true;
    setStatus(text);
  } else {
    mode13Loading.load((done, total) => {
      if (total) loadingBar.value = done / total;
      else loadingBar.removeAttribute('value');
      startText.textContent = `Loading\u2026 ${(done / 1048576).toFixed(1)} MB` +
        (total ? ` of ${(total / 1048576).toFixed(1)} MB` : '');
    }).then(async (files) => {
      assets = files;
      loadingBar.hidden = true;
      spare = await instance();
      takeControls(spare.mod);
      const { starts, total } = sceneTicks(spare.mod);
      timeline.setScenes(starts, total);
      const o = checkOptions(spare.mod, pageArgs);
      if (o.errors.length) {
        pageRefused = true;
        showMessage(o.errors.join('\n'));
        startText.textContent = 'The options in the address are not valid: see below.';
        setStatus('The show cannot start with these options.');
      } else if (o.help) {
        showMessage(usage(spare.mod), 'help');
        startText.textContent = 'Click to start the show with sound';
        setStatus('Ready \u2014 the options are listed below.');
      } else {
        if (o.notes.length) showMessage('Note: ' + o.notes.join('; ') + '.');
        startText.textContent = o.recording ? 'Click to record ' + o.file
                                            : 'Click to start the show with sound';
        setStatus('Ready' + (o.args ? ' \u2014 options: ' + o.args : ''));
      }
      updateControls();
      window.mode13Ready = true;
    }, (e) => {
      loadingBar.hidden = true;
      startText.textContent = 'The show could not be loaded.';
      setStatus('Could not load the show (' + e.message + ').');
    });
  }
})();
