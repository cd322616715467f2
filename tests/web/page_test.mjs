// The web page in a real browser: Debian's chromium, headless, driven by playwright-core. The
// page's picture and screenshot are compared with the headless program's for the same keys and
// times, byte for byte, and its WAV byte for byte; the page's own figures (size, time to the first frame, long tasks, how its
// sound keeps step) are measured and written to $TITLESHOW_WEB_FIGURES when that is set.
//
// Environment: TITLESHOW_PAGE (build-web/titleshow.html), TITLESHOW_BIN (build/titleshow),
// CHROMIUM (default /usr/bin/chromium).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';

import * as common from './common.mjs';
import {
  assertHeardFromTheStart, assertInStepAtTheOutput, assertKeysReachTheHandler, assertSameWav, badOptions, barePage, canvasPixels, message, pagePath,
  pageUrl, pngPixels, serve, state, timeLoads, writeFigures,
} from './common.mjs';

const figures = {};
let browser;
let scratch;

// ---- Helpers ------------------------------------------------------------------------------

// Runs the headless program in the scratch folder; returns the bytes of the files it wrote.
const headless = (args, files) => common.headless(scratch, args, files);

async function open(query = '', url = pageUrl) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  await page.goto(url + query);
  await page.waitForFunction(() => ['ready', 'error'].includes(document.body.dataset.state));
  page.problems = problems;
  return page;
}

async function waitForState(page, wanted, timeout = 60000) {
  await page.waitForFunction((s) => document.body.dataset.state === s, wanted, { timeout });
}

// The click that starts the show (and lets it make a sound).
async function start(page) {
  await page.click('#stage');
  await page.waitForFunction(() => TitleShow.started && document.body.dataset.state !== 'ready');
}

async function download(page, button) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  return fs.readFileSync(await file.path());
}

// An init script: notes every long task the page has, [start ms, duration ms], in longTasks.
function observeLongTasks() {
  window.longTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.longTasks.push([e.startTime, e.duration]);
  }).observe({ type: 'longtask', buffered: true });
}

// An init script: a sound card that plays as fast as the page queues sound, for a long run in
// little time. Its clock stands a fixed 90 ms behind the end of what was queued (or moves with
// the wall clock while that is behind it), so the page always finds its queue short of the
// target and runs the show as fast as the processor lets it, yielding as it does with a real one.
function fastSpeaker() {
  const lead = 0.09;
  class FastContext {
    constructor(options) {
      this.sampleRate = options?.sampleRate || 48000;
      this.state = 'suspended';
      this.destination = {};
      this.end = 0;
      this.started = performance.now();
    }
    get currentTime() {
      return Math.max((performance.now() - this.started) / 1000, this.end - lead);
    }
    resume() {
      this.state = 'running';
      return Promise.resolve();
    }
    suspend() {
      this.state = 'suspended';
      return Promise.resolve();
    }
    createBuffer(channels, frames, rate) {
      const data = new Float32Array(frames);
      return { duration: frames / rate, getChannelData: () => data };
    }
    createBufferSource() {
      const context = this;
      return {
        buffer: null,
        connect() {},
        start(when) { context.end = Math.max(context.end, when + this.buffer.duration); },
      };
    }
  }
  window.AudioContext = FastContext;
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'titleshow-web-'));
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium' });
});

after(async () => {
  await browser?.close();
  fs.rmSync(scratch, { recursive: true, force: true });
  writeFigures(figures);
});

// ---- The page -----------------------------------------------------------------------------

