// web_measure.mjs -- a timed run of the page in headless Chromium: live play for a while, then
// hidden, with what it costs. Not a test: it prints numbers.
//
//   node tests/web/web_measure.mjs --site build-web [--seconds 60] [--hidden 20] [--seeks 50]
//        [--whole 1] [--chromium chromium-headless-shell]
//
// Prints the sound's gaps and shortfalls, the lead it settled at, how far pictures are from the
// sound heard, the CPU the browser's processes took while playing and while the tab is hidden
// (share of one core), and the bytes served (gzipped, and what they would be uncompressed). Then,
// once the run's scout has been through the show, --seeks random seeks: the time from each to its
// picture with its sound (median and worst), how far the pictures after it are from the sound
// heard, and the renderer's memory with the checkpoints. With
// --whole 1, then records the whole show with the Record control and prints how long it took and
// the renderer's memory before and after.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const opts = { site: 'build-web', seconds: '60', hidden: '20', seeks: '50', whole: '0', chromium: 'chromium-headless-shell' };
for (let i = 2; i < process.argv.length; i += 2) opts[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const site = path.resolve(opts.site);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const which = (name) => (name.includes('/') ? name
  : (spawnSync('sh', ['-c', 'command -v "$0"', name], { encoding: 'utf8' }).stdout || '').trim());

const served = { bytes: 0, plain: 0 };
const server = http.createServer((req, res) => {
  const rel = path.normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^\/+/, '') || 'index.html';
  const file = path.join(site, rel);
  if (!file.startsWith(site + path.sep) || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
  let body = fs.readFileSync(file);
  served.plain += body.length;
  const headers = { 'Content-Type': { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                                      '.wasm': 'application/wasm' }[path.extname(file)] || 'application/octet-stream' };
  if (/gzip/.test(req.headers['accept-encoding'] || '') && fs.existsSync(file + '.gz')) {
    body = fs.readFileSync(file + '.gz');
    headers['Content-Encoding'] = 'gzip';
  }
  served.bytes += body.length;
  res.writeHead(200, headers);
  res.end(body);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const origin = `http://127.0.0.1:${server.address().port}`;

// CPU seconds used so far by every process of the browser's process group.
const tick = 100; // USER_HZ
function groupCpu(pgid) {
  let total = 0;
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (+f[2] === pgid) total += (+f[11] + +f[12]) / tick;
    } catch (e) { /* gone */ }
  }
  return total;
}

// Resident memory (MB) of the group's renderer processes.
function rendererMb(pgid) {
  let kb = 0;
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (+f[2] !== pgid || !fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      kb += +(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8')) || [0, 0])[1];
    } catch (e) { /* gone */ }
  }
  return Math.round(kb / 1024);
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-measure-'));
const browser = await puppeteer.launch({
  browser: 'chrome', headless: 'shell', executablePath: which(opts.chromium), userDataDir: profile,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--js-flags=--expose-gc'],
});
const pgid = browser.process().pid;
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 720 });
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction('window.mode13Ready', { timeout: 120000 });
  await page.click('#start');
  await page.waitForFunction('window.mode13 && window.mode13.host.framesShown > 0', { timeout: 60000 });
  const state = () => page.evaluate(() => {
    const h = window.mode13.host;
    return { t: h.machineTime, clock: window.mode13Clock(), gaps: h.gaps, shortfalls: h.reanchored,
             lead: h.lead, leadMax: h.leadMax, made: h.framesMade, shown: h.framesShown,
             syncMean: h.sync.n ? h.sync.sum / h.sync.n : 0, syncMax: h.sync.max,
             audio: window.mode13AudioState(), hidden: document.hidden };
  });
  await sleep(1000);
  const a = await state(), cpuA = groupCpu(pgid), wallA = performance.now();
  await sleep(+opts.seconds * 1000);
  const b = await state(), cpuB = groupCpu(pgid), wallB = performance.now();
  const playSeconds = (wallB - wallA) / 1000;
  console.log(`playing ${playSeconds.toFixed(1)} s: machine ${(b.t - a.t).toFixed(2)} s on a clock of ${(b.clock - a.clock).toFixed(2)} s, ` +
              `${b.gaps - a.gaps} gap(s) in the sound, ${b.shortfalls - a.shortfalls} shortfall(s), lead ${b.lead.toFixed(2)} s (at most ${b.leadMax.toFixed(2)} s), ` +
              `${b.shown - a.shown} pictures shown, picture to sound heard: mean ${(b.syncMean * 1000).toFixed(1)} ms, max ${(b.syncMax * 1000).toFixed(1)} ms; audio ${b.audio}`);
  console.log(`CPU while playing: ${(100 * (cpuB - cpuA) / playSeconds).toFixed(0)} % of one core (all browser processes)`);

  if (+opts.seeks > 0) {
    await page.waitForFunction('window.mode13.host.scout && window.mode13.host.scout.parked', { timeout: 300000, polling: 500 });
    const total = await page.evaluate(() => mode13Timeline.total);
    const ms = [], after = [];
    let seed = 4242;
    for (let i = 0; i < +opts.seeks; i++) {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      const target = Math.floor(seed / 2147483648 * total);
      const r = await page.evaluate((target) => new Promise((resolve) => {
        const h = window.mode13.host, n = h.seeks.length;
        h.requestSeek(target);
        const wait = setInterval(() => {
          if (h.seeks.length <= n) return;
          clearInterval(wait);
          const from = { n: h.sync.n, sum: h.sync.sum };
          h.sync.max = 0;
          // The pictures of the next 400 ms: how far each is from the sound heard.
          setTimeout(() => resolve({ ms: h.seeks[n].ms, tick: h.seeks[n].tick, n: h.sync.n - from.n,
                                     mean: (h.sync.sum - from.sum) / Math.max(1, h.sync.n - from.n), max: h.sync.max }), 400);
        }, 5);
      }), target);
      ms.push(r.ms);
      after.push(r);
    }
    ms.sort((a, b) => a - b);
    const mean = after.reduce((a, r) => a + r.mean, 0) / after.length;
    const worst = Math.max(...after.map((r) => r.max));
    console.log(`${ms.length} seeks: to the picture with its sound median ${ms[ms.length >> 1].toFixed(0)} ms, worst ${ms[ms.length - 1].toFixed(0)} ms; ` +
                `pictures after them ${(mean * 1000).toFixed(1)} ms from the sound heard (mean), ${(worst * 1000).toFixed(1)} ms at most; ` +
                `${await page.evaluate(() => window.mode13.host.scout.keeper.count)} checkpoints of ${(await page.evaluate(() => window.mode13.host.scout.keeper.bytes) / 1048576).toFixed(0)} MB, renderer ${rendererMb(pgid)} MB`);
  }

  // Hidden: another tab in front; where the headless browser keeps every tab visible, the
  // page is told it is hidden (document.hidden and visibilitychange, as a browser does).
  const other = await browser.newPage();
  await other.bringToFront();
  await sleep(500);
  if (!(await page.evaluate(() => document.hidden))) {
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { get: () => true, configurable: true });
      Object.defineProperty(document, 'visibilityState', { get: () => 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    console.log('(the tab is told it is hidden)');
  }
  await sleep(2000);
  const c = await state(), cpuC = groupCpu(pgid), wallC = performance.now();
  await sleep(+opts.hidden * 1000);
  const d = await state(), cpuD = groupCpu(pgid), wallD = performance.now();
  const hiddenSeconds = (wallD - wallC) / 1000;
  console.log(`hidden (${d.hidden}) ${hiddenSeconds.toFixed(1)} s: machine ${(d.t - c.t).toFixed(2)} s, ${d.made - c.made} pictures taken, ` +
              `${d.gaps - c.gaps} gap(s); CPU ${(100 * (cpuD - cpuC) / hiddenSeconds).toFixed(0)} % of one core`);
  console.log('shortfalls: ' + JSON.stringify(await page.evaluate(() => window.mode13.host.shortfalls)));
  if (opts.whole === '1') {
    await page.evaluate(() => { delete document.hidden; delete document.visibilityState; });
    await page.bringToFront();
    const before = rendererMb(pgid), start = performance.now();
    await page.select('#length', '');
    await page.click('#record');
    await page.waitForFunction(`window.mode13.args.includes('/REC') && window.mode13.rc !== null`,
                               { timeout: 1800000, polling: 1000 });
    const took = (performance.now() - start) / 1000;
    const r = await page.evaluate(() => ({ rc: window.mode13.rc, frames: window.mode13.host.recordedFrames,
                                           size: Object.values(window.mode13.files)[0]?.size }));
    await sleep(2000);
    const after = rendererMb(pgid);
    await page.evaluate(() => window.gc());
    await sleep(3000);
    console.log(`whole show recorded in ${took.toFixed(0)} s: exit ${r.rc}, ${r.frames} frames, ${r.size} bytes; ` +
                `renderer ${before} MB before, ${after} MB after, ${rendererMb(pgid)} MB after a garbage collection`);
  }
  console.log(`served: ${served.bytes} bytes gzipped (${served.plain} bytes uncompressed)`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
}
