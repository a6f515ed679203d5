// The cab's page in a real headless Chromium (Debian's, driven by playwright-core; no browser is downloaded):
// driving orsadafirst by hand (the grip held, power notched up, the speed rising; a beacon passed by hand trips the
// ATS; the reset key puts out the braking lamp as docs/orsadafirst.md says), the session locked into a script that
// `atshost run` replays, and a screenshot of the page for each plug-in (OUT/cab-PLUGIN.png, to be looked at).
//
// Environment: ATSHOST, PLUGINS, EXAMPLES (examples/), DRIVES (tests/cab/), OUT, CHROMIUM, PLAYWRIGHT.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { env, pluginPath, scratch, startCab, replay } from './cab_process.mjs';

const chromium = env('CHROMIUM');
const { chromium: browserType } = await import(pathToFileURL(path.join(env('PLAYWRIGHT'), 'index.mjs')).href);
if (!fs.existsSync(chromium)) throw new Error(`${chromium}: no browser (tools/packages.sh test installs chromium)`);

let browser;
before(async () => {
  browser = await browserType.launch({ executablePath: chromium, args: ['--no-sandbox'] });
});
after(async () => {
  await browser?.close();
});

// Opens the cab's page; every console error, page error and request to another address is a problem.
async function open(cab) {
  const page = await browser.newPage({ viewport: { width: 1500, height: 1300 } });
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') problems.push(`console ${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('request', (r) => { if (!r.url().startsWith(`http://127.0.0.1:${cab.port}/`)) problems.push(`request: ${r.url()}`); });
  await page.goto(cab.url);
  await page.waitForSelector('body.ready');
  await page.waitForFunction(() => window.atsCab.view !== null);
  return { page, problems };
}

// After the stop button, once the cab has ended: the page says it was stopped from here (not that the cab is gone),
// and it sent no poll to the closed server, which would be a console error.
async function stoppedFromThePage(page, lock) {
  await page.waitForSelector('body.over');
  assert.equal(await page.locator('#banner').textContent(), `The cab has ended: stopped from this page.${lock ? ` ${lock}` : ''}`);
  assert.equal(await page.locator('#status').textContent(), 'ended: stopped from this page');
}

const speed = (page) => page.evaluate(() => window.atsCab.view.v);
const lamp = (page, name) => page.locator(`.lamp[data-name="${name}"]`);
const key = (page, name) => page.locator('.key', { hasText: name });

test('orsadafirst by hand: grip and power, a beacon passed by hand trips, the reset puts the lamp out, the script replays', async () => {
  const dir = scratch('orsadafirst-by-hand');
  const script = path.join(dir, 'hand.script');
  const cab = await startCab([pluginPath('orsadafirst'), path.join(env('DRIVES'), 'trip.drive'), '--lock', script], dir);
  const { page, problems } = await open(cab);
  try {
    await page.click('.speed[data-speed="4"]');
    // The ATS on (key 5), the grip held (a hold button), the brake released, the reverser forward.
    await key(page, 'ATS on').click();
    await lamp(page, 'ats_on').and(page.locator('.lit')).waitFor();
    await key(page, "deadman's grip").click();
    await page.locator('.key.held', { hasText: "deadman's grip" }).waitFor();
    await lamp(page, 'grip').and(page.locator('.lit')).waitFor();
    await page.click('#brake .notch[data-value="0"]');
    await page.click('#reverser .notch[data-value="1"]');
    // Power notched up from the keyboard: the driver's handle and the returned power follow, the speed rises.
    for (let i = 0; i < 3; i += 1) await page.keyboard.press('w');
    await page.waitForFunction(() => window.atsCab.view.driver.power === 3 && window.atsCab.view.returned.power === 3);
    const first = await speed(page);
    await page.waitForFunction((v) => window.atsCab.view.v > v + 3, first);
    assert.equal(await page.locator('#power-text').textContent(), '3');
    assert.equal(await lamp(page, 'braking').getAttribute('class'), 'lamp', 'no braking before the beacon');

    // The stop-signal beacon ahead, passed by hand: the ATS trips, the braking lamp lights, the event list says so.
    const pass = page.locator('#ahead li[data-kind="beacon"] .pass').first();
    await pass.click();
    await lamp(page, 'braking').and(page.locator('.lit')).waitFor();
    await page.locator('#events li[data-kind="trip"]').first().waitFor();
    await page.waitForFunction(() => window.atsCab.view.atsBrake);
    await page.screenshot({ path: path.join(dir, 'trip.png'), fullPage: true });

    // Power off and the emergency brake (key X) to a stand; then the reset (key 4) puts the braking lamp out.
    await page.click('#power .notch[data-value="0"]');
    await page.keyboard.press('x');
    await page.waitForFunction(() => window.atsCab.view.v === 0 && window.atsCab.view.driver.brake === 9);
    await key(page, 'reset').click();
    await page.waitForFunction(() => window.atsCab.view.panel['2'] === 0);
    assert.equal(await lamp(page, 'braking').getAttribute('class'), 'lamp');
    await page.locator('#events li', { hasText: 'reset pressed' }).first().waitFor();

    // Stop: the cab ends and writes its script, which atshost run replays with every expectation held.
    await page.click('#stop');
    const ended = await cab.ended();
    assert.equal(ended.code, 0, ended.err);
    assert.match(ended.out, /frames locked into/);
    await stoppedFromThePage(page, `The script is written to ${script}.`);
    await page.screenshot({ path: path.join(dir, 'stopped.png'), fullPage: true });
    const replayed = replay('orsadafirst', script);
    assert.equal(replayed.code, 0, replayed.out);
    assert.match(replayed.out, /every expectation held/);
    assert.match(fs.readFileSync(script, 'utf8'), /^SetBeaconData type=0 signal=0 value=0/m);
    assert.deepEqual(problems, []);
  } finally {
    cab.child.kill('SIGTERM');
    await page.close();
  }
});

