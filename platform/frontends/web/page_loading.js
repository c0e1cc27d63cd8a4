// page_loading.js -- fetches the module's code and media with a progress bar that works whatever
// the transfer's encoding: the build lists each file's size, plain and gzipped (sizes.json).
'use strict';

const mode13Loading = (() => {
  const NAMES = ['mode13.wasm', 'mode13.data'];

  async function sizes() {
    try {
      const r = await fetch('sizes.json', { cache: 'no-store' });
      return r.ok ? await r.json() : {};
    } catch (e) {
      return {};
    }
  }

  // Reads the files, calling progress(done, total) in bytes transferred (total 0: not known);
  // resolves to [wasm, data] as ArrayBuffers.
  async function load(progress) {
    const known = await sizes();
    const got = NAMES.map(() => ({ read: 0, size: 0, transfer: 0 }));
    const update = () => {
      const total = got.every((g) => g.size > 0 && g.transfer > 0)
        ? got.reduce((a, g) => a + g.transfer, 0) : 0;
      // Bytes read are decompressed bytes; the share of the file read is the share transferred.
      const done = got.reduce((a, g) => a + (g.size ? g.read / g.size * g.transfer : g.read), 0);
      progress(Math.min(done, total || done), total);
    };
    const get = async (name, g) => {
      const r = await fetch(name);
      if (!r.ok) throw new Error(`${name}: HTTP ${r.status}`);
      const encoding = (r.headers.get('Content-Encoding') || '').trim().toLowerCase();
      const length = +r.headers.get('Content-Length') || 0;
      const entry = known[name];
      if (entry) {
        g.size = entry.size;
        // A compressed transfer whose length is not given: the gzipped copy's, where it is one.
        g.transfer = !encoding || encoding === 'identity' ? entry.size
          : length || (encoding === 'gzip' ? entry.gzip : entry.size);
      } else if (!encoding || encoding === 'identity') {
        g.size = g.transfer = length;
      }
      if (!r.body || !r.body.getReader) return r.arrayBuffer();
      const reader = r.body.getReader(), parts = [];
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        parts.push(value);
        g.read += value.length;
        update();
      }
      const out = new Uint8Array(g.read);
      let at = 0;
      for (const p of parts) { out.set(p, at); at += p.length; }
      return out.buffer;
    };
    update();
    return Promise.all(NAMES.map((n, i) => get(n, got[i])));
  }

  return { load };
})();
