// web_test.mjs -- the browser build in headless Chromium and Firefox ESR (the system's browsers),
// driven through puppeteer-core (DevTools protocol for Chromium, WebDriver BiDi for Firefox).
//
//   node tests/web/web_test.mjs --site build-web --native build/mode13
//        [--engines chromium,firefox] [--chromium chromium-headless-shell]
//        [--firefox firefox-esr] [--screenshots docs]
//
// In each engine:
// 1. Deterministic: the page records /REC DEMO.AVI /FAST /TIME 5 and its AVI must equal, byte for
//    byte, a native recording of the same options on the virtual clock (with a sound card, as the
//    page has one).
// 2. Live: pictures keep coming, timed to the sound heard; sound flows at the DSP's rate; pause
//    holds machine time, picture and sound, and resume goes on; a page stalled for 4 s goes on
//    without racing; a hidden tab keeps no picture already heard and, shown again, draws the
//    current one at once; the status line is not rewritten with the same words; axe-core finds
//    nothing; the keys follow the picture into fullscreen, where the pointer is hidden; the
//    first Esc leaves fullscreen and the second ends the run.
// 3. Recording with the Record control (30 s): no overlay over the run, a click on the picture does not
//    end it, progress as a share; the same AVI as natively; the download stays offered.
// 4. Options, read by the show's own parser: bad values, unknown options and over-long command
//    lines give a message that fits its box and no run; a long command line is read whole; /?
//    lists the options; --version prints the native version line; a recording's name is reduced
//    to a plain file name; a recording at real-time pace shows that it records and how far.
// 5. Layout: the canvas in whole device pixels at any device pixel ratio (a screenshot's columns);
//    axe-core finds nothing before play, the picture has a name, controls are 24 CSS px at least;
//    a phone in portrait (the canvas fills the width, nothing moves when play starts) and in
//    landscape (at least half the width); loading shows progress, served plain or gzipped, and
//    the start control waits for it; opened as file:// the page says how to serve it; sound
//    blocked until a click shows "click for sound".
// Throughout: no request leaves the page's own folder, nothing is logged as an error, and no
// browser process is left once a browser is closed.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const here = path.dirname(new URL(import.meta.url).pathname);
const axeSource = fs.readFileSync(path.join(here, 'node_modules/axe-core/axe.min.js'), 'utf8');

const opts = { site: 'build-web', native: 'build/mode13', engines: 'chromium,firefox',
               chromium: 'chromium-headless-shell', firefox: 'firefox-esr', screenshots: '' };
for (let i = 2; i < process.argv.length; i += 2) opts[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const site = path.resolve(opts.site);

let failures = 0;
let engineName = '';
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + `[${engineName}] ` + what);
  if (!ok) failures++;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const which = (name) => (name.includes('/') ? name
  : (spawnSync('sh', ['-c', 'command -v "$0"', name], { encoding: 'utf8' }).stdout || '').trim());

// ---- A static server for the site folder, on localhost only ---------------------------------
// It serves name.gz with Content-Encoding: gzip where the browser takes it, as a static host with
// precompressed files does; `slow` streams the media slowly (a slow link), `plain` turns gzip off.
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm', '.data': 'application/octet-stream' };
const serving = { slow: false, plain: false, bytes: 0, plainBytes: 0 };
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://localhost');
  const rel = path.normalize(decodeURIComponent(url.pathname)).replace(/^\/+/, '') || 'index.html';
  const file = path.join(site, rel);
  if (req.method !== 'GET' || !file.startsWith(site + path.sep) || !fs.existsSync(file)) {
    res.writeHead(404);
    res.end();
    return;
  }
  const headers = { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                    'Cache-Control': 'no-store' };
  let body = fs.readFileSync(file);
  serving.plainBytes += body.length;
  if (!serving.plain && /gzip/.test(req.headers['accept-encoding'] || '') && fs.existsSync(file + '.gz')) {
    body = fs.readFileSync(file + '.gz');
    headers['Content-Encoding'] = 'gzip';
  }
  headers['Content-Length'] = body.length;
  serving.bytes += body.length;
  res.writeHead(200, headers);
  if (serving.slow && file.endsWith('.data')) {
    let at = 0;
    const step = Math.ceil(body.length / 20);
    const timer = setInterval(() => {
      res.write(body.subarray(at, at + step));
      at += step;
      if (at >= body.length) { clearInterval(timer); res.end(); }
    }, 100);
  } else {
    res.end(body);
  }
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const origin = `http://127.0.0.1:${server.address().port}`;

// ---- Browsers -----------------------------------------------------------------------------
// Each runs on a fresh profile; puppeteer starts it as a process group leader and kills the group.
async function launch(engine) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `mode13-${engine}-`));
  const common = { headless: true, userDataDir: profile, protocolTimeout: 600000,
                   defaultViewport: { width: 800, height: 600 } };
  let browser;
  if (engine === 'chromium') {
    browser = await puppeteer.launch({
      ...common, browser: 'chrome', headless: 'shell', executablePath: which(opts.chromium),
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
             '--disable-background-networking', '--disable-component-update', '--disable-sync',
             '--autoplay-policy=user-gesture-required'],
    });
  } else {
    browser = await puppeteer.launch({
      ...common, browser: 'firefox', executablePath: which(opts.firefox),
      // A mock audio device: the machine may have no sound card, where Firefox would keep every
      // AudioContext suspended.
      extraPrefsFirefox: { 'media.cubeb.force_mock_context': true,
                           'media.autoplay.default': 1, 'media.autoplay.blocking_policy': 0,
                           'full-screen-api.allow-trusted-requests-only': false,
                           'full-screen-api.transition-duration.enter': '0 0',
                           'full-screen-api.transition-duration.leave': '0 0',
                           'toolkit.telemetry.reporting.enabled': false,
                           'datareporting.policy.dataSubmissionEnabled': false,
                           'app.update.enabled': false, 'network.captive-portal-service.enabled': false,
                           'browser.safebrowsing.malware.enabled': false,
                           'browser.safebrowsing.phishing.enabled': false },
    });
  }
  return { browser, profile, pid: browser.process()?.pid };
}

// The processes whose command line names `profile` (none once the browser is closed).
function processesOf(profile) {
  const ps = spawnSync('ps', ['-eo', 'pid=,args='], { encoding: 'utf8' }).stdout || '';
  return ps.split('\n').filter((l) => l.includes(profile) && !l.includes('ps -eo'));
}

