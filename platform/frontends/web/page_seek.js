// page_seek.js -- checkpoints of a run, for seeking: the module's whole memory kept (as the pages
// that differ from its first checkpoint) while it sleeps at one of the show's waits, and put back
// while it sleeps at another, so that it wakes where the checkpoint was taken and runs on, unseen
// and unpaced, to the tick asked for. The machine is deterministic: from a checkpoint it makes the
// same pictures and sound it made the first time.
'use strict';

const mode13Seek = (() => {
  const PAGE = 65536;

  // The checkpoints of one module instance (made by createMode13, see web_host.cpp).
  function keeper(mod) {
    let rt = mod.mode13Runtime;
    let base = null, files = -1, bytes = 0;
    const points = []; // { tick, t, size, pages: Map(index -> bytes), data, sp }, by tick

    // Whether the module sleeps at a wait now (its stack unwound into its own memory).
    const asleep = () => !!rt && !!rt.asyncify.currData && rt.asyncify.state === 0;

    // Keeps the module as it is now, at the show's tick `tick` and machine time `t`; false when
    // it cannot be kept now (not asleep, or a file is open that the page could not put back).
    function take(tick, t) {
      if (!asleep()) return false;
      const open = rt.openFiles();
      if (files >= 0 && open !== files) return false;
      const heap = new Uint8Array(rt.memory().buffer);
      const pages = new Map();
      if (!base) {
        base = heap.slice();
        files = open;
        bytes += base.length;
      } else {
        const now = new Uint32Array(heap.buffer), was = new Uint32Array(base.buffer);
        const basePages = base.length / PAGE, words = PAGE / 4;
        for (let p = 0; p < heap.length / PAGE; p++) {
          let same = p < basePages;
          for (let i = p * words, end = i + words; same && i < end; i++) same = now[i] === was[i];
          if (!same) pages.set(p, heap.slice(p * PAGE, (p + 1) * PAGE));
        }
        bytes += pages.size * PAGE;
      }
      const point = { tick, t, size: heap.length, pages, base, files, data: rt.asyncify.currData,
                      sp: mod.stackSave() };
      let i = points.length;
      while (i > 0 && points[i - 1].tick > tick) i--;
      points.splice(i, 0, point);
      return true;
    }

    // The latest checkpoint at or before `tick`.
    function before(tick) {
      let found = null;
      for (const p of points) if (p.tick <= tick) found = p;
      return found;
    }

    // Puts the module back as it was at `point`; it wakes there from the sleep it is in. The
    // point may be another instance's of the same module that ran the same command line (a
    // scout): its memory, stack and sleep are then this one's.
    function restore(point) {
      if (!asleep() || rt.openFiles() !== point.files) return false;
      rt.grow(point.size);
      const heap = new Uint8Array(rt.memory().buffer);
      heap.set(point.base);
      for (const [p, page] of point.pages) heap.set(page, p * PAGE);
      rt.asyncify.currData = point.data;
      mod.stackRestore(point.sp);
      return true;
    }

    return {
      take, before, restore, asleep,
      has: (f) => points.some(f),
      get points() { return points; },
      // Lets the module go (its run is over); its checkpoints stay, for another instance.
      release() {
        rt = null;
        mod = null;
      },
      get count() { return points.length; },
      get bytes() { return bytes; },
    };
  }

  return { keeper };
})();
