// page_timeline.js -- the timeline under the picture: the eleven scenes marked and numbered, the
// position moving, scene and time under the pointer, and a click or drag to seek.
'use strict';

const mode13Timeline = (() => {
  const RATE = 70; // ticks a second
  const bar = document.getElementById('timeline');
  const marks = document.getElementById('scenes');
  const done = document.getElementById('position');
  const tip = document.getElementById('hover');
  let starts = [], total = 0, tick = 0, enabled = false, dragging = false;
  let onSeek = () => {};

  // m:ss of a tick count: a position in whole seconds gone, a length to the nearest second (the
  // show's 312.77 s are 5:13), as the window's title gives them.
  function clock(t, nearest = false) {
    const s = Math.floor((Math.max(0, t) + (nearest ? RATE / 2 : 0)) / RATE);
    return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
  }
  // The scene number (1..11) a tick falls in.
  function sceneAt(t) {
    let k = 0;
    while (k + 1 < starts.length && starts[k + 1] <= t) k++;
    return k + 1;
  }
  function describe(t) {
    return `scene ${sceneAt(t)} - ${clock(t)} / ${clock(total, true)}`;
  }

  // The scenes' first ticks (in play order, the first 0) and the show's length in ticks.
  function setScenes(firstTicks, length) {
    starts = firstTicks.slice();
    total = length;
    marks.textContent = '';
    starts.forEach((s, k) => {
      const end = k + 1 < starts.length ? starts[k + 1] : total;
      const mark = document.createElement('div');
      mark.className = 'scene';
      mark.style.left = (100 * s / total) + '%';
      mark.style.width = (100 * (end - s) / total) + '%';
      mark.textContent = String(k + 1);
      marks.appendChild(mark);
    });
    bar.setAttribute('aria-valuemax', String(total));
    show(tick);
  }

  let shownText = '';
  function show(t) {
    tick = t;
    if (!total || dragging) return;
    done.style.width = (100 * Math.min(1, t / total)) + '%';
    const text = describe(t);
    // Only when the words change: once a second at most.
    if (text !== shownText) {
      shownText = text;
      bar.setAttribute('aria-valuenow', String(Math.floor(t / RATE) * RATE));
      bar.setAttribute('aria-valuetext', text);
    }
  }

  function tickAt(clientX) {
    const r = bar.getBoundingClientRect();
    const share = Math.max(0, Math.min(1, (clientX - r.left) / Math.max(1, r.width)));
    return Math.min(total - 1, Math.floor(share * total));
  }
  function hover(e) {
    if (!total) return;
    const t = tickAt(e.clientX);
    const r = bar.getBoundingClientRect();
    tip.textContent = describe(t);
    tip.hidden = false;
    const x = Math.max(0, Math.min(r.width - tip.offsetWidth, e.clientX - r.left - tip.offsetWidth / 2));
    tip.style.left = x + 'px';
    if (dragging) done.style.width = (100 * t / total) + '%';
  }
  bar.addEventListener('pointermove', hover);
  bar.addEventListener('pointerleave', () => { if (!dragging) tip.hidden = true; });
  bar.addEventListener('pointerdown', (e) => {
    if (!enabled || !total || e.button !== 0) return;
    dragging = true;
    bar.setPointerCapture(e.pointerId);
    hover(e);
    e.preventDefault();
  });
  const release = (e, seek) => {
    if (!dragging) return;
    dragging = false;
    tip.hidden = true;
    if (seek) onSeek(tickAt(e.clientX));
    else show(tick);
  };
  bar.addEventListener('pointerup', (e) => release(e, true));
  bar.addEventListener('pointercancel', (e) => release(e, false));

  return {
    setScenes, show, describe, sceneAt, clock,
    get starts() { return starts; },
    get total() { return total; },
    // Whether seeking is possible now (a live run).
    set enabled(on) {
      enabled = on;
      bar.setAttribute('aria-disabled', String(!on));
    },
    set onSeek(f) { onSeek = f; },
  };
})();