const requests = [];
const problems = [];

async function openPage(browser, query, viewport = { width: 800, height: 600 }, url = null) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => problems.push(`${engineName} exception: ${e.message || e}`));
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`${engineName} console.error: ${m.text()}`);
  });
  await page.goto(url || `${origin}/index.html${query}`);
  page.waitFor = async (expression, seconds) => {
    for (let t = 0; t < seconds * 10; t++) {
      if (await page.evaluate(`!!(${expression})`)) return true;
      await sleep(100);
    }
    return false;
  };
  page.value = (expression) => page.evaluate(expression);
  return page;
}

// The bytes of the recording `name` the last run wrote (base64 across the protocol).
async function recordingOf(page, name) {
  const b64 = await page.evaluate(async (n) => {
    const m = window.mode13, f = m && m.files && m.files[n];
    if (!f) return '';
    const bytes = new Uint8Array(await f.arrayBuffer());
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }, name);
  return Buffer.from(b64, 'base64');
}

// The show's own output, natively on the virtual clock.
function nativeRun(args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-native-'));
  const r = spawnSync(path.resolve(opts.native), args, {
    cwd: dir, encoding: 'utf8', timeout: 600000,
    env: { ...process.env, MODE13_HEADLESS: '1', MODE13_CLOCK: 'virtual', MODE13_CARD: 'on' },
  });
  const file = path.join(dir, 'DEMO.AVI');
  const avi = fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0);
  fs.rmSync(dir, { recursive: true, force: true });
  return { status: r.status, stdout: r.stdout || '', avi };
}

const REC_ARGS = ['/REC', 'DEMO.AVI', '/FAST', '/TIME', '5'];
const native = nativeRun(REC_ARGS);
// The Record control's 30 s, long enough to act on the page while it records.
const native30 = nativeRun(['/REC', 'DEMO.AVI', '/FAST', '/TIME', '30']);
const nativeVersion = nativeRun(['--version']).stdout.trim();
// The whole show, for seeking: its frames (decoded by ffmpeg when asked for) and its sound.
const wholeDir = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-whole-'));
const wholeAvi = path.join(wholeDir, 'whole.avi');
fs.writeFileSync(wholeAvi, nativeRun(['/REC', 'DEMO.AVI', '/FAST']).avi);
const wholeSound = (() => {
  const r = spawnSync('ffmpeg', ['-v', 'error', '-i', wholeAvi, '-f', 's16le', '-ac', '1', '-'], { maxBuffer: 1 << 26 });
  return new Int16Array(r.stdout.buffer, r.stdout.byteOffset, r.stdout.length >> 1);
})();
// The recording's frames `ticks` as rgb24, by tick.
function wholeFrames(ticks) {
  const want = [...new Set(ticks)].sort((a, b) => a - b);
  const select = want.map((t) => `eq(n\\,${t})`).join('+');
  const r = spawnSync('ffmpeg', ['-v', 'error', '-i', wholeAvi, '-vf', `select=${select}`, '-fps_mode', 'passthrough',
                                 '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], { maxBuffer: 1 << 28 });
  const out = new Map();
  want.forEach((t, i) => out.set(t, r.stdout.subarray(i * 192000, (i + 1) * 192000)));
  return out;
}
engineName = 'native';
check(native.status === 0 && native.avi.length > 0, `native recording (exit ${native.status}, ${native.avi.length} bytes)`);
check(/^mode13 \d+\.\d+\.\d+ \(build .+\)$/.test(nativeVersion), `native version line "${nativeVersion}"`);

const sample = (page) => page.evaluate(() => {
  const h = window.mode13.host;
  return { shown: h.framesShown, made: h.framesMade, audio: h.audioFrames, t: h.machineTime,
           clock: window.mode13Clock(), audioState: window.mode13AudioState(), rate: h.audioRate,
           gaps: h.gaps, reanchored: h.reanchored, lead: h.lead,
           sync: h.sync.n ? h.sync.sum / h.sync.n : -1, syncMax: h.sync.max };
});
// axe-core's findings on the page as it is now (it is evaluated through the driver, so the page's
// own Content-Security-Policy stays as it is): [{ id, impact, nodes }].
async function axeFindings(page) {
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact,
                                      nodes: v.nodes.map((n) => n.target.join(' ')).slice(0, 3) }));
  });
}

// The columns of row `y` of a PNG screenshot whose pixels are pure green (a filled canvas).
function greenColumns(png, y) {
  let at = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (at < png.length) {
    const len = png.readUInt32BE(at), kind = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + len);
    if (kind === 'IHDR') { width = body.readUInt32BE(0); height = body.readUInt32BE(4); type = body[9]; }
    if (kind === 'IDAT') idat.push(body);
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat)), bpp = type === 6 ? 4 : 3, stride = width * bpp + 1;
  let prev = Buffer.alloc(width * bpp), line = null;
  for (let r = 0; r <= Math.min(y, height - 1); r++) {
    const f = raw[r * stride];
    line = Buffer.from(raw.subarray(r * stride + 1, (r + 1) * stride));
    for (let x = 0; x < line.length; x++) {
      const a = x >= bpp ? line[x - bpp] : 0, b = prev[x], c = x >= bpp ? prev[x - bpp] : 0;
      let pr = 0;
      if (f === 1) pr = a; else if (f === 2) pr = b; else if (f === 3) pr = (a + b) >> 1;
      else if (f === 4) {
        const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        pr = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[x] = (line[x] + pr) & 255;
    }
    prev = line;
  }
  const cols = [];
  for (let x = 0; x < width; x++)
    if (line[x * bpp] === 0 && line[x * bpp + 1] === 255 && line[x * bpp + 2] === 0) cols.push(x);
  return cols;
}

const litPixels = (page) => page.evaluate(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let n = 0;
  for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 48) n++;
  return n;
});
const rectOf = (page, sel) => page.evaluate((s) => {
  const r = document.querySelector(s).getBoundingClientRect();
  return { x: r.x, y: r.y, w: r.width, h: r.height };
}, sel);
const visible = (page, sel) => page.evaluate((s) => {
  const e = document.querySelector(s);
  return !!e && !e.hidden && e.getClientRects().length > 0;
}, sel);

