// page_sound.js -- the page's sound and its clock: the AudioContext made on the first click, the
// volume and mute, and the clock everything is paced by (the audio clock while sound plays, else
// the page's, frozen while paused).
'use strict';

const mode13Sound = (() => {
  let audio = null, gain = null; // AudioContext and the volume
  let paused = false;
  let held = false; // the audio context is suspended by the pause (or resuming from it)
  let muted = false;
  let volume = 0.8; // 0..1, the slider's position
  let onChange = () => {};

  // The clock, in seconds. It stays continuous when it changes source.
  let source = null, offset = 0, last = 0;
  function now() {
    let next, raw;
    if (audio && (audio.state === 'running' || held)) {
      next = 'audio';
      raw = audio.currentTime;
    } else if (paused) {
      next = 'pause';
      raw = 0;
    } else {
      next = 'page';
      raw = performance.now() / 1000;
    }
    if (next !== source) {
      offset = (source === null ? 0 : last) - raw;
      source = next;
    }
    last = Math.max(last, raw + offset);
    return last;
  }
  // How long after the clock a sound is heard (seconds).
  function outputDelay() {
    if (source !== 'audio') return 0;
    return (audio.outputLatency || 0) + (audio.baseLatency || 0);
  }

  function applyVolume() {
    if (!gain) return;
    const v = muted ? 0 : volume ** 2;
    gain.gain.setTargetAtTime(v, audio.currentTime, 0.015);
  }

  function start() {
    if (!audio) {
      try {
        audio = new AudioContext({ latencyHint: 'playback' });
        gain = audio.createGain();
        gain.connect(audio.destination);
        applyVolume();
        audio.addEventListener('statechange', () => onChange());
      } catch (e) {
        audio = null;
      }
    }
    if (audio && audio.state !== 'running' && !paused) audio.resume().catch(() => {});
  }

  // Pausing suspends the audio context, so the clock holds with it.
  function setPaused(p) {
    if (p === paused) return;
    paused = p;
    if (audio && audio.state === 'running' && p) {
      held = true;
      audio.suspend().catch(() => {});
    } else if (audio && !p && held) {
      audio.resume().then(() => { held = false; }, () => { held = false; });
    }
  }

  // Plays `frames` (16-bit) at `rate` from `at` on the clock; returns the node, or null when all
  // of it is already past.
  function play(frames, rate, at) {
    const n = frames.length;
    const buffer = audio.createBuffer(1, n, rate);
    const data = buffer.getChannelData(0);
    for (let i = 0; i < n; i++) data[i] = frames[i] / 32768;
    const node = audio.createBufferSource();
    node.buffer = buffer;
    node.connect(gain);
    const t = at - offset, current = audio.currentTime;
    if (t < current) {
      if (t + buffer.duration <= current) return null;
      node.start(current, current - t);
    } else {
      node.start(t);
    }
    return node;
  }

  return {
    now, outputDelay, start, setPaused, play, applyVolume,
    get paused() { return paused; },
    get muted() { return muted; },
    set muted(m) { muted = m; applyVolume(); },
    get volume() { return volume; },
    set volume(v) { volume = Math.max(0, Math.min(1, v)); applyVolume(); },
    // Whether sound is heard now (or held by the pause): the clock is the audio clock.
    get playing() { return !!(audio && (audio.state === 'running' || held)); },
    get onAudioClock() { return source === 'audio'; },
    get state() { return audio ? audio.state : 'none'; },
    get gain() { return gain ? gain.gain.value : -1; },
    get currentTime() { return audio ? audio.currentTime + offset : 0; },
    set onChange(f) { onChange = f; },
    // Paused state released without touching the audio (the run ended).
    release() { paused = false; held = false; },
  };
})();
