// The cab's page: polls the cab's state about ten times a second and posts what the person does (handles, keys,
// doors, beacons, the clock) as commands. Every request carries the run's token (from the page's address) and the
// tab's page id, which the cab keeps as the one page that drives it; a reload of the tab keeps its id.
(() => {
  'use strict';
  const token = new URLSearchParams(location.search).get('token') || '';
  const claimKey = 'atshost-cab-claim';
  let claim = sessionStorage.getItem(claimKey);
  if (!claim) {
    claim = crypto.randomUUID();
    sessionStorage.setItem(claimKey, claim);
  }
  const headers = { 'X-Cab-Token': token, 'X-Cab-Claim': claim };
  const $ = (id) => document.getElementById(id);
  const el = (tag, attrs = {}, text) => {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs)) {
      if (k === 'class') e.className = v; else e.setAttribute(k, v);
    }
    if (text !== undefined) e.textContent = text;
    return e;
  };

  const state = {
    info: null, view: null, frame: 0, events: 0, over: false, stopping: false, polling: Promise.resolve(),
    points: [[], [], [], [], []],
  };
  window.atsCab = state;

  function refuse(text) {
    state.over = true;
    const banner = $('banner');
    banner.hidden = false;
    banner.textContent = text;
    document.body.classList.add('over');
  }

  async function api(path, body, signal) {
    const init = body === undefined ? { headers, signal } : {
      method: 'POST', headers: { ...headers, 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    };
    const res = await fetch(path, init);
    if (res.status === 403) {
      refuse(`${(await res.text()).trim()}: this page does not drive the cab.`);
      throw new Error('refused');
    }
    if (res.status === 400) {
      const { error } = await res.json();
      flash(error);
      return null;
    }
    if (!res.ok) throw new Error(`${path}: ${res.status}`);
    return res.json();
  }
  // Every command goes through one queue, one request at a time and numbered from the view's nextSeq, so that the
  // cab applies them in the order the driver made them even when they come quicker than the frames (the cab holds
  // a numbered command that overtakes another, and refuses one it has had).
  const outbox = { queue: [], seq: 0, sending: null };
  function send(body) {
    outbox.queue.push(body);
    if (!outbox.sending) outbox.sending = drain().finally(() => { outbox.sending = null; });
    return outbox.sending;
  }
  async function drain() {
    while (outbox.queue.length && !state.over) {
      const body = outbox.queue.shift();
      if (!outbox.seq) outbox.seq = state.view?.nextSeq ?? 1;
      const numbered = { ...body, seq: outbox.seq };
      outbox.seq += 1;
      try {
        await api('/api/control', numbered);
      } catch (e) {
        lost(e);
        return;
      }
    }
  }
  function ended(how) {
    const lock = state.info.lock;
    $('status').textContent = `ended: ${how}`;
    $('status').className = 'status ended';
    refuse(`The cab has ended: ${how}.${lock ? ` The script is written to ${lock}.` : ''}`);
  }
  // A request that failed: the cab refused the page (its banner already says so) or is no longer there.
  function lost(e) {
    if (state.over) return;
    const refused = e.message === 'refused';
    $('status').textContent = refused ? 'refused' : 'gone';
    $('status').className = 'status ended';
    refuse(refused ? $('banner').textContent : 'The cab is gone: atshost cab has ended, or the connection to it is lost.');
  }
  // A poll without an answer in time: the cab is there (it took the connection) but does not answer; the page says
  // so, and goes on asking until it answers again.
  const answerWithin = 3000;
  function silent() {
    state.silent = true;
    $('status').textContent = 'no answer';
    $('status').className = 'status ended';
    const banner = $('banner');
    banner.hidden = false;
    banner.textContent = `The cab does not answer (nothing for ${answerWithin / 1000} s): the connection is lost.`;
  }

  let flashTimer = 0;
  function flash(text) {
    const banner = $('banner');
    banner.hidden = false;
    banner.textContent = text;
    clearTimeout(flashTimer);
    flashTimer = setTimeout(() => { if (!state.over) banner.hidden = true; }, 3000);
  }

  // --- Building the page from the cab's description ---------------------------------------------------------------

  function notchButtons(box, name, values) {
    for (const [value, label] of values) {
      const b = el('button', { class: 'notch', 'data-value': String(value), title: `${name} ${label}` }, label);
      b.addEventListener('click', () => {
        delete wanted[name];
        send({ do: name, value });
      });
      box.append(b);
    }
  }

  function build(info) {
    $('title').textContent = `${info.plugin} — ${info.line.split('/').pop()}`;
    $('title').title = info.line;
    document.title = `cab: ${info.plugin}`;
    const power = [];
    for (let n = 0; n <= info.powerNotches; n += 1) power.push([n, n === 0 ? 'N' : `P${n}`]);
    notchButtons($('power'), 'power', power);
    const brake = [];
    for (let n = 0; n <= info.brakeNotches; n += 1) brake.push([n, n === 0 ? 'off' : `B${n}`]);
    brake.push([info.brakeNotches + 1, 'EB']);
    notchButtons($('brake'), 'brake', brake);
    notchButtons($('reverser'), 'reverser', [[-1, 'back'], [0, 'neutral'], [1, 'forward']]);
    if (!info.hasLimit) $('limit-row').hidden = true;
    $('stop').textContent = info.lock ? 'stop and save script' : 'stop';
    $('stop').title = info.lock ? `end the cab and write ${info.lock}` : 'end the cab';

    const keys = $('keys');
    const list = info.keys.length ? info.keys : [...Array(16).keys()].map((key) => ({ key, name: `key ${key}`, hold: false }));
    list.forEach((k, i) => {
      const b = el('button', { class: k.hold ? 'key hold' : 'key', 'data-key': String(k.key),
        title: `key ${k.key}${i < 9 ? ` (${i + 1})` : ''}${k.hold ? ': held until clicked again' : ''}` });
      b.append(el('span', { class: 'key-name' }, k.name), el('span', { class: 'key-number' }, `key ${k.key}`));
      if (k.hold) {
        b.addEventListener('click', () => setHeld(k.key, !held.has(k.key)));
      } else {
        b.addEventListener('pointerdown', () => { b.classList.add('down'); send({ do: 'keyDown', key: k.key }); });
        const up = () => {
          if (!b.classList.contains('down')) return;
          b.classList.remove('down');
          send({ do: 'keyUp', key: k.key });
        };
        b.addEventListener('pointerup', up);
        b.addEventListener('pointerleave', up);
      }
      keys.append(b);
    });
    state.keyList = list;

    const lamps = $('lamps');
    const numbers = $('numbers');
    for (const s of info.panel) {
      if (s.kind === 'lamp') {
        const lamp = el('div', { class: 'lamp', 'data-slot': String(s.slot), 'data-name': s.name, title: s.text || s.name });
        lamp.append(el('span', { class: 'bulb' }), el('span', { class: 'lamp-name' }, s.name.replaceAll('_', ' ')));
        lamps.append(lamp);
      } else {
        const n = el('div', { class: 'number', 'data-slot': String(s.slot), 'data-name': s.name, title: s.text || s.name });
        n.append(el('span', { class: 'number-value' }, '—'), el('span', { class: 'number-name' }, s.name.replaceAll('_', ' ')));
        numbers.append(n);
      }
    }
    const sounds = $('sounds');
    for (const s of info.sound) {
      const row = el('div', { class: 'sound', 'data-slot': String(s.slot), 'data-name': s.name, title: s.text || s.name });
      row.append(el('span', { class: 'sound-name' }, s.name.replaceAll('_', ' ')), el('span', { class: 'sound-command' }, '—'));
      sounds.append(row);
    }
    if (!info.profile) {
      lamps.append(el('p', { class: 'muted' }, 'No profile names this plug-in\'s slots: the slots it writes are shown by number.'));
    }
    makeChart(info);
  }

  // --- Hold keys (a grip): held from one click to the next, or while Space is down ----------------------------------

  const held = new Set();
  function setHeld(key, on) {
    if (on === held.has(key)) return;
    if (on) held.add(key); else held.delete(key);
    document.querySelector(`.key[data-key="${key}"]`)?.classList.toggle('held', on);
    send({ do: on ? 'keyDown' : 'keyUp', key });
  }

  // --- The chart ---------------------------------------------------------------------------------------------------

  let chart = null;
  function makeChart(info) {
    const box = $('chart');
    const series = [
      {},
      { label: 'speed km/h', points: { show: false }, stroke: '#1f5fbf', width: 2, scale: 'kmh' },
      { label: 'supervised limit as the panel shows it', stroke: '#d08000', width: 2, dash: [6, 4], scale: 'kmh', points: { show: false } },
      { label: 'brake returned', stroke: '#c0392b', width: 1.5, scale: 'notch', paths: uPlot.paths.stepped({ align: 1 }), points: { show: false } },
      { label: 'power returned', stroke: '#2e8b57', width: 1.5, scale: 'notch', paths: uPlot.paths.stepped({ align: 1 }), points: { show: false } },
    ];
    // Without a limit the profile derives, the chart has no limit line.
    if (!info.hasLimit) series.splice(2, 1);
    chart = new uPlot({
      width: Math.max(400, box.clientWidth - 8), height: 240, series,
      cursor: { points: { show: false } },
      scales: { x: { time: false }, kmh: { range: (u, lo, hi) => [0, Math.max(20, Math.ceil((hi || 0) / 10) * 10 + 10)] },
        notch: { range: [0, Math.max(info.brakeNotches + 1, info.powerNotches) + 1] } },
      axes: [{ label: 'time (s)' }, { scale: 'kmh', label: 'km/h' }, { scale: 'notch', side: 1, label: 'notch', grid: { show: false } }],
      legend: { live: false },
    }, chartData(), box);
    window.addEventListener('resize', () => chart.setSize({ width: Math.max(400, box.clientWidth - 8), height: 240 }));
  }

  function addPoints(points) {
    if (!points.length) return;
    const [t, v, limit, brake, power] = state.points;
    for (const p of points) {
      t.push(p[1]); v.push(p[2]); limit.push(p[3]); brake.push(p[4]); power.push(p[5]);
    }
    const from = t[t.length - 1] - 60;
    let drop = 0;
    while (drop < t.length && t[drop] < from) drop += 1;
    if (drop) for (const column of state.points) column.splice(0, drop);
    chart?.setData(chartData());
  }

  // The chart's columns: time, speed, limit (where there is one), returned brake and power.
  const chartData = () => (state.info.hasLimit ? state.points : state.points.filter((column, i) => i !== 2));

  // --- Showing a view ----------------------------------------------------------------------------------------------

  const mark = (box, driver, returned) => {
    for (const b of box.children) {
      const value = Number(b.dataset.value);
      b.classList.toggle('set', value === driver);
      b.classList.toggle('returned', value === returned);
    }
  };
  const handleText = (driver, returned) => (driver === returned ? `${returned}` : `driver ${driver} · returned ${returned}`);

  function show(view) {
    state.view = view;
    const info = state.info;
    $('speed').textContent = view.v.toFixed(1);
    $('limit').textContent = view.limit === null ? '—' : `${view.limit} km/h`;
    $('location').textContent = `${view.x.toFixed(1)} m`;
    $('time').textContent = `${view.t.toFixed(1)} s`;
    $('frames').textContent = String(view.frame);
    $('doors').textContent = view.doorsOpen ? 'open' : 'closed';
    $('door-open').classList.toggle('set', view.doorsOpen);
    $('door-close').classList.toggle('set', !view.doorsOpen);
    $('ats-brake').classList.toggle('on', view.atsBrake);
    $('speed-box').classList.toggle('over-limit', view.limit !== null && view.v >= view.limit);
    for (const name of Object.keys(wanted)) if (view.driver[name] === wanted[name]) delete wanted[name];
    for (const name of ['power', 'brake', 'reverser']) {
      const driver = view.driver[name];
      const returned = view.returned[name];
      mark($(name), driver, returned);
      $(`${name}-text`).textContent = handleText(driver, returned);
      $(name).classList.toggle('differs', driver !== returned);
    }

    if (info.profile) {
      for (const lamp of document.querySelectorAll('.lamp')) {
        const value = view.panel[lamp.dataset.slot];
        lamp.classList.toggle('lit', value !== undefined && value !== 0);
        lamp.dataset.value = value === undefined ? '' : String(value);
      }
      for (const n of document.querySelectorAll('.number')) {
        const value = view.panel[n.dataset.slot];
        n.querySelector('.number-value').textContent = value === undefined ? '—' : String(value);
        n.dataset.value = value === undefined ? '' : String(value);
      }
    } else {
      showUnnamed(view);
    }
    for (const row of document.querySelectorAll('.sound')) {
      const command = view.sound[row.dataset.slot];
      const text = command === undefined ? '—' : String(command).replace(/^Sound/, '').toLowerCase();
      row.querySelector('.sound-command').textContent = text;
      row.dataset.command = text;
      tone(Number(row.dataset.slot), text);
    }

    const status = view.ended ? `ended: ${view.ended}` : view.paused ? 'paused' : `running ${view.speed}×`;
    $('status').textContent = status;
    $('status').className = `status ${view.ended ? 'ended' : view.paused ? 'paused' : 'running'}`;
    $('pause').textContent = view.paused ? 'resume' : 'pause';
    for (const b of document.querySelectorAll('.speed')) b.classList.toggle('set', Number(b.dataset.speed) === view.speed);

    showAhead(view);
    addPoints(view.points);
    addEvents(view.events);
    state.frame = view.frame;
    state.events = view.eventCount;
    if (view.ended) ended(view.ended);
  }

  // Without a profile: every slot the plug-in wrote, by number.
  function showUnnamed(view) {
    const lamps = $('lamps');
    for (const [slot, value] of Object.entries(view.panel)) {
      let n = lamps.querySelector(`.number[data-slot="${slot}"]`);
      if (!n) {
        n = el('div', { class: 'number', 'data-slot': slot });
        n.append(el('span', { class: 'number-value' }), el('span', { class: 'number-name' }, `panel ${slot}`));
        lamps.append(n);
      }
      n.querySelector('.number-value').textContent = String(value);
    }
  }

  function showAhead(view) {
    const list = $('ahead');
    list.replaceChildren();
    if (!view.ahead.length) list.append(el('li', { class: 'muted' }, 'nothing within 3 km'));
    for (const a of view.ahead) {
      const li = el('li', { 'data-kind': a.station ? 'station' : 'beacon' });
      li.append(el('span', { class: 'distance' }, `${Math.max(0, a.at - view.x).toFixed(0)} m`),
        el('span', { class: 'what' }, a.station ? `station ${a.name}` : `${a.name} (${a.type}:${a.signal}/${a.value})`));
      if (!a.station) {
        const b = el('button', { class: 'pass', 'data-index': String(a.index), title: 'pass this beacon now' }, 'pass now');
        b.addEventListener('click', () => send({ do: 'passBeacon', index: a.index }));
        li.append(b);
      }
      list.append(li);
    }
  }

  function addEvents(events) {
    const list = $('events');
    for (const e of events) {
      const li = el('li', { 'data-kind': e.kind });
      li.append(el('span', { class: 'event-time' }, `${e.t.toFixed(1)} s`), el('span', { class: 'event-where' }, `${e.x.toFixed(0)} m · ${e.v.toFixed(1)} km/h`),
        el('span', { class: 'event-text' }, e.kind === 'trip' ? `trip: ${e.text}` : e.text));
      list.prepend(li);
    }
    while (list.children.length > 400) list.lastChild.remove();
  }

  // --- Tones: a simple tone per sound slot, off by default ----------------------------------------------------------

  let audio = null;
  const playing = new Map();
  const heard = new Map();  // each slot's latest command: a tone starts or stops when it changes
  function tone(slot, command) {
    const before = heard.get(slot);
    heard.set(slot, command);
    if (!audio || before === command) return;
    const frequency = 330 * 2 ** ((slot % 12) / 6);
    const stop = () => { playing.get(slot)?.stop(); playing.delete(slot); };
    const start = (seconds) => {
      const o = audio.createOscillator();
      const g = audio.createGain();
      o.frequency.value = frequency;
      g.gain.value = 0.08;
      o.connect(g).connect(audio.destination);
      o.start();
      if (seconds) o.stop(audio.currentTime + seconds);
      return o;
    };
    if (command === 'loop' && !playing.has(slot)) playing.set(slot, start(0));
    else if (command === 'once') start(0.25);
    else if (command === 'stop') stop();
  }
  $('tones').addEventListener('change', (e) => {
    if (e.target.checked) {
      audio = new AudioContext();
    } else {
      for (const o of playing.values()) o.stop();
      playing.clear();
      audio?.close();
      audio = null;
    }
  });

  // --- Controls ----------------------------------------------------------------------------------------------------

  // A handle moved from the keyboard moves from where it was last sent, so that presses quicker than the polls add
  // up; the view takes over again once it shows that position.
  const wanted = {};
  const step = (name, delta, low, high) => {
    const v = state.view;
    if (!v) return;
    const from = wanted[name] ?? v.driver[name];
    const value = Math.min(high, Math.max(low, from + delta));
    if (value === from) return;
    wanted[name] = value;
    send({ do: name, value });
  };
  $('pause').addEventListener('click', () => send({ do: state.view?.paused ? 'resume' : 'pause' }));
  $('frame').addEventListener('click', () => send({ do: 'frame' }));
  for (const b of document.querySelectorAll('.speed')) b.addEventListener('click', () => send({ do: 'speed', value: Number(b.dataset.speed) }));
  // The cab closes its server once it has taken the stop, so the page sends no poll after it: it waits for the poll in
  // flight, sends the stop, and says the cab has ended when the stop is taken.
  $('stop').addEventListener('click', async () => {
    if (state.over || state.stopping) return;
    state.stopping = true;
    await outbox.sending;
    await state.polling;
    try {
      if (!outbox.seq) outbox.seq = state.view?.nextSeq ?? 1;
      const seq = outbox.seq;
      outbox.seq += 1;
      if (await api('/api/control', { do: 'stop', seq })) {
        ended('stopped from this page');
        return;
      }
    } catch (e) {
      lost(e);
      return;
    }
    state.stopping = false;
    poll();
  });
  $('door-open').addEventListener('click', () => send({ do: 'doorOpen' }));
  $('door-close').addEventListener('click', () => send({ do: 'doorClose' }));
  $('own-beacon').addEventListener('submit', (e) => {
    e.preventDefault();
    send({ do: 'beacon', type: Number($('beacon-type').value), signal: Number($('beacon-signal').value), value: Number($('beacon-value').value) });
  });

  const pressed = new Set();  // keys of the keyboard held down now, so that auto-repeat sends nothing
  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement || e.ctrlKey || e.metaKey || e.altKey || !state.info) return;
    const info = state.info;
    const k = e.key.toLowerCase();
    const repeat = pressed.has(k);
    pressed.add(k);
    const digit = /^[1-9]$/.test(k) ? Number(k) - 1 : -1;
    if (k === ' ') {
      const grip = state.keyList.find((x) => x.hold);
      if (grip && !repeat) setHeld(grip.key, true);
    } else if (digit >= 0 && digit < state.keyList.length) {
      const key = state.keyList[digit];
      if (repeat) { e.preventDefault(); return; }
      if (key.hold) setHeld(key.key, !held.has(key.key)); else send({ do: 'keyDown', key: key.key });
    } else if (k === 'w') step('power', 1, 0, info.powerNotches);
    else if (k === 's') step('power', -1, 0, info.powerNotches);
    else if (k === 'e') step('brake', 1, 0, info.brakeNotches + 1);
    else if (k === 'd') step('brake', -1, 0, info.brakeNotches + 1);
    else if (k === 'x') send({ do: 'brake', value: info.brakeNotches + 1 });
    else if (k === 'r') step('reverser', 1, -1, 1);
    else if (k === 'f') step('reverser', -1, -1, 1);
    else if (k === 'o' && !repeat) send({ do: 'doorOpen' });
    else if (k === 'c' && !repeat) send({ do: 'doorClose' });
    else if (k === 'b' && !repeat) {
      const next = state.view?.ahead.find((a) => !a.station);
      if (next) send({ do: 'passBeacon', index: next.index });
    } else if (k === 'p' && !repeat) send({ do: state.view?.paused ? 'resume' : 'pause' });
    else if (k === '.') send({ do: 'frame' });
    else return;
    e.preventDefault();
  });
  document.addEventListener('keyup', (e) => {
    const k = e.key.toLowerCase();
    pressed.delete(k);
    if (!state.info) return;
    const digit = /^[1-9]$/.test(k) ? Number(k) - 1 : -1;
    if (k === ' ') {
      const grip = state.keyList.find((x) => x.hold);
      if (grip) setHeld(grip.key, false);
    } else if (digit >= 0 && digit < state.keyList.length && !state.keyList[digit].hold) {
      send({ do: 'keyUp', key: state.keyList[digit].key });
    }
  });

  // --- Polling -----------------------------------------------------------------------------------------------------

  async function poll() {
    if (state.over || state.stopping) return;
    const request = api(`/api/state?frame=${state.frame}&events=${state.events}`, undefined,
      AbortSignal.timeout(answerWithin));
    state.polling = request.catch(() => {});
    try {
      const view = await request;
      if (state.silent) {
        state.silent = false;
        $('banner').hidden = true;
      }
      show(view);
    } catch (e) {
      if (e.name !== 'TimeoutError') {
        lost(e);
        return;
      }
      silent();
    }
    setTimeout(poll, 100);
  }

  // The page asks for the cab until it has it: while another page drives it, the banner says so, and once that page
  // has gone silent (closed, or asleep) this one takes over and says so.
  async function begin() {
    const res = await fetch('/api/cab', { headers });
    if (res.status === 403) {
      const why = (await res.text()).trim();
      if (!/another page drives this cab/.test(why)) {
        refuse(`${why}: this page does not drive the cab.`);
        return;
      }
      const banner = $('banner');
      banner.hidden = false;
      banner.textContent = `${why.replace(/^refused: a/, 'A')}. This page asks again every second.`;
      setTimeout(() => begin().catch(() => {}), 1000);
      return;
    }
    if (!res.ok) throw new Error(`/api/cab: ${res.status}`);
    const info = await res.json();
    state.info = info;
    state.tookOver = res.headers.get('X-Cab-Took-Over') === '1';
    build(info);
    if (state.tookOver) {
      $('banner').hidden = false;
      $('banner').textContent = 'This page took the cab over from a page that had gone silent.';
    }
    document.body.classList.add('ready');
    poll();
  }
  begin().catch(() => {});
})();
