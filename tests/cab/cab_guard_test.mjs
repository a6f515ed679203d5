// Who may use the cab, and how it ends: requests without the token, with a wrong one, with a foreign Host header or
// from another origin are refused with 403 and no cross-origin header; a second page is refused while a reload of
// the first keeps the cab; Ctrl-C (SIGINT) and SIGTERM end it with exit 0, the lock written and no process left; a
// command the train cannot take is refused with 400 and a reason; the end of the line ends the cab; pause, single
// frames and 16x.
//
// Environment: ATSHOST, PLUGINS, EXAMPLES, DRIVES (tests/cab/), OUT, CHROMIUM, PLAYWRIGHT.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { env, pluginPath, scratch, startCab, startLockedCab, replay, alive } from './cab_process.mjs';

const { chromium: browserType } = await import(pathToFileURL(path.join(env('PLAYWRIGHT'), 'index.mjs')).href);

// One request with exactly these headers (node's http sends Host as given); resolves to status, headers and body.
function request(port, { method = 'GET', path: where = '/', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: where, headers, setHost: false }, (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: text }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

const claim = 'test-claim-0123456789abcdef';
// Windows has Ctrl-C but no SIGTERM: under Wine (atshost.exe through ATSHOST_LAUNCHER) SIGINT, which Wine hands to
// the program as Ctrl-C, stands for both.
const underWine = Boolean(process.env.ATSHOST_LAUNCHER);
const term = underWine ? 'SIGINT' : 'SIGTERM';

test('requests without the token, with a wrong token, a foreign Host or Origin are refused with 403', async () => {
  const dir = scratch('guard');
  const cab = await startCab([pluginPath('orsadastd')], dir);
  try {
    const host = `127.0.0.1:${cab.port}`;
    const api = { 'Host': host, 'X-Cab-Token': cab.token, 'X-Cab-Claim': claim };
    const cases = [
      // [what, request, status]
      ['the page with its token', { path: `/?token=${cab.token}`, headers: { Host: host } }, 200],
      ['the API with its token', { path: '/api/state', headers: api }, 200],
      ['the page without a token', { path: '/', headers: { Host: host } }, 403],
      ['the page with a wrong token', { path: `/?token=${cab.token.replace(/.$/, (c) => (c === '0' ? '1' : '0'))}`, headers: { Host: host } }, 403],
      ['the page with a shorter token', { path: `/?token=${cab.token.slice(0, 32)}`, headers: { Host: host } }, 403],
      ['the API without a token', { path: '/api/state', headers: { Host: host, 'X-Cab-Claim': claim } }, 403],
      ['the API with the token in the query only', { path: `/api/state?token=${cab.token}`, headers: { Host: host, 'X-Cab-Claim': claim } }, 403],
      ['the page under another name', { path: `/?token=${cab.token}`, headers: { Host: `localhost:${cab.port}` } }, 403],
      ['the API under a rebound name', { path: '/api/state', headers: { ...api, Host: `evil.example:${cab.port}` } }, 403],
      ['the API on another port', { path: '/api/state', headers: { ...api, Host: '127.0.0.1:80' } }, 403],
      ['without a Host header', { path: '/api/state', headers: { 'X-Cab-Token': cab.token, 'X-Cab-Claim': claim } }, 403],
      ['a control from another origin', { method: 'POST', path: '/api/control', headers: { ...api, Origin: 'http://evil.example' }, body: '{"do":"stop"}' }, 403],
      ['the page from another origin', { path: `/?token=${cab.token}`, headers: { Host: host, Origin: `http://localhost:${cab.port}` } }, 403],
      ['the API from the null origin', { path: '/api/state', headers: { ...api, Origin: 'null' } }, 403],
      ['the API from its own origin', { path: '/api/state', headers: { ...api, Origin: `http://${host}` } }, 200],
      ['a second page', { path: '/api/state', headers: { ...api, 'X-Cab-Claim': 'another-page-0123456789' } }, 403],
      ['a page without an id', { path: '/api/state', headers: { Host: host, 'X-Cab-Token': cab.token } }, 403],
    ];
    for (const [what, req, status] of cases) {
      const res = await request(cab.port, req);
      assert.equal(res.status, status, `${what}: ${res.body}`);
      for (const name of Object.keys(res.headers)) assert.ok(!name.startsWith('access-control-'), `${what}: ${name}`);
    }
    // A command the train cannot take: 400 with the reason, and nothing queued.
    const refused = await request(cab.port, { method: 'POST', path: '/api/control', headers: api, body: '{"do":"power","value":99}' });
    assert.equal(refused.status, 400);
    assert.match(JSON.parse(refused.body).error, /power 99 is not on this train's handle/);
    for (const body of ['not json', '{"do":"fly"}', '{"do":"speed","value":3}', '{"do":"keyDown","key":"x"}',
      '{"do":"brake","value":4294967296}', '{"do":"keyDown","key":18446744073709551615}']) {
      const res = await request(cab.port, { method: 'POST', path: '/api/control', headers: api, body });
      assert.equal(res.status, 400, body);
    }
    const ok = await request(cab.port, { method: 'POST', path: '/api/control', headers: api, body: '{"do":"stop"}' });
    assert.equal(ok.status, 200);
    const ended = await cab.ended();
    assert.equal(ended.code, 0, ended.err);
  } finally {
    cab.child.kill('SIGTERM');
  }
});

test('a second page is refused; a reload of the first keeps the cab', async () => {
  const dir = scratch('second-page');
  const cab = await startCab([pluginPath('orsadagov')], dir);
  const browser = await browserType.launch({ executablePath: env('CHROMIUM'), args: ['--no-sandbox'] });
  try {
    const first = await browser.newPage();
    await first.goto(cab.url);
    await first.waitForFunction(() => window.atsCab?.view);
    const second = await (await browser.newContext()).newPage();
    await second.goto(cab.url);
    await second.locator('#banner', { hasText: 'another page drives this cab' }).waitFor();
    await first.reload();
    await first.waitForFunction(() => window.atsCab?.view);
    assert.equal(await first.locator('#banner').isHidden(), true);
    await first.click('#stop');
    assert.equal((await cab.ended()).code, 0);
  } finally {
    cab.child.kill('SIGTERM');
    await browser.close();
  }
});

// A page that goes away (closed) loses its claim once it has been silent for the guard's few seconds: the page that
// was refused keeps asking, takes the cab over and says so; the cab is driven from it.
test('a closed page loses the cab to the next page, which says it took over', async () => {
  const dir = scratch('take-over');
  const cab = await startCab([pluginPath('orsadagov')], dir);
  const browser = await browserType.launch({ executablePath: env('CHROMIUM'), args: ['--no-sandbox'] });
  try {
    assert.match(cab.stdout(), /Ctrl-C ends the cab/);
    const first = await browser.newPage();
    await first.goto(cab.url);
    await first.waitForFunction(() => window.atsCab?.view);
    const second = await (await browser.newContext({ viewport: { width: 700, height: 900 } })).newPage();
    await second.goto(cab.url);
    await second.locator('#banner', { hasText: 'another page drives this cab' }).waitFor();
    await second.screenshot({ path: path.join(dir, 'refused-700.png') });
    await first.close();
    await second.locator('#banner', { hasText: 'took the cab over' }).waitFor({ timeout: 15000 });
    await second.waitForFunction(() => window.atsCab?.view);
    await second.screenshot({ path: path.join(dir, 'took-over-700.png') });
    await second.click('#stop');
    assert.equal((await cab.ended()).code, 0);
  } finally {
    cab.child.kill('SIGTERM');
    await browser.close();
  }
});

for (const signal of underWine ? ['SIGINT'] : ['SIGINT', 'SIGTERM']) {
  test(`${signal} ends the cab: exit 0, the lock written and replayed, no process left`, async () => {
    const { dir, script, cab } = await startLockedCab(`signal-${signal}`, 'Ats', path.join(env('EXAMPLES'), 'ats-speed-codes.drive'), 'session.script');
    const api = { 'Host': `127.0.0.1:${cab.port}`, 'X-Cab-Token': cab.token, 'X-Cab-Claim': claim };
    for (const body of ['{"do":"speed","value":16}', '{"do":"brake","value":0}', '{"do":"reverser","value":1}', '{"do":"power","value":5}']) {
      assert.equal((await request(cab.port, { method: 'POST', path: '/api/control', headers: api, body })).status, 200);
    }
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.ok(!fs.existsSync(script), 'the lock is written when the cab ends, not before');
    cab.child.kill(signal);
    const ended = await cab.ended();
    assert.equal(ended.code, 0, ended.err);
    assert.equal(ended.err, '');
    assert.ok(!alive(cab.child.pid), 'the cab is gone');
    assert.deepEqual(fs.readdirSync(dir), ['session.script'], 'the lock and no temporary file');
    const replayed = replay('Ats', script);
    assert.equal(replayed.code, 0, replayed.out);
    assert.match(fs.readFileSync(script, 'utf8'), /^SetPower 5$/m);
  });
}

test('the end of the line ends the cab: exit 0, the lock written and replayed', async () => {
  const { script, cab } = await startLockedCab('end-of-line', 'Ats', path.join(env('DRIVES'), 'short.drive'), 'line.script');
  const api = { 'Host': `127.0.0.1:${cab.port}`, 'X-Cab-Token': cab.token, 'X-Cab-Claim': claim };
  for (const body of ['{"do":"speed","value":16}', '{"do":"brake","value":0}', '{"do":"reverser","value":1}', '{"do":"power","value":5}']) {
    assert.equal((await request(cab.port, { method: 'POST', path: '/api/control', headers: api, body })).status, 200);
  }
  const ended = await cab.ended();
  assert.equal(ended.code, 0, ended.err);
  assert.match(ended.out, /^cab ended by the end of the line at 40 m; \d+ frames$/m);
  const replayed = replay('Ats', script);
  assert.equal(replayed.code, 0, replayed.out);
  assert.match(replayed.out, /every expectation held/);
});

test('the clock: paused the frames stand, one frame at a time adds exactly one, 16x runs sixteen times as fast', async () => {
  const dir = scratch('clock');
  const cab = await startCab([pluginPath('orsadastd')], dir);
  try {
    const api = { 'Host': `127.0.0.1:${cab.port}`, 'X-Cab-Token': cab.token, 'X-Cab-Claim': claim };
    const post = async (body) => assert.equal((await request(cab.port, { method: 'POST', path: '/api/control', headers: api, body })).status, 200);
    const state = async () => JSON.parse((await request(cab.port, { path: '/api/state', headers: api })).body);
    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    await post('{"do":"pause"}');
    await pause(200);
    const paused = await state();
    assert.equal(paused.paused, true);
    await pause(300);
    assert.equal((await state()).frame, paused.frame, 'no frame while paused');
    await post('{"do":"frame"}');
    await pause(200);
    assert.equal((await state()).frame, paused.frame + 1);
    for (let i = 0; i < 3; i += 1) await post('{"do":"frame"}');
    await pause(200);
    assert.equal((await state()).frame, paused.frame + 4);

    // 1 s of real time at 16x and a 1/60 s step: 960 frames, give or take the machine's load.
    await post('{"do":"speed","value":16}');
    await post('{"do":"resume"}');
    const from = await state();
    await pause(1000);
    const to = await state();
    assert.equal(to.speed, 16);
    assert.ok(to.frame - from.frame > 400 && to.frame - from.frame < 1100, `${to.frame - from.frame} frames in 1 s at 16x`);
    await post('{"do":"stop"}');
    assert.equal((await cab.ended()).code, 0);
  } finally {
    cab.child.kill('SIGTERM');
  }
});

// The page says how the cab ended, or that it does not answer: the end of the line and Ctrl-C (SIGTERM) by their
// cause, read before the server closes; a cab killed as gone; a cab that holds the connection without answering
// (stopped by SIGSTOP) as not answering, until it answers again.
test('the page says how the cab ended, or that the connection is lost', async () => {
  const browser = await browserType.launch({ executablePath: env('CHROMIUM'), args: ['--no-sandbox'] });
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const drive = async (page) => {
    for (const b of ['.speed[data-speed="16"]', '#brake .notch[data-value="0"]', '#reverser .notch[data-value="1"]',
      '#power .notch[data-value="5"]']) await page.click(b);
  };
  const cases = [
    // [what, drive file, what is done to the cab, the banner, the status, the exit code]
    ['the end of the line', 'short.drive', drive, 'The cab has ended: the end of the line at 40 m.',
      'ended: the end of the line at 40 m', 0],
    ['SIGTERM', null, (page, cab) => cab.child.kill(term), 'The cab has ended: stopped by Ctrl-C or SIGTERM.',
      'ended: stopped by Ctrl-C or SIGTERM', 0],
    ['SIGKILL', null, (page, cab) => cab.child.kill('SIGKILL'),
      'The cab is gone: atshost cab has ended, or the connection to it is lost.', 'gone', null],
  ];
  try {
    for (const [what, file, act, banner, status, code] of cases) {
      const dir = scratch(`told-${what.replaceAll(' ', '-')}`);
      const cab = await startCab([pluginPath('Ats'), ...(file ? [path.join(env('DRIVES'), file)] : [])], dir);
      const page = await browser.newPage();
      try {
        // Polls held back 300 ms each, as on a busy machine: the cab still waits for the page to read how it ended.
        await page.route('**/api/state**', async (route) => {
          await pause(300);
          await route.continue().catch(() => {});
        });
        await page.goto(cab.url);
        await page.waitForFunction(() => window.atsCab?.view);
        await act(page, cab);
        assert.equal((await cab.ended()).code, code, what);
        await page.waitForSelector('body.over');
        assert.equal(await page.locator('#banner').textContent(), banner, what);
        assert.equal(await page.locator('#status').textContent(), status, what);
      } finally {
        cab.child.kill('SIGKILL');
        await page.close();
      }
    }

    const cab = await startCab([pluginPath('Ats')], scratch('told-no-answer'));
    const page = await browser.newPage();
    try {
      await page.goto(cab.url);
      await page.waitForFunction(() => window.atsCab?.view);
      cab.child.kill('SIGSTOP');
      await page.locator('#banner', { hasText: 'The cab does not answer (nothing for 3 s): the connection is lost.' })
        .waitFor({ timeout: 10000 });
      assert.equal(await page.locator('#status').textContent(), 'no answer');
      await page.screenshot({ path: path.join(env('OUT'), 'cab-no-answer.png') });
      cab.child.kill('SIGCONT');
      await page.locator('#banner').waitFor({ state: 'hidden', timeout: 10000 });
      const frame = await page.evaluate(() => window.atsCab.view.frame);
      await pause(500);
      assert.ok(await page.evaluate(() => window.atsCab.view.frame) > frame, 'the page goes on');
      assert.match(await page.locator('#status').textContent(), /^running/);
      await page.click('#stop');
      assert.equal((await cab.ended()).code, 0);
    } finally {
      cab.child.kill('SIGCONT');
      cab.child.kill('SIGKILL');
      await page.close();
    }
  } finally {
    await browser.close();
  }
});