// Seeks the live page to `target` (or with `key`), and gives the first picture drawn after it
// (its tick, rgb24 read back from the canvas), the sound that follows (`seconds` of it, from the
// picture's machine time) and the time from the request to that picture, measured in the page.
async function seek(page, target, { key = null, seconds = 0.5 } = {}) {
  const pending = page.evaluate((target, key, seconds) => new Promise((resolve) => {
    const h = window.mode13.host, earlier = h.seekDone;
    const sound = [];
    let picture = null, got = 0;
    const done = () => {
      if (!picture || got < seconds * 22050) return;
      h.capture = null;
      resolve({ ...picture, sound, ms: h.seeks[h.seeks.length - 1].ms, restored: h.seeks[h.seeks.length - 1].restored });
    };
    h.onDrawn = (p) => {
      if (!h.seekDone || h.seekDone === earlier || p.t < h.seekDone.t || picture) return;
      h.onDrawn = null;
      const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
      let rgb = '';
      for (let i = 0; i < d.length; i += 4) rgb += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
      picture = { tick: p.tick, t: p.t, rgb: btoa(rgb) };
      done();
    };
    h.capture = (frames, t, rate) => {
      if (!h.seekDone || h.seekDone === earlier || got >= seconds * 22050) return;
      for (let i = 0; i < frames.length; i++) sound.push(frames[i]);
      got += frames.length;
      done();
    };
    if (key === null) h.requestSeek(target);
    setTimeout(() => resolve(null), 20000);
  }), target, key, seconds);
  if (key !== null) {
    await page.focus('#stage');
    await page.keyboard.press(key);
  }
  const r = await pending;
  if (r) r.rgb = Buffer.from(r.rgb, 'base64');
  return r;
}

// Where `samples` stand in the recording's sound near `tick`: the offset with the most samples
// equal over the first 2000, and how many of all are equal there.
function soundMatch(samples, tick) {
  let best = { at: -1, equal: -1 };
  for (let at = Math.max(0, (tick - 20) * 315); at < (tick + 20) * 315 && at + 2000 < wholeSound.length; at++) {
    let equal = 0;
    for (let i = 0; i < 2000; i += 4) equal += wholeSound[at + i] === samples[i];
    if (equal > best.equal) best = { at, equal };
  }
  let equal = 0, prefix = 0;
  for (let i = 0; i < samples.length; i++) equal += wholeSound[best.at + i] === samples[i];
  while (prefix < samples.length && wholeSound[best.at + prefix] === samples[prefix]) prefix++;
  return { at: best.at, share: equal / samples.length, prefix };
}

