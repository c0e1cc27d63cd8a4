// page_picture.js -- the picture: the show's 320x200 palette pictures drawn on the canvas, the
// canvas placed in whole device pixels, and the pointer hidden over it when it is not moving.
'use strict';

const mode13Picture = (() => {
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const screen = canvas.getContext('2d', { alpha: false });
  const image = new ImageData(320, 200);
  const words = new Uint32Array(image.data.buffer);
  const lut = new Uint32Array(256);

  // A picture: { pixels (64000 palette indexes), dac (768 6-bit levels), graphics }; black outside
  // mode 0x13. Levels widen as the recording's frames have them (top bits repeated below).
  function draw(picture) {
    if (!picture.graphics) {
      words.fill(0xff000000);
    } else {
      const dac = picture.dac, pixels = picture.pixels;
      const wide = (v) => (v & 63) << 2 | (v & 63) >> 4;
      for (let i = 0; i < 256; i++)
        lut[i] = (0xff000000 | wide(dac[3 * i + 2]) << 16 | wide(dac[3 * i + 1]) << 8 |
                  wide(dac[3 * i])) >>> 0;
      for (let i = 0; i < 64000; i++) words[i] = lut[pixels[i]];
    }
    screen.putImageData(image, 0, 0);
  }

  // 320 x 200 shown as 4:3 (320 x 240 units) at the largest whole scale of 2 or more that fits;
  // where none fits, the largest 4:3 size that does.
  function fit() {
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
    // Laid out at one CSS pixel per device pixel and scaled down by the ratio: a transform is
    // not rounded to the layout's grid (1/64 px in Chromium, 1/60 in Firefox), so every edge
    // falls on a device pixel whatever the ratio.
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    canvas.style.transform = `translate(${Math.floor((W - w) / 2) / dpr}px, ` +
                             `${Math.floor((H - h) / 2) / dpr}px) scale(${1 / dpr})`;
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  new ResizeObserver(fit).observe(stage);
  // A change of zoom or of screen changes the device pixel ratio.
  (function watchRatio() {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`)
      .addEventListener('change', () => { fit(); watchRatio(); }, { once: true });
  })();
  fit();

  // The pointer over the picture hides after STILL_MS without motion while the show plays (and
  // always in fullscreen, page.css).
  const STILL_MS = 2000;
  let stillTimer = 0, playing = false;
  function moved() {
    stage.classList.remove('still');
    clearTimeout(stillTimer);
    if (playing) stillTimer = setTimeout(() => stage.classList.add('still'), STILL_MS);
  }
  stage.addEventListener('pointermove', moved);
  stage.addEventListener('pointerdown', moved);

  return {
    draw, fit, canvas,
    // Whether a run is on: the pointer hides only then.
    set playing(p) {
      playing = p;
      moved();
    },
  };
})();