// A screenshot of each plug-in's cab, on its bundled drive, after a few seconds of driving with its ATS on.
for (const [plugin, drive] of [['Ats', 'ats-speed-codes'], ['orsadastd', 'orsadastd-beacon-trip'],
  ['orsadagov', 'orsadagov-overspeed-cutoff'], ['orsadafirst', 'orsadafirst-deadman-cycle']]) {
  test(`the cab of ${plugin}`, async () => {
    const dir = scratch(`screenshot-${plugin}`);
    const cab = await startCab([pluginPath(plugin), path.join(env('EXAMPLES'), `${drive}.drive`)], dir);
    const { page, problems } = await open(cab);
    try {
      await page.click('.speed[data-speed="16"]');
      const info = await page.evaluate(() => window.atsCab.info);
      for (const k of info.keys) {
        if (k.hold) await key(page, k.name).click();
        else if (/ATS on/.test(k.name)) await key(page, k.name).click();
      }
      await page.click('#brake .notch[data-value="0"]');
      await page.click('#reverser .notch[data-value="1"]');
      await page.click(`#power .notch[data-value="${info.powerNotches}"]`);
      await page.waitForFunction(() => window.atsCab.view.t > 20);
      await page.click('#pause');
      await page.waitForFunction(() => window.atsCab.view.paused);
      // Every named slot is on the page, lamps and numbers, and every named sound with its command.
      assert.equal(await page.locator('.lamp, .number').count(), info.panel.length);
      assert.equal(await page.locator('.sound').count(), info.sound.length);
      for (const s of await page.$$eval('.sound .sound-command', (els) => els.map((e) => e.textContent))) {
        assert.match(s, /^(loop|once|stop|continue|-?\d+|—)$/);
      }
      await page.screenshot({ path: path.join(env('OUT'), `cab-${plugin}.png`), fullPage: true });
      await page.click('#stop');
      const ended = await cab.ended();
      assert.equal(ended.code, 0, ended.err);
      await stoppedFromThePage(page, '');
      assert.deepEqual(problems, []);
    } finally {
      cab.child.kill('SIGTERM');
      await page.close();
    }
  });
}

// Presses quicker than a frame: 200 handle presses dispatched in one task of the page (all before the next frame or
// poll) reach the plug-in in the order pressed, and the locked script holds exactly those moves.
test('200 quick presses land in the locked script in the order pressed', async () => {
  const dir = scratch('quick-presses');
  const script = path.join(dir, 'quick.script');
  const cab = await startCab([pluginPath('orsadastd'), path.join(env('EXAMPLES'), 'orsadastd-beacon-trip.drive'), '--lock', script], dir);
  const { page, problems } = await open(cab);
  try {
    const notches = await page.evaluate(() => window.atsCab.info.powerNotches);
    // A fixed pseudo-random walk of w (power up) and s (power down), and the powers it asks for: a press at either
    // end of the handle moves nothing and sends nothing.
    let seed = 29;
    const keys = [];
    const expected = [];
    let power = 0;
    for (let i = 0; i < 200; i += 1) {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      const up = (seed >> 16) % 3 !== 0 || power === 0;
      keys.push(up ? 'w' : 's');
      const next = Math.min(notches, Math.max(0, power + (up ? 1 : -1)));
      if (next !== power) expected.push(next);
      power = next;
    }
    await page.evaluate((list) => {
      for (const key of list) {
        document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
        document.dispatchEvent(new KeyboardEvent('keyup', { key, bubbles: true }));
      }
    }, keys);
    // Every move sent and taken (the cab numbers them), then the stop.
    await page.waitForFunction((count) => window.atsCab.view.nextSeq === count + 1, expected.length);
    await page.click('#stop');
    const ended = await cab.ended();
    assert.equal(ended.code, 0, ended.err);
    const powers = [...fs.readFileSync(script, 'utf8').matchAll(/^SetPower (\d+)$/gm)].map((m) => Number(m[1]));
    assert.deepEqual(powers, expected);
    assert.deepEqual(problems, []);
  } finally {
    cab.child.kill('SIGTERM');
    await page.close();
  }
});