async function testSeeking(browser, engine) {
  const page = await openPage(browser, '');
  await page.waitFor('window.mode13Ready', 60);
  await page.click('#start');
  check(await page.waitFor('window.mode13 && window.mode13.host.seekable && window.mode13.host.tick >= 0', 30), 'seeking: the run can seek');
  const { starts, total } = await page.evaluate(() => ({ starts: mode13Timeline.starts, total: mode13Timeline.total }));
  const axis = await page.evaluate(() => [...document.querySelectorAll('#scenes .scene')].map((e) => e.textContent).join(' '));
  check(starts.length === 11 && total > 20000 && axis === '1 2 3 4 5 6 7 8 9 10 11',
        `the timeline marks and numbers the eleven scenes ("${axis}", ${total} ticks)`);
  // A scout runs the whole show unseen while it plays, leaving a checkpoint every 5 s of it.
  const scouted = await page.waitFor('window.mode13.host.scout && window.mode13.host.scout.parked', 90);
  const points = await page.value('window.mode13.host.scout ? window.mode13.host.scout.keeper.count : 0');
  check(scouted && points >= Math.floor(total / 350), `the scout went through the show while it played (${points} checkpoints)`);
  // 20 moments: the first and last second of scenes, the start, the end, and others spread out.
  let seed = 12345;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const targets = [starts[1] + 2, starts[2] + 65, starts[3] - 3, starts[4] - 69, starts[6], starts[7] + 1,
                   starts[8] - 1, starts[9] + 35, starts[10] + 10, total - 30, 5, starts[5] + 40];
  while (targets.length < 20) targets.push(Math.floor(random() * (total - 100)));
  const frames = wholeFrames(targets);
  const latencies = [];
  const results = [];
  for (const target of targets) {
    const r = await seek(page, target);
    if (!r) { results.push(`${target}: no picture`); continue; }
    latencies.push(r.ms);
    const frame = frames.get(r.tick) || wholeFrames([r.tick]).get(r.tick);
    const same = r.rgb.equals(frame);
    const m = soundMatch(r.sound, r.tick);
    results.push({ target, tick: r.tick, same, ms: Math.round(r.ms), restored: r.restored, sound: +(m.share.toFixed(3)), at: m.at - r.tick * 315, prefix: m.prefix, n: r.sound.length });
  }
  console.log(`seeks: ${JSON.stringify(results)}`);
  // The first picture at or after the target: the display is sampled where the show waits, at
  // most once a refresh, so it may be that of a tick or three after.
  const pictures = results.filter((r) => r.same && r.tick >= r.target && r.tick <= r.target + 4).length;
  check(pictures === targets.length, `after each of ${targets.length} seeks the picture shown is the recording's frame of its tick, at most 4 ticks after the target (${pictures} of ${targets.length})`);
  latencies.sort((a, b) => a - b);
  console.log(`seek latency in the page (${engine}): median ${latencies[latencies.length >> 1].toFixed(0)} ms, worst ${latencies[latencies.length - 1].toFixed(0)} ms over ${latencies.length} seeks from checkpoints`);
  // The sound after a seek is the recording's from the seek's tick: for every seek the rest of
  // that tick (the card may have played a few frames of it before the picture came), and the
  // whole half second for many (the live driver places the sounds the show starts afterwards by
  // the card's time, not at their tick's first frame as the recording does).
  const exact = results.filter((r) => r.prefix >= Math.min(r.n, 256)).length;
  const whole = results.filter((r) => r.prefix === r.n).length;
  check(exact === targets.length && whole >= targets.length / 3,
        `the sound after a seek is the recording's from its tick: for ${exact} of ${targets.length} seeks, all the 0.5 s that followed for ${whole}`);
  // Across the wrap: Right 10 s from the last seconds of scene 11 lands at the start of scene 1.
  await seek(page, total - 210);
  const wrap = await seek(page, 0, { key: 'ArrowRight' });
  check(wrap && wrap.tick >= 480 && wrap.tick <= 640 && wrap.rgb.equals(wholeFrames([wrap.tick]).get(wrap.tick)),
        `Right from 3 s before the end wraps to ${wrap && wrap.tick} with the recording's picture`);
  const next = await seek(page, 0, { key: 'PageDown' });
  const home = await seek(page, 0, { key: 'Home' });
  check(next && next.tick >= starts[1] && next.tick <= starts[1] + 4 && home && home.tick <= 4,
        `Page Down goes to the next scene (${next && next.tick} for ${starts[1]}), Home to the start (${home && home.tick})`);
  // Paused: a seek shows the target's picture and the show stays paused there.
  await page.click('#pause');
  await sleep(300);
  const pausedAt = starts[4] + 100;
  const still = await seek(page, pausedAt, { seconds: 0 });
  const held1 = await page.value('window.mode13.host.machineTime');
  await sleep(600);
  const held2 = await page.value('window.mode13.host.machineTime');
  check(still && still.tick >= pausedAt && still.tick <= pausedAt + 4 && still.rgb.equals(wholeFrames([still.tick]).get(still.tick)) &&
        held1 === held2 && await visible(page, '#paused'),
        `a seek while paused shows the recording's picture of ${still && still.tick} and stays paused (machine ${held1} -> ${held2} s)`);
  await page.click('#pause');
  // The pointer over the picture hides after two seconds without motion, and comes back with it.
  const stageBox = await rectOf(page, '#stage');
  await page.mouse.move(stageBox.x + 10, stageBox.y + stageBox.h + 40);
  await page.mouse.move(stageBox.x + stageBox.w / 2, stageBox.y + stageBox.h / 2, { steps: 4 });
  const moving = await page.value(`getComputedStyle(document.getElementById('screen')).cursor`);
  await page.waitFor(`document.getElementById('stage').classList.contains('still')`, 5);
  const hidden = await page.value(`getComputedStyle(document.getElementById('screen')).cursor`);
  await page.mouse.move(stageBox.x + stageBox.w / 2 + 5, stageBox.y + stageBox.h / 2);
  const again = await page.value(`getComputedStyle(document.getElementById('screen')).cursor`);
  check(moving !== 'none' && hidden === 'none' && again !== 'none',
        `the pointer over the picture: ${moving}, after two seconds still ${hidden}, moved ${again}`);
  // Hover and a click on the timeline.
  const box = await rectOf(page, '#timeline');
  await page.mouse.move(box.x + box.w * 0.5, box.y + box.h / 2);
  const tip = await page.value(`document.getElementById('hover').hidden ? '' : document.getElementById('hover').textContent`);
  // A position in whole seconds gone, the length to the nearest second, as the window's title.
  const middle = Math.floor(total / 2), clock = (s) => `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
  const expected = `scene ${starts.filter((x) => x <= middle).length} - ${clock(Math.floor(middle / 70))} / ${clock(Math.round(total / 70))}`;
  check(tip === expected, `hover over the middle of the timeline: "${tip}" (${expected})`);
  const clicked = page.evaluate(() => new Promise((resolve) => {
    const h = window.mode13.host, n = h.seeks.length;
    const t = setInterval(() => { if (h.seeks.length > n) { clearInterval(t); resolve(h.seeks[n]); } }, 20);
  }));
  await page.mouse.click(box.x + box.w * 0.25, box.y + box.h / 2);
  const c = await clicked;
  check(c && Math.abs(c.tick - total / 4) < 70, `a click a quarter along seeks there (${c && c.tick} of ${total})`);
  const valuetext = await page.value(`document.getElementById('timeline').getAttribute('aria-valuetext')`);
  check(/^scene \d+ - \d:\d\d \/ 5:1\d$/.test(valuetext), `the timeline says where the show is ("${valuetext}")`);
  await page.click('#play');
  await page.waitFor('window.mode13.rc !== null', 20);
  await page.close();
}

async function testEngine(engine) {
  engineName = engine;
  const { browser, profile } = await launch(engine);
  try {
    // ---- 1. A recording in the page equals the native one --------------------------------
    {
      const page = await openPage(browser, '?args=' + encodeURIComponent(REC_ARGS.join(' ')));
      check(await page.waitFor('window.mode13Ready', 60), 'the page loads the show');
      await page.click('#start');
      check(await page.waitFor('window.mode13 && window.mode13.rc !== null', 600), 'the recording run ends');
      const web = await page.evaluate(() => {
        const m = window.mode13;
        return { rc: m.rc, output: m.output, live: m.host.live, pictures: m.host.framesMade,
                 download: document.getElementById('download').hidden ? '' : document.getElementById('download').download };
      });
      const webAvi = await recordingOf(page, 'DEMO.AVI');
      check(web.rc === 0 && !web.live, `the page recorded at full speed with exit status 0 (got ${web.rc})`);
      check(webAvi.length > 0 && webAvi.equals(native.avi),
            `the page's AVI (${webAvi.length} bytes) is byte-identical to the native one (${native.avi.length} bytes)`);
      check(web.output.join('\n') + '\n' === native.stdout, `the same report: ${JSON.stringify(web.output)}`);
      check(web.download === 'DEMO.AVI', 'the page offers DEMO.AVI for download');
      check(web.pictures > 0, `the page got the thread back while recording (${web.pictures} pictures shown)`);
      await page.close();
    }

    // ---- 2. Live play, pause, a stall, fullscreen and Esc ---------------------------------
    {
      const page = await openPage(browser, '');
      check(await page.waitFor('window.mode13Ready', 60), 'the page loads the show');
      await page.click('#start');
      check(await page.waitFor('window.mode13 && window.mode13.host.framesShown > 0', 30), 'pictures appear');
      check(await page.evaluate(() => document.activeElement === document.getElementById('stage')),
            'the show has the focus once it plays');
      await sleep(2500);
      const a = await sample(page);
      await sleep(3000);
      const b = await sample(page);
      const seconds = b.clock - a.clock;
      const rate = (b.audio - a.audio) / seconds;
      console.log(`live: ${JSON.stringify(a)} -> ${JSON.stringify(b)}`);
      check(b.audioState === 'running', `the sound plays (audio ${b.audioState})`);
      check(b.shown - a.shown >= 10 * seconds, `pictures keep coming (${b.shown - a.shown} in ${seconds.toFixed(2)} s)`);
      check(b.t > a.t, `machine time moves (${a.t.toFixed(2)} s -> ${b.t.toFixed(2)} s)`);
      check(await litPixels(page) > 500, 'the canvas has lit pixels');
      check(b.rate > 0 && Math.abs(rate - b.rate) < 0.2 * b.rate,
            `sound queued at about the DSP rate (${rate.toFixed(0)} frames/s for ${b.rate} Hz)`);
      check(b.sync >= 0 && b.sync < 0.02,
            `pictures are drawn with the sound heard (mean ${(b.sync * 1000).toFixed(1)} ms apart, max ${(b.syncMax * 1000).toFixed(1)} ms)`);

      // Pause: machine time, pictures and the clock hold; resume goes on.
      await page.click('#pause');
      await sleep(300);
      const p1 = await sample(page);
      await sleep(1500);
      const p2 = await sample(page);
      check(p2.t === p1.t && p2.made === p1.made && Math.abs(p2.clock - p1.clock) < 0.01 &&
            await visible(page, '#paused'),
            `pause holds machine time (${p1.t.toFixed(3)} -> ${p2.t.toFixed(3)} s) and the clock (${p1.clock.toFixed(3)} -> ${p2.clock.toFixed(3)} s)`);
      await page.click('#pause');
      await sleep(1500);
      const p3 = await sample(page);
      check(p3.t > p2.t + 1 && p3.shown > p2.shown + 30 && p3.reanchored === p2.reanchored,
            `resume goes on where it was (${p2.t.toFixed(2)} -> ${p3.t.toFixed(2)} s, no shortfall)`);

      // A page that does not get the thread for 4 s (a busy page): the sound queued (the lead,
      // 1.5 s here) plays on, then the show goes on from where it was rather than racing through the
      // time it missed, and keeps more sound queued.
      await page.evaluate(() => { const end = performance.now() + 4000; while (performance.now() < end); });
      const f = await sample(page);
      await sleep(1500);
      const c = await sample(page);
      console.log(`stalled: ${JSON.stringify(f)} -> ${JSON.stringify(c)}`);
      check(c.shown - f.shown >= 20 && c.t > f.t, `the show goes on after the stall (${c.shown - f.shown} pictures)`);
      // (Under Firefox's mock audio device the clock does not keep wall time through such a stall,
      // so less is skipped there.)
      check(c.reanchored > p3.reanchored && c.t - p3.t < c.clock - p3.clock - 0.2 && c.lead > p3.lead,
            `the time the queue did not cover was skipped, not caught up (machine ${(c.t - p3.t).toFixed(2)} s, clock ${(c.clock - p3.clock).toFixed(2)} s), lead ${p3.lead.toFixed(2)} -> ${c.lead.toFixed(2)} s`);

      // Hidden (told as a browser tells a background tab, which then gets no refreshes): nothing
      // is drawn and time goes on; the pictures whose sound has been heard are let go, so that
      // the tab shown again draws the current picture at once, not one from before it was hidden.
      await page.evaluate(() => {
        Object.defineProperty(document, 'hidden', { get: () => true, configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await sleep(300);
      const h1 = await sample(page);
      let held = 0, oldest = 0;
      for (let i = 0; i < 10; i++) {
        await sleep(300);
        const q = await page.evaluate(() => {
          const h = window.mode13.host;
          return { n: h.queue.length, age: h.queue.length ? h.heard() - h.queue[0].t : 0, lead: h.lead };
        });
        held = Math.max(held, q.n - (q.lead + 0.1) * 70);
        oldest = Math.max(oldest, q.age);
      }
      const h2 = await sample(page);
      check(h2.shown === h1.shown && h2.t > h1.t + 2 && held <= 2 && oldest < 0.1,
            `hidden: nothing drawn (${h2.shown - h1.shown}), machine time goes on, the queue holds no picture already heard (oldest ${(oldest * 1000).toFixed(0)} ms, ${held.toFixed(0)} over the lead)`);
      const back = await page.evaluate(() => new Promise((resolve) => {
        const h = window.mode13.host, from = performance.now();
        h.onDrawn = (p) => { h.onDrawn = null; resolve({ ms: performance.now() - from, behind: h.heard() - p.t }); };
        delete document.hidden;
        document.dispatchEvent(new Event('visibilitychange'));
        setTimeout(() => resolve({ ms: -1, behind: 0 }), 2000);
      }));
      check(back.ms >= 0 && back.ms <= 100 && Math.abs(back.behind) < 0.03,
            `shown again: the current picture within ${back.ms.toFixed(0)} ms (${(back.behind * 1000).toFixed(1)} ms from the sound heard)`);

      // The status line, a live region, is not rewritten while its words stay the same.
      const writes = await page.evaluate(() => new Promise((resolve) => {
        let n = 0;
        const watch = new MutationObserver((m) => { n += m.length; });
        watch.observe(document.getElementById('status'), { childList: true, characterData: true, subtree: true });
        setTimeout(() => { watch.disconnect(); resolve(n); }, 1500);
      }));
      check(writes === 0, `the status line is left alone while it says the same (${writes} writes in 1.5 s)`);
      const playing = await axeFindings(page);
      check(playing.length === 0, `axe-core finds nothing while the show plays ${JSON.stringify(playing)}`);

      // Mute and volume from the keys while the show has focus.
      await page.focus('#stage');
      await page.keyboard.press('KeyM');
      await sleep(200);
      const mutedGain = await page.value('window.mode13Volume()');
      await page.keyboard.press('KeyM');
      await page.keyboard.press('ArrowDown');
      await sleep(200);
      const volume = await page.evaluate(() => [document.getElementById('volume').value, window.mode13Volume()]);
      check(mutedGain < 0.01 && volume[0] === '70' && Math.abs(volume[1] - 0.49) < 0.02,
            `M mutes (gain ${mutedGain.toFixed(3)}), M again and Down: volume ${volume[0]} (gain ${volume[1].toFixed(2)})`);

      // Keys outside the show's focus are the page's: Escape on the bar does not end the run.
      await page.focus('#volume');
      await page.keyboard.press('Escape');
      await sleep(300);
      check(await page.value('window.mode13.rc === null'), 'Esc outside the show leaves it playing');

      // Fullscreen: the keys go with the picture; the first Esc leaves it, the second ends the run.
      await page.click('#fullscreen');
      const full = await page.waitFor('document.fullscreenElement', 5);
      check(full, 'the Fullscreen control makes the show fullscreen');
      await sleep(200);
      await page.keyboard.press('KeyM');
      await sleep(200);
      const fullMuted = await page.value('window.mode13Volume()');
      await page.keyboard.press('KeyM');
      const cursor = await page.evaluate(() => getComputedStyle(document.getElementById('screen')).cursor);
      check(fullMuted < 0.01 && await page.value(`document.activeElement === document.getElementById('stage')`),
            `after the Fullscreen control the keys reach the show without a click (M: gain ${fullMuted.toFixed(3)})`);
      check(cursor === 'none', `no pointer over the picture in fullscreen (${cursor})`);
      await page.focus('#stage');
      await page.keyboard.press('Escape');
      await page.waitFor('!document.fullscreenElement', 5);
      await sleep(300);
      check(full && await page.value('!document.fullscreenElement && window.mode13.rc === null'),
            'the first Esc leaves fullscreen and the show goes on');
      await page.focus('#stage');
      await page.keyboard.press('Escape');
      check(await page.waitFor('window.mode13.rc !== null', 20), 'the second Esc ends the run');
      check(await page.value('window.mode13.rc') === 0, 'with exit status 0');
      check(await page.value('window.mode13.host.gaps') <= c.reanchored + 2,
            `the sound has holes only where the stall was (${await page.value('window.mode13.host.gaps')})`);

      // ---- 3. The Record control, 30 s, in the same page ----------------------------------
      await page.select('#length', '30');
      await page.click('#record');
      check(await page.waitFor(`window.mode13.args.includes('/REC') && window.mode13.host.recordedFrames > 0`, 60),
            'the Record control runs a recording');
      const during = await page.evaluate(() => ({
        overlay: !document.getElementById('start').hidden,
        progress: document.getElementById('recorded').value,
        text: document.getElementById('recorded-text').textContent }));
      check(!during.overlay, 'no overlay over the recording in progress');
      await page.click('#stage');
      await page.waitFor(`document.getElementById('recorded').value > 0`, 10);
      const share = await page.value(`document.getElementById('recorded').value`);
      const shareText = await page.value(`document.getElementById('recorded-text').textContent`);
      check(share > 0 && share <= 1 && /%/.test(shareText),
            `progress as a share of the whole (${(share * 100).toFixed(0)} %, "${shareText}")`);
      check(await page.waitFor(`window.mode13.rc !== null`, 600), 'the recording ends');
      const recAvi = await recordingOf(page, 'DEMO.AVI');
      check(await page.value('window.mode13.rc') === 0 && recAvi.equals(native30.avi),
            `a click on the picture did not end it, and it wrote the same ${recAvi.length} bytes as the native recording`);
      check(await visible(page, '#download'), 'the download is offered');
      await page.click('#play');
      check(await page.waitFor('window.mode13.host.framesShown > 5', 30), 'play again after a recording');
      check(await visible(page, '#download'), 'the download stays offered during the next run');
      await page.click('#play');
      check(await page.waitFor('window.mode13.rc !== null', 20), 'the Stop control ends the run');
      check(await visible(page, '#download'), 'and after it');
      await page.close();
    }

    // ---- 4. Options ---------------------------------------------------------------------
    // The show's own parser reads them (its messages), and the page refuses what it refuses, an
    // option it does not know, and a command line longer than it takes; the message fits its box
    // whatever was typed, and no loading bar is left under it.
    const BAD = [['/SCENE 99', /^\/SCENE 99: expected a scene number from 1 to 11\.$/],
                 ['/TIME 5', /add \/REC/],
                 ['/REC /TIME x', /^\/TIME x: expected seconds or minutes:seconds/],
                 ['/BOGUS', /^Unknown option "\/BOGUS"/],
                 ['/REC /FAST /' + 'Y'.repeat(3000), /^Unknown option "\/Y{39}\u2026"/],
                 ['/SCENE ' + '9'.repeat(5000), /^The options are 5007 characters long: the page takes at most 4096\.$/]];
    for (const [args, message] of BAD) {
      const page = await openPage(browser, '?args=' + encodeURIComponent(args));
      await page.waitFor('window.mode13Ready', 60);
      await page.evaluate(() => document.getElementById('start').click());
      await sleep(300);
      const r = await page.evaluate(() => {
        const box = document.getElementById('message'), bar = document.getElementById('loading');
        return { ran: !!window.mode13, text: box.textContent, shown: !box.hidden,
                 fits: box.scrollWidth <= box.clientWidth, bar: !bar.hidden && bar.getClientRects().length > 0,
                 disabled: document.getElementById('start').disabled };
      });
      check(!r.ran && r.shown && r.disabled && r.fits && !r.bar && message.test(r.text),
            `"${args.slice(0, 60)}": no run, the message "${r.text.slice(0, 100)}" fits its box (${r.fits}), no loading bar (${!r.bar})`);
      await page.close();
    }
    {
      // A long command line is read whole: /SCENE 3 given 420 times starts at scene 3.
      const page = await openPage(browser, '?args=' + encodeURIComponent('/SCENE 3 '.repeat(420)));
      await page.waitFor('window.mode13Ready', 60);
      await page.click('#start');
      await page.waitFor('window.mode13 && window.mode13.host.framesShown > 0', 30);
      const r = await page.evaluate(() => ({ args: window.mode13.args, message: document.getElementById('message').hidden }));
      check(r.args === '/SCENE 3' && r.message, `"/SCENE 3 " x420 runs as ${JSON.stringify(r.args)}`);
      await page.click('#play');
      await page.waitFor('window.mode13.rc !== null', 20);
      await page.close();
    }
    {
      // A recording at real-time pace says that it records, and how far.
      const page = await openPage(browser, '?args=' + encodeURIComponent('/REC x.avi /TIME 3'));
      await page.waitFor('window.mode13Ready', 60);
      await page.click('#start');
      const shown = await page.waitFor(`!document.getElementById('rec').hidden && !document.getElementById('progress').hidden &&
                                        document.getElementById('recorded').value > 0.2`, 20);
      const r = await page.evaluate(() => ({ live: window.mode13.host.live, rec: document.getElementById('rec').textContent,
                                             text: document.getElementById('recorded-text').textContent,
                                             status: document.getElementById('status').textContent }));
      check(shown && r.live && /REC \d+ %/.test(r.rec) && /of 210 frames/.test(r.text) && /^Recording x\.avi/.test(r.status),
            `a paced recording shows it records and how far (${JSON.stringify(r)})`);
      check(await page.waitFor('window.mode13.rc !== null', 30) && await page.value(`document.getElementById('download').download === 'x.avi'`) &&
            await page.value(`document.getElementById('rec').hidden`), 'and offers x.avi when it is done');
      await page.close();
    }
    {
      const page = await openPage(browser, '?args=' + encodeURIComponent('/?'));
      await page.waitFor('window.mode13Ready', 60);
      const text = await page.value(`document.getElementById('message').textContent`);
      check(/\/SCENE n/.test(text) && !/BLASTER|MODE13_/.test(text), 'the page lists its options for /?');
      await page.close();
    }
    {
      const page = await openPage(browser, '?args=--version');
      await page.waitFor('window.mode13Ready', 60);
      await page.click('#start');
      await page.waitFor('window.mode13 && window.mode13.rc !== null', 30);
      const status = await page.value(`document.getElementById('status').textContent`);
      // The build stamp is each build's own (its date and time, unless SOURCE_DATE_EPOCH is set).
      const stamp = (v) => v.replace(/\(build .*\)$/, (m) => m.replace(/\d/g, '0'));
      check(stamp(status) === stamp(nativeVersion), `--version prints the native version line ("${status}")`);
      await page.close();
    }
    {
      const page = await openPage(browser, '?args=' + encodeURIComponent('/REC ../x"y<b>.avi /FAST /TIME 1'));
      await page.waitFor('window.mode13Ready', 60);
      await page.click('#start');
      await page.waitFor('window.mode13 && window.mode13.rc !== null', 120);
      const r = await page.evaluate(() => ({ rc: window.mode13.rc, files: Object.keys(window.mode13.files || {}),
                                             download: document.getElementById('download').download,
                                             b: document.querySelectorAll('#bar b, #message b').length }));
      check(r.rc === 0 && r.files.join() === 'x_y_b_.avi' && r.download === 'x_y_b_.avi' && r.b === 0,
            `a recording's name is reduced to a plain file name (${JSON.stringify(r)})`);
      await page.close();
    }

    // ---- 6. Seeking ---------------------------------------------------------------------
    await testSeeking(browser, engine);

    // ---- 5. Layout, loading, file://, sound permission ------------------------------------
    {
      // Whole device pixels at a device pixel ratio of 1.25.
      const page = await openPage(browser, '', { width: 1280, height: 720, deviceScaleFactor: 1.25 });
      await page.waitFor('window.mode13Ready', 60);
      const r = await rectOf(page, '#screen');
      const dw = Math.round(r.w * 1.25), dh = Math.round(r.h * 1.25);
      check(dw % 320 === 0 && dw / 320 >= 2 && dh * 4 === dw * 3 && Math.abs(r.w * 1.25 - dw) < 0.01,
            `whole device pixels at 1.25: ${dw} x ${dh} device pixels (${r.w} x ${r.h} CSS)`);
      await page.close();
    }
    for (const [dpr, w, h] of [[3, 1280, 720], [1.75, 800, 600], [2.5, 1013, 677], [1, 1013, 677]]) {
      // Whole device pixels at any ratio: the canvas filled green covers exactly a whole scale
      // of 320 device pixels, no edge column half drawn.
      const page = await openPage(browser, '', { width: w, height: h, deviceScaleFactor: dpr });
      await page.waitFor('window.mode13Ready', 60);
      const r = await page.evaluate(() => {
        document.getElementById('start').style.setProperty('display', 'none', 'important');
        document.getElementById('stage').style.background = '#f0f';
        const c = document.getElementById('screen'), x = c.getContext('2d');
        x.fillStyle = '#0f0';
        x.fillRect(0, 0, 320, 200);
        const b = c.getBoundingClientRect();
        return { x: b.x, y: b.y, w: b.width, h: b.height };
      });
      await sleep(200);
      const shot = await page.screenshot({ clip: { x: 0, y: r.y + r.h / 2, width: w, height: 1 } });
      const cols = greenColumns(Buffer.from(shot), 0);
      const exact = cols.length > 0 && cols.length === cols[cols.length - 1] - cols[0] + 1;
      const width = Math.round(r.w * dpr);
      check(exact && cols.length === width && (width % 320 === 0 || width < 640) && Math.abs(cols[0] - r.x * dpr) < 0.01 + 1e-3 * dpr,
            `whole device pixels at ${dpr}: the picture covers ${cols.length} device columns from ${cols[0]} (${width} expected from ${(r.x * dpr).toFixed(2)})`);
      await page.close();
    }
    {
      // Before play: axe-core finds nothing, the picture has a name, every control is 24 CSS
      // pixels at least.
      const page = await openPage(browser, '', { width: 1280, height: 720 });
      await page.waitFor('window.mode13Ready', 60);
      const found = await axeFindings(page);
      check(found.length === 0, `axe-core finds nothing in the page ${JSON.stringify(found)}`);
      const small = await page.evaluate(() => [...document.querySelectorAll('#bar button, #bar select, #bar input, #bar a, #timeline')]
        .filter((e) => e.getClientRects().length > 0)
        .map((e) => { const b = e.getBoundingClientRect(); return { id: e.id, w: b.width, h: b.height }; })
        .filter((b) => b.w < 24 || b.h < 24));
      const name = await page.evaluate(() => { const c = document.getElementById('screen'); return c.getAttribute('role') + ': ' + c.getAttribute('aria-label'); });
      check(small.length === 0, `every control at least 24 x 24 CSS px ${JSON.stringify(small)}`);
      check(/^img: .+/.test(name), `the picture has a name ("${name}")`);
      await page.close();
    }
    for (const [w, h, name] of [[1280, 720, 'web-1280x720.png'], [390, 844, 'web-390x844.png'], [844, 390, 'web-844x390.png']]) {
      const phone = w < 1000;
      const page = await openPage(browser, '', { width: w, height: h, isMobile: phone, hasTouch: phone });
      await page.waitFor('window.mode13Ready', 60);
      const before = await rectOf(page, '#screen');
      await page.click('#start');
      await page.waitFor('window.mode13 && window.mode13.host.framesShown > 0', 30);
      await sleep(2500);
      const after = await rectOf(page, '#screen');
      const bar = await rectOf(page, '#bar');
      const status = await page.value(`document.getElementById('status').textContent`);
      check(before.x === after.x && before.y === after.y && before.w === after.w,
            `${w}x${h}: the canvas does not move when play starts (${JSON.stringify(before)} -> ${JSON.stringify(after)})`);
      check(after.y + after.h <= bar.y + 0.5 || after.x + after.w <= bar.x + 0.5,
            `${w}x${h}: the controls do not cover the picture`);
      if (w === 390) {
        check(after.w >= 0.97 * w, `portrait phone: the canvas fills the width (${after.w} of ${w})`);
        // Touch emulation (which the media queries see) is Chromium's only.
        if (engine === 'chromium') check(!/Esc|Space/.test(status), `no keys mentioned on a touch screen ("${status}")`);
      }
      if (w === 844) check(after.w >= 0.5 * w, `landscape phone: the canvas spans ${(100 * after.w / w).toFixed(0)} % of the width`);
      if (w === 1280) check(after.w === 640 || after.w === 960, `desktop: whole-number scale (${after.w} x ${after.h})`);
      if (opts.screenshots && engine === 'chromium') {
        await page.screenshot({ path: path.join(opts.screenshots, name) });
        console.log(`screenshot: ${path.join(opts.screenshots, name)}`);
      }
      await page.click('#play');
      await page.waitFor('window.mode13.rc !== null', 20);
      await page.close();
    }
    {
      // Loading: the start control waits for the files and the bar shows how far they are.
      serving.slow = true;
      serving.plain = true;
      const page = await openPage(browser, '');
      const loading = await page.waitFor(`document.getElementById('loading').value > 0 &&
                                          document.getElementById('loading').value < 1`, 20);
      const early = await page.evaluate(() => ({ disabled: document.getElementById('start').disabled,
                                                 text: document.getElementById('start-text').textContent }));
      check(loading && early.disabled && /Loading/.test(early.text),
            `while loading: progress shown, start disabled ("${early.text}")`);
      check(await page.waitFor('window.mode13Ready', 60) && !(await page.value(`document.getElementById('start').disabled`)),
            'once loaded the start control is enabled');
      serving.slow = false;
      serving.plain = false;
      await page.close();
    }
    {
      // Served precompressed: the bar still shows how far, in bytes transferred of the whole.
      serving.slow = true;
      const packed = ['mode13.wasm', 'mode13.data'].reduce((a, n) => a + fs.statSync(path.join(site, n + '.gz')).size, 0);
      const page = await openPage(browser, '');
      const loading = await page.waitFor(`document.getElementById('loading').value > 0 &&
                                          document.getElementById('loading').value < 1`, 20);
      const text = await page.value(`document.getElementById('start-text').textContent`);
      const of = /of (\d+\.\d) MB/.exec(text);
      check(loading && of && +of[1] === +(packed / 1048576).toFixed(1),
            `gzipped transfer: progress shown against the ${(packed / 1048576).toFixed(1)} MB transferred ("${text}")`);
      check(await page.waitFor('window.mode13Ready', 60), 'and the show loads');
      serving.slow = false;
      await page.close();
    }
    {
      const page = await openPage(browser, '', undefined, 'file://' + path.join(site, 'index.html'));
      await sleep(500);
      const status = await page.value(`document.getElementById('status').textContent`);
      check(/python3 -m http.server/.test(status), `opened as file://: "${status}"`);
      await page.close();
    }
    {
      // Sound the browser does not let start (no user gesture yet): "click for sound" brings it.
      // Headless browsers let a page's sound start without a gesture, so the page gets an
      // AudioContext that refuses its first resume() and stays suspended, as such a browser's does.
      const page = await browser.newPage();
      await page.evaluateOnNewDocument(() => {
        const Real = window.AudioContext;
        window.AudioContext = class extends Real {
          constructor(options) {
            super(options);
            this.suspend();
            let refused = false;
            const resume = this.resume.bind(this);
            this.resume = () => {
              if (refused) return resume();
              refused = true;
              return Promise.reject(new DOMException('no user gesture', 'NotAllowedError'));
            };
          }
        };
      });
      await page.goto(`${origin}/index.html`);
      page.waitFor = async (expression, seconds) => {
        for (let t = 0; t < seconds * 10; t++) {
          if (await page.evaluate(`!!(${expression})`)) return true;
          await sleep(100);
        }
        return false;
      };
      await page.waitFor('window.mode13Ready', 60);
      await page.click('#start');
      await page.waitFor('window.mode13 && window.mode13.host.framesShown > 0', 30);
      await sleep(800);
      const blocked = await page.evaluate('window.mode13AudioState()');
      check(blocked !== 'running' && await visible(page, '#sound'),
            `sound blocked (${blocked}): "click for sound" is offered`);
      const t1 = await page.evaluate('window.mode13.host.machineTime');
      await page.click('#sound');
      check(await page.waitFor(`window.mode13AudioState() === 'running'`, 5) &&
            await page.waitFor(`document.getElementById('sound').hidden`, 2),
            'a click on it starts the sound');
      const s1 = await page.evaluate('window.mode13.host.audioFrames');
      await sleep(1500);
      const s2 = await page.evaluate('[window.mode13.host.audioFrames, window.mode13.host.machineTime]');
      check(s2[0] > s1 + 10000 && s2[1] > t1, `and the sound flows (${s2[0] - s1} frames in 1.5 s), the show going on`);
      await page.click('#play');
      await page.waitFor('window.mode13.rc !== null', 20);
      await page.close();
    }
  } finally {
    await browser.close();
    await sleep(500);
    const left = processesOf(profile);
    check(left.length === 0, `no browser process left (${left.length}) ${left.slice(0, 3).join(' | ')}`);
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}

try {
  for (const engine of opts.engines.split(',').filter(Boolean)) {
    try {
      await testEngine(engine);
    } catch (e) {
      console.log(`FAIL [${engine}] ` + (e.stack || e));
      failures++;
    }
  }
  engineName = 'all';
  const outside = requests.filter((u) => !u.startsWith(origin + '/') && !/^(data|blob|about|file):/.test(u));
  check(outside.length === 0, `no request outside the page's folder (${requests.length} requests) ${outside.join(' ')}`);
  check(problems.length === 0, `no errors in the page ${problems.join('; ')}`);
  console.log(`transferred: ${serving.bytes} bytes (${serving.plainBytes} uncompressed)`);
} finally {
  server.close();
  fs.rmSync(wholeDir, { recursive: true, force: true });
}
console.log(failures ? `${failures} web check(s) failed` : 'web checks passed');
process.exit(failures ? 1 : 0);