describe('the page opened', () => {
  test('is one file under 600 KB that needs nothing beside it', () => {
    const size = fs.statSync(pagePath).size;
    figures.pageBytes = size;
    assert.ok(size < 600 * 1024, `${size} bytes`);
    const html = fs.readFileSync(pagePath, 'utf8');
    assert.doesNotMatch(html, /<script[^>]+src=|\.wasm["']\s*\)|<link[^>]+href="(?!data:)/);
    // The program's icon is the page's, inside it.
    assert.match(html, /<link rel="icon" type="image\/png"[^>]+href="data:image\/png;base64,/);
  });

  // Its time to the first picture, beside a bare page's (common.timeLoads).
  async function bareTime(url) {
    const context = await browser.newContext();
    const other = await context.newPage();
    await other.goto(url);
    const at = await other.evaluate(() => window.at);
    await context.close();
    return at;
  }

  test('from disk shows the title with a prompt', async () => {
    const bare = path.join(scratch, 'bare.html');
    fs.writeFileSync(bare, barePage);
    Object.assign(figures, await timeLoads('firstFrame', {
      bareTime,
      bareUrl: pathToFileURL(bare).href,
      open: () => open(),
      close: (page) => page.context().close(),
      async check(page) {
        assert.equal(await state(page), 'ready');
        assert.match(await message(page), /click or press a key/i);
        // The picture behind the prompt is the show's title, not the black of its start.
        const pixels = await canvasPixels(page);
        assert.ok(pixels.some((v, k) => k % 4 !== 3 && v !== 0), 'the picture is black');
        assert.deepEqual(page.problems, []);
      },
    }));
  });

  test('from a static web server starts the same way, asking it for nothing more', async () => {
    // The bare page the times are measured beside is the test's, not the page's asking.
    const asked = [];
    const files = { '/titleshow.html': fs.readFileSync(pagePath), '/bare.html': barePage };
    const server = await serve(files, (url) => url !== '/bare.html' && asked.push(url));
    try {
      Object.assign(figures, await timeLoads('firstFrameHttp', {
        bareTime,
        bareUrl: `${server.at}/bare.html`,
        open: () => open('', `${server.at}/titleshow.html`),
        close: (page) => page.context().close(),
        async check(page, i) {
          assert.equal(await state(page), 'ready');
          if (i === 0) {
            // The browser would ask for /favicon.ico by now if the page declared no icon.
            await page.waitForTimeout(1000);
            assert.deepEqual(asked, ['/titleshow.html']);
          }
        },
      }));
    } finally {
      server.close();
    }
  });

  test('with a bad option says which and how to mend it', async () => {
    const cases = [
      ...badOptions,
      // A page has no --help: the sentence names the keys.
      ['?keys=warp@1', /unknown key 'warp' \(the keys are esc, 0-9, .*a-z.*f1-f12.*menu\)/],
    ];
    for (const [query, says] of cases) {
      const page = await open(query);
      assert.equal(await state(page), 'error', query);
      assert.match(await message(page), says, query);
      await page.context().close();
    }
  });
});

// ---- The show in it -----------------------------------------------------------------------

describe('the show in the page', () => {
  test('held at 3 s shows the headless picture at 3 s, and its screenshot is that picture at 4:3',
       async () => {
         const { 'at3.png': png } =
             headless(['--seconds', '3.1', '--png-at', '3:at3.png'], ['at3.png']);
         const { 'at3.png': shot } = headless(
             ['--seconds', '3.1', '--png-at-format', '4:3', '--png-at', '3:at3.png'], ['at3.png']);
         const page = await open('?pause-at=3&clock=12:00:00.00');
         await start(page);
         await waitForState(page, 'paused');
         assert.equal(await page.evaluate(() => TitleShow.seconds), 3);
         assert.deepEqual(await canvasPixels(page), await pngPixels(page, png));
         assert.ok((await download(page, '#screenshot')).equals(shot));
         // A key goes on from the hold (Space would press the button that has the focus).
         await page.keyboard.press('KeyG');
         await waitForState(page, 'running');
         await page.waitForFunction(() => TitleShow.seconds > 3.1);
         await page.context().close();
       });

  // The hold falls at the very time asked for, as --png-at takes its picture: just before the
  // animation flips (and just before the title first shows) the page shows what headless does,
  // not the picture of the next retrace.
  test('held just before the picture changes shows the headless picture at that time', async () => {
    const cases = [
      { at: 1.799, next: 1.8, says: 'Paused at 1.799 s.' },
      { at: 0.0449, next: 0.06, says: 'Paused at 0.0449 s.' },
    ];
    for (const { at, next, says } of cases) {
      const { 'at.png': png, 'next.png': later } = headless(
          ['--seconds', '2', '--png-at', `${at}:at.png`, '--png-at', `${next}:next.png`],
          ['at.png', 'next.png']);
      assert.ok(!png.equals(later), `the picture changes between ${at} s and ${next} s`);
      const { 'at.png': shot } = headless(
          ['--seconds', '2', '--png-at-format', '4:3', '--png-at', `${at}:at.png`], ['at.png']);
      const page = await open(`?pause-at=${at}&clock=12:00:00.00`);
      await start(page);
      await waitForState(page, 'paused');
      assert.ok(Math.abs(await page.evaluate(() => TitleShow.seconds) - at) < 1e-6);
      assert.match(await message(page), new RegExp('^' + says.replace(/\./g, '\\.')));
      assert.deepEqual(await canvasPixels(page), await pngPixels(page, png), `at ${at} s`);
      assert.ok((await download(page, '#screenshot')).equals(shot), `screenshot at ${at} s`);
      await page.context().close();
    }
  });

  // The sound's bits come from the program alone (the resampler's filter, computed the same
  // way everywhere, its fixed order of arithmetic, and for Woody's and MAME's drums the C
  // library's generator, started afresh for every run with the native C library's sequence):
  // with every core, the page's WAV is the headless one byte for byte, the header, every sample
  // and the release tail, and "Run it again" saves the same file again.
  test('given a whole run with Esc at 8 s, the sound saved is the headless WAV byte for byte, with every core and in a second run', async () => {
    for (const opl of ['nuked', 'woody', 'mame']) {
      const { 'esc8.wav': wav } =
          headless(['--keys', 'esc@8', '--opl', opl, '--wav', 'esc8.wav'], ['esc8.wav']);
      const page = await open(`?keys=esc@8&clock=12:00:00.00&opl=${opl}`);
      await start(page);
      await waitForState(page, 'ended', 60000);
      assert.equal(await page.evaluate(() => TitleShow.exitCode), 0);
      // At the end, too, the sound made stood the mix's delay behind the clock, and no more.
      const sync = await page.evaluate(() => TitleShow.sync);
      assert.ok(Math.abs(sync.offsetMs) <= 1000 / 48000 + 1e-9,
                `${opl}: A/V offset ${sync.offsetMs} ms at the end`);
      const wavFigures = {};
      assertSameWav(await download(page, '#sound'), wav, wavFigures, opl);
      if (opl === 'nuked') Object.assign(figures, wavFigures);
      await page.click('#again');
      await waitForState(page, 'running');
      await waitForState(page, 'ended', 60000);
      assertSameWav(await download(page, '#sound'), wav, {}, `${opl}, run again`);
      assert.deepEqual(page.problems, [], opl);
      await page.context().close();
    }
  });

  test('keys pressed in the page reach the show\'s keyboard handler', async () => {
    const page = await open();
    await start(page);
    await assertKeysReachTheHandler(page, (fn) => page.waitForFunction(fn));
    await page.context().close();
  });

  test('Esc pressed in the page fades out and ends the program with exit code 0', async () => {
    const page = await open();
    await start(page);
    await page.waitForFunction(() => TitleShow.seconds > 1);
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended', 30000);
    assert.equal(await page.evaluate(() => TitleShow.exitCode), 0);
    assert.match(await message(page), /^The show has ended\./);
    // The end is text mode; the offer to run again starts the show anew.
    assert.deepEqual(
        await page.evaluate(() => [document.getElementById('screen').width,
                                   document.getElementById('screen').height]),
        [720, 400]);
    await page.click('#again');
    await page.waitForFunction(() => document.body.dataset.state === 'running');
    await page.waitForFunction(() => TitleShow.seconds > 0.5);
    assert.deepEqual(page.problems, []);
    await page.context().close();
  });

  // The mix's output trails the virtual clock by its resampler's delay; the page takes that
  // from its sound queue's 100 ms, as the window does, so the sound reaches the speaker in step
  // with the picture. The virtual clock keeps the audio context's pace: the two move together.
  test('keeps the sound in step with the picture: the queue less the mix\'s delay, no drift',
       async () => {
         const page = await open('?audio-rate=48000');
         await start(page);
         const clocks = () => page.evaluate(() => ({
           virtual: TitleShow.seconds,
           audio: TitleShow.audio.ctx.currentTime,
           ahead: TitleShow.audioAhead(),
           sync: TitleShow.sync,
         }));
         await page.waitForFunction(() => TitleShow.seconds > 1);
         const first = await clocks();
         assert.ok(first.ahead >= 0, 'the audio context plays');
         figures.clickToFirstSoundMs = await assertHeardFromTheStart(page);
         await page.waitForFunction(() => TitleShow.seconds > 7, null, { timeout: 30000 });
         const later = await clocks();
         const { sync } = later;
         const rate = 48000;
         const frame = 1 / rate;
         // The delay taken is the mix's: what the sound made stands behind the clock (to the
         // frame that rounding the clock to frames makes), a whole number of frames.
         assert.ok(sync.taken > 0 && sync.taken < 0.05, `${sync.taken} s taken`);
         assert.ok(Math.abs(sync.taken * rate - Math.round(sync.taken * rate)) < 1e-6);
         assert.ok(Math.abs(sync.target + sync.taken - 0.1) < 1e-9,
                   `target ${sync.target} s with ${sync.taken} s taken`);
         assert.ok(Math.abs(sync.behind / rate - sync.taken) <= frame + 1e-12,
                   `${sync.behind} frames behind, ${sync.taken * rate} taken`);
         // One frame, less the rounding of the milliseconds it is given in.
         assert.ok(Math.abs(sync.offsetMs) <= 1000 * frame + 1e-9, `A/V offset ${sync.offsetMs} ms`);
         // No drift: the same offset from the clock at 5 s as now, and the virtual clock moved
         // as far as the speaker did.
         assert.ok(sync.behindAt5s >= 0 && Math.abs(sync.behind - sync.behindAt5s) <= 1,
                   `${sync.behindAt5s} frames behind at 5 s, ${sync.behind} now`);
         const moved = (later.virtual - first.virtual) - (later.audio - first.audio);
         assert.ok(Math.abs(moved) < 0.05,
                   `the virtual clock moved ${moved * 1000} ms more than the speaker's`);
         figures.avOffsetMs = sync.offsetMs;
         figures.avAtOutput = await assertInStepAtTheOutput(page);
         figures.delayTakenMs = sync.taken * 1000;
         figures.queueTargetMs = sync.target * 1000;
         figures.clockLessSpeakerMs = moved * 1000;
         assert.deepEqual(page.problems, []);
         await page.context().close();
       });

  test('in a tab in the background holds the virtual clock, and goes on when back', async () => {
    const context = await browser.newContext();
    // The tab's visibility, as the browser would set it when another tab is chosen.
    await context.addInitScript(() => {
      window.tabHidden = false;
      Object.defineProperty(Document.prototype, 'hidden', { get: () => window.tabHidden });
    });
    const page = await context.newPage();
    await page.goto(pageUrl);
    await waitForState(page, 'ready');
    await start(page);
    await page.waitForFunction(() => TitleShow.seconds > 0.5);
    await page.evaluate(() => {
      window.tabHidden = true;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await waitForState(page, 'hidden');
    const held = await page.evaluate(() => TitleShow.seconds);
    const dropped = await page.evaluate(() => TitleShow.heard.dropped);
    await page.waitForTimeout(1000);
    assert.equal(await page.evaluate(() => TitleShow.seconds), held);
    await page.evaluate(() => {
      window.tabHidden = false;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await waitForState(page, 'running');
    await page.waitForFunction((t) => TitleShow.seconds > t + 0.3, held);
    // The sound went on with the show: none of it was made while the context was resuming.
    assert.equal(await page.evaluate(() => TitleShow.heard.dropped), dropped,
                 'frames dropped once the tab was shown again');
    await context.close();
  });

  test('stays responsive: a 60-second run has no long task over 50 ms', async () => {
    const context = await browser.newContext();
    await context.addInitScript(observeLongTasks);
    const page = await context.newPage();
    await page.goto(pageUrl);
    await waitForState(page, 'ready');
    await start(page);
    const startedAt = await page.evaluate(() => performance.now());
    await page.waitForFunction(() => TitleShow.seconds >= 60, null, { timeout: 90000 });
    const tasks = await page.evaluate(() => window.longTasks);
    const during = tasks.filter(([at]) => at >= startedAt);
    figures.longTasksBeforeStart = tasks.filter(([at]) => at < startedAt);
    figures.longTasksDuringRun = during;
    figures.underruns = await page.evaluate(() => TitleShow.underruns);
    assert.deepEqual(during, [], 'long tasks [start ms, duration ms] during the run');
    await context.close();
  });
});

// ---- The page in a visitor's hands --------------------------------------------------------

describe('the page in a visitor\'s hands', () => {
  // The end of a run makes the release tail and the end's last picture in pieces, with the
  // tail queued as it is made, so the sound queued ahead of the speaker never runs dry. The
  // page's processor is slowed to half its speed, and then to a quarter, as a phone's might be:
  // at both no task after Esc outlasts the sound queue; at half speed no sound is late either
  // (at a quarter, on a loaded machine, the emulation itself may not keep up with the speaker:
  // its underruns go to the figures).
  test('ends an Esc run with no underrun and no task longer than the sound queue', async () => {
    for (const { rate, name, noUnderrun } of [
      { rate: 2, name: 'HalfSpeed', noUnderrun: true },
      { rate: 4, name: 'QuarterSpeed', noUnderrun: false },
    ]) {
      const context = await browser.newContext();
      await context.addInitScript(observeLongTasks);
      const page = await context.newPage();
      const cdp = await context.newCDPSession(page);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate });
      await page.goto(pageUrl);
      await waitForState(page, 'ready');
      await start(page);
      await page.waitForFunction(() => TitleShow.seconds > 2);
      const before = await page.evaluate(() => TitleShow.underruns);
      const escAt = await page.evaluate(() => performance.now());
      await page.keyboard.press('Escape');
      await waitForState(page, 'ended', 30000);
      // The whole tail was queued before the end was shown; the observer reports a little later.
      await page.waitForTimeout(500);
      const { tasks, underruns, queueMs } = await page.evaluate(() => ({
        tasks: window.longTasks,
        underruns: TitleShow.underruns,
        queueMs: TitleShow.sync.target * 1000,
      }));
      const atEnd = tasks.filter(([at]) => at >= escAt);
      figures[`longTasksAtEnd${name}`] = atEnd;
      figures[`underrunsAtEnd${name}`] = underruns - before;
      assert.deepEqual(atEnd.filter(([, ms]) => ms > queueMs), [],
                       `long tasks [start ms, duration ms] after Esc, over ${queueMs} ms, at 1/${rate}`);
      if (noUnderrun) assert.equal(underruns - before, 0, `underruns after Esc at 1/${rate}`);
      await context.close();
    }
  });

  test('on a phone: a tap starts the show and a tap on the picture ends it', async () => {
    const context = await browser.newContext(
        { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    await page.goto(pageUrl);
    await waitForState(page, 'ready');
    assert.match(await message(page), /^Tap or press a key to start/);
    // The bar's buttons sit in the middle of the bar, on each of its rows.
    const rows = await page.evaluate(() => {
      const bar = document.getElementById('bar').getBoundingClientRect();
      const rows = new Map();
      for (const item of document.getElementById('bar').children) {
        const r = item.getBoundingClientRect();
        if (r.width === 0) continue;
        // The bar centres its items across each row: one row, one middle.
        const middle = Math.round(r.top + r.height / 2);
        const row = rows.get(middle) || { left: Infinity, right: -Infinity };
        rows.set(middle, { left: Math.min(row.left, r.left), right: Math.max(row.right, r.right) });
      }
      return [...rows.values()].map((r) => [r.left - bar.left, bar.right - r.right]);
    });
    for (const [left, right] of rows) assert.ok(Math.abs(left - right) <= 1, `${left} | ${right}`);
    await page.tap('#stage');
    await waitForState(page, 'running');
    assert.match(await page.textContent('#status'), /tap on the picture ends the show/);
    await page.waitForFunction(() => TitleShow.seconds > 1);
    await page.tap('#view');
    await waitForState(page, 'ended', 30000);
    assert.equal(await page.evaluate(() => TitleShow.exitCode), 0);
    await context.close();
  });

  test('Tab goes from the running show to the bar, and after the end to "Run it again"',
       async () => {
         const page = await open();
         await start(page);
         await page.waitForFunction(() => TitleShow.seconds > 0.5);
         const focused = () => page.evaluate(() => document.activeElement.id);
         assert.equal(await focused(), 'view');
         await page.keyboard.press('Tab');
         assert.equal(await focused(), 'fullscreen');
         assert.equal(await state(page), 'running');
         // Keys but Tab, Enter and Space still reach the show from the bar.
         await page.keyboard.press('Escape');
         await waitForState(page, 'ended', 30000);
         const seen = [];
         for (let i = 0; i < 8 && (await focused()) !== 'again'; ++i) {
           await page.keyboard.press('Tab');
           seen.push(await focused());
         }
         assert.equal(await focused(), 'again', `Tab went to ${seen.join(', ')}`);
         await page.keyboard.press('Enter');
         await waitForState(page, 'running');
         await page.waitForFunction(() => TitleShow.seconds > 0.5);
         await page.context().close();
       });

  test('fits a scale too large for the page, and says so', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await context.newPage();
    await page.goto(pageUrl + '?scale=4');
    await waitForState(page, 'ready');
    const fit = await page.evaluate(() => {
      const view = document.getElementById('view').getBoundingClientRect();
      const stage = document.getElementById('stage').getBoundingClientRect();
      return { h: view.height, w: view.width, stageH: stage.height };
    });
    assert.deepEqual([fit.w, fit.h], [800, 600], `in a stage ${fit.stageH} px high`);
    assert.match(await page.textContent('#status'),
                 /scale=4 \(1067 x 800\) is larger than the page \(1280 x \d+\); using scale=3/);
    await context.close();
  });
  // On a phone, in portrait and in landscape: the picture is a whole multiple of 200 lines of
  // device pixels, at whole device pixels, centred in its stage; it keeps its size when the
  // status text comes; the buttons and the link are touch targets of at least 44 px.
  test('on a phone the picture is a whole multiple, centred, and the targets are 44 px', async () => {
    for (const viewport of [{ width: 390, height: 844 }, { width: 844, height: 390 }]) {
      const context = await browser.newContext(
          { viewport, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
      const page = await context.newPage();
      await page.goto(pageUrl);
      await waitForState(page, 'ready');
      const measure = () => page.evaluate(() => {
        const dpr = window.devicePixelRatio;
        const view = document.getElementById('view').getBoundingClientRect();
        const stage = document.getElementById('stage').getBoundingClientRect();
        const targets = [...document.querySelectorAll('#bar button, #bar a')].map((e) => {
          const r = e.getBoundingClientRect();
          return [e.id || e.textContent, r.width, r.height];
        });
        return {
          dpr,
          view: [view.left, view.top, view.width, view.height].map((v) => v * dpr),
          stage: [stage.left, stage.top, stage.width, stage.height].map((v) => v * dpr),
          targets,
        };
      });
      const before = await measure();
      const where = `${viewport.width} x ${viewport.height}`;
      assert.equal(before.dpr, 3);
      const [x, y, w, h] = before.view;
      // To the browser's unit of layout, 1/64 of a CSS pixel.
      for (const v of before.view) {
        assert.ok(Math.abs(v - Math.round(v)) <= before.dpr / 64, `${v} at ${where}`);
      }
      assert.ok(Math.round(h) % 200 === 0 && h >= 200, `${h} device lines at ${where}`);
      assert.ok(Math.abs(w - (h * 4) / 3) <= 1, `${w} x ${h} is not 4:3 at ${where}`);
      const [sx, sy, sw, sh] = before.stage;
      assert.ok(w <= sw + 0.01 && h <= sh + 0.01, `${w} x ${h} in a stage ${sw} x ${sh}`);
      assert.ok(Math.abs(x - sx - (sx + sw - x - w)) <= 1.01, `not centred across at ${where}`);
      assert.ok(Math.abs(y - sy - (sy + sh - y - h)) <= 1.01, `not centred down at ${where}`);
      for (const [name, tw, th] of before.targets) {
        assert.ok(tw >= 44 && th >= 44, `${name} is ${tw} x ${th} px at ${where}`);
      }
      await page.tap('#stage');
      await waitForState(page, 'running');
      assert.match(await page.textContent('#status'), /tap on the picture ends the show/);
      const after = await measure();
      assert.deepEqual(after.view, before.view, `the picture moved when the status spoke at ${where}`);
      await context.close();
    }
  });

  // The buttons stay where they are when the status text comes, on a desktop too.
  test('keeps the buttons and the picture in place when the status speaks', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.goto(pageUrl);
    await waitForState(page, 'ready');
    const places = () => page.evaluate(() =>
      ['fullscreen', 'sound', 'view'].map((id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return [r.left, r.top, r.width, r.height];
      }));
    const before = await places();
    await start(page);
    await waitForState(page, 'running');
    assert.notEqual(await page.textContent('#status'), '');
    assert.deepEqual(await places(), before);
    await context.close();
  });

  // A click gives the picture the keys without a ring round it; Tab shows where the focus is.
  test('rings the picture only for focus that came with the keyboard', async () => {
    const page = await open();
    await start(page);
    const ring = () => page.evaluate(() => {
      const style = getComputedStyle(document.activeElement);
      return [document.activeElement.id, style.outlineStyle, parseFloat(style.outlineWidth)];
    });
    assert.deepEqual((await ring()).slice(0, 2), ['view', 'none']);
    await page.keyboard.press('Tab');
    const onButton = await ring();
    assert.equal(onButton[0], 'fullscreen');
    assert.ok(onButton[1] !== 'none' && onButton[2] >= 2, `the button's ring: ${onButton}`);
    await page.keyboard.press('Shift+Tab');
    const onPicture = await ring();
    assert.equal(onPicture[0], 'view');
    assert.ok(onPicture[1] !== 'none' && onPicture[2] >= 2, `the picture's ring: ${onPicture}`);
    await page.context().close();
  });

  // What a screen reader hears: the live regions are in the page while empty, so that their
  // text is read out when it comes, and the picture's name says what the show is doing.
  test('tells a screen reader what goes on: live regions ready, the picture named by state',
       async () => {
         const page = await open('?keys=esc@1');
         const read = () => page.evaluate(() => ({
           shown: ['message', 'status'].map((id) =>
             getComputedStyle(document.getElementById(id)).display),
           label: document.getElementById('view').getAttribute('aria-label'),
         }));
         const ready = await read();
         assert.match(ready.label, /first picture/);
         await start(page);
         await waitForState(page, 'running');
         const running = await read();
         assert.deepEqual(running.shown.filter((d) => d === 'none'), [], 'a region is not shown');
         assert.equal(await message(page), '');
         assert.match(running.label, /Esc, or a click on it, ends the show/);
         await waitForState(page, 'ended', 30000);
         assert.match((await read()).label, /has ended/);
         await page.context().close();
       });

  // The licenses hold the show as a tab in the background does; their keys are theirs (to
  // scroll), Esc or the link at their end closes them, and the show goes on where it was.
  test('holds the show behind the licenses, which scroll with the keys and close with Esc',
       async () => {
         const page = await open();
         await start(page);
         await page.waitForFunction(() => TitleShow.seconds > 0.5);
         await page.click('a[href="#licenses"]');
         await waitForState(page, 'licenses');
         const held = await page.evaluate(() => TitleShow.seconds);
         await page.keyboard.press('PageDown');
         await page.keyboard.press('ArrowDown');
         // P would set the show's pause flag, had it reached the show.
         await page.keyboard.press('KeyP');
         await page.waitForFunction(() => document.getElementById('licenses').scrollTop > 0);
         await page.waitForTimeout(300);
         assert.equal(await page.evaluate(() => TitleShow.seconds), held);
         // Esc closes them and does not reach the show, which goes on.
         await page.keyboard.press('Escape');
         await waitForState(page, 'running');
         await page.waitForFunction((t) => TitleShow.seconds > t + 1, held);
         assert.equal(await state(page), 'running');
         assert.deepEqual(await page.evaluate(() => TitleShow.keyboard), { pauseFlag: 0, f1Switch: 0 });
         // The link at their end goes back too.
         await page.click('a[href="#licenses"]');
         await waitForState(page, 'licenses');
         const back = page.locator('#licenses a[href="#"]');
         assert.equal(await back.count(), 2);
         await back.last().click();
         await waitForState(page, 'running');
         assert.deepEqual(page.problems, []);
         await page.context().close();
       });

  test('tells a first-time visitor what it is, and says in words that the show has ended',
       async () => {
         const page = await open('?keys=esc@1');
         assert.match(await page.title(), /title show/);
         assert.equal(await page.textContent('h1'), 'titleshow');
         assert.match(await page.textContent('#about p'), /title show of a DOS PC, re-created/);
         await start(page);
         await waitForState(page, 'ended', 30000);
         assert.match(await message(page), /^The show has ended\.Run it again$/);
         assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
         await page.context().close();
       });
  // Ten minutes of a run on a fast stand-in for the sound card (Esc at 595 s: the run with its
  // fade and release tail just within the ten minutes the page keeps): the page keeps the sound
  // compactly and makes the WAV only when the button asks, a turn at a time, so its memory stays
  // small, no task outlasts the sound queue, and the WAV is the headless one byte for byte.
  test('keeps ten minutes of sound in under 100 MB, with no task over the sound queue',
       async () => {
         const { 'long.wav': wav } = headless(
             ['--keys', 'esc@595', '--seconds', '700', '--wav', 'long.wav'], ['long.wav']);
         const context = await browser.newContext({ acceptDownloads: true });
         await context.addInitScript(observeLongTasks);
         await context.addInitScript(fastSpeaker);
         const page = await context.newPage();
         await page.goto(pageUrl + '?keys=esc@595&clock=12:00:00.00');
         await waitForState(page, 'ready');
         await start(page);
         const startedAt = await page.evaluate(() => performance.now());
         await waitForState(page, 'ended', 300000);
         const memory = () => page.evaluate(() => HEAPU8.buffer.byteLength);
         const atEnd = await memory();
         const saved = await download(page, '#sound');
         const afterSaving = await memory();
         const { tasks, queueMs, wallMs } = await page.evaluate((t) => ({
           tasks: window.longTasks.filter(([at]) => at >= t),
           queueMs: TitleShow.sync.target * 1000,
           wallMs: performance.now() - t,
         }), startedAt);
         figures.longRun = {
           escAtSeconds: 595, wallMs, memoryAtEnd: atEnd, memoryAfterSaving: afterSaving,
           longestTaskMs: Math.max(0, ...tasks.map(([, ms]) => ms)),
         };
         assert.ok(atEnd < 100e6 && afterSaving < 100e6,
                   `${atEnd} bytes of memory at the end, ${afterSaving} after saving the sound`);
         assert.deepEqual(tasks.filter(([, ms]) => ms > queueMs), [],
                          `tasks [start ms, duration ms] over the ${queueMs} ms queue`);
         assert.equal(saved.length, wav.length);
         assert.ok(saved.equals(wav), 'the WAV of ten minutes differs from the headless one');
         await context.close();
       });
});
