'use strict';
// The live page: the session as api/live gives it, then each server-sent event: an "update"
// holds what changed (the session's figures, and each kart's laps from the first that
// changed), a "session" the whole session, a "clock" the timing program's clock reading.
// Times arrive as whole hundredths of a second. Every address is relative to the page's own,
// so the page works under a path prefix too.

const chartLaps = 20;
let shown = null;    // the session on the page
let shownEvent = 0;  // the number of the live event it stands at
let clockAt = 0;     // a reading of the timing program's clock (hundredths, in its frame)...
let receivedAt = 0;  // ...and when it came, by this page's clock
let liveView = true; // the session being timed now, or a kept one
let wholeLoads = 0;  // how often the live session was loaded whole

const $ = (id) => document.getElementById(id);

function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

// A lap time as the timing screen shows it: minutes, seconds and the tenth (cut, not rounded);
// from an hour on, h:mm:ss and the tenth.
function lapText(h) {
  if (h === null || h === undefined) return '\u2013';
  return durationText(h) + '.' + Math.floor((h % 100) / 10);
}

// Whole seconds as the status line shows them (h:mm:ss from an hour on).
function clockText(seconds) {
  return durationText(Math.max(0, seconds) * 100);
}

function gapText(h) {
  return (h < 0 ? '-' : '+') + (Math.abs(h) / 100).toFixed(2);
}

function figure(label, value, className) {
  const d = el('div');
  d.append(el('span', 'label', label), el('span', 'figure' + (className ? ' ' + className : ''), value));
  return d;
}

// The last laps as a line, the best of them marked.
function chart(laps, bestLap) {
  const ns = 'http://www.w3.org/2000/svg';
  const last = laps.slice(-chartLaps);
  const svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('viewBox', '0 0 300 80');
  svg.setAttribute('role', 'img');
  svg.setAttribute('aria-label', 'lap times of the last ' + last.length + ' laps');
  if (last.length === 0) return svg;
  const times = last.map((l) => l.time);
  const low = Math.min(...times), high = Math.max(...times);
  const span = Math.max(high - low, 1);
  const x = (i) => (last.length === 1 ? 150 : 10 + (i * 280) / (last.length - 1));
  const y = (t) => 10 + ((t - low) * 60) / span;  // slower laps lower down
  const line = document.createElementNS(ns, 'polyline');
  line.setAttribute('points', last.map((l, i) => x(i) + ',' + y(l.time)).join(' '));
  line.setAttribute('fill', 'none');
  line.setAttribute('stroke', 'currentColor');
  line.setAttribute('stroke-width', '3');
  svg.append(line);
  last.forEach((l, i) => {
    const dot = document.createElementNS(ns, 'circle');
    const best = l.lap === bestLap;
    dot.setAttribute('cx', x(i));
    dot.setAttribute('cy', y(l.time));
    dot.setAttribute('r', best ? 7 : 3.5);
    if (best) dot.setAttribute('class', 'best');
    else if (l.status === 'not counting') dot.setAttribute('class', 'not-counting');  // hollow
    else dot.setAttribute('fill', 'currentColor');
    svg.append(dot);
  });
  return svg;
}

// A kart is known by its number (the key that marks it): two karts may share a name.
function kartCard(kart, format) {
  const card = el('article', 'kart' + (kart.role === 'driver' ? ' own' : ''));
  card.dataset.kart = kart.kart;
  const heading = el('h3', '', kart.name + (kart.role === 'driver' ? ' (own)' : ''));
  heading.prepend(el('span', 'number', String(kart.kart)), ' ');
  card.append(heading);
  const last = el('div', 'last', kart.last ? lapText(kart.last.time) : '\u2013');
  // A lap the operator corrected says so beside its time.
  const lastLap = kart.laps[kart.laps.length - 1];
  if (lastLap && lastLap.status !== 'pressed') last.append(el('span', 'status', ' ' + lastLap.status));
  card.append(last);
  const row = el('div', 'row');
  row.append(figure('Laps', String(kart.count)));
  row.append(figure('Best \u2605', kart.best ? lapText(kart.best.time) + ' (' + kart.best.lap + ')' : '\u2013', 'best'));
  row.append(figure('Average', kart.average ? lapText(kart.average.time) : '\u2013'));
  if (kart.splits)
    row.append(figure('Gap ahead', kart.last && kart.last.split !== undefined ? gapText(kart.last.split) : '\u2013'));
  // Only a lap of the split format carries intervals.
  if (kart.laps.length && kart.laps[kart.laps.length - 1].intervals)
    row.append(figure('Splits', kart.laps[kart.laps.length - 1].intervals.map(lapText).join(' ')));
  card.append(row);
  card.append(chart(kart.laps, kart.bestLap));
  return card;
}

// The status line's figures, ticking while the session is being timed.
function showStatus() {
  const s = shown;
  const status = $('status');
  if (!s || s.clock.greenFlag === null) {
    status.hidden = true;
    tickOwn(0, false);
    return;
  }
  status.hidden = false;
  const c = s.clock;
  const now = c.running ? clockAt + Math.floor((performance.now() - receivedAt) / 10) : c.last;
  tickOwn(now, c.running);
  const elapsed = Math.floor((now - c.greenFlag) / 100);
  $('elapsed').textContent = clockText(elapsed);
  $('remaining').textContent = c.length === null ? '\u2013' : clockText(Math.floor(c.length / 100) - elapsed);
  $('lapsLeft').textContent = s.lapsRemaining === null ? '\u2013' : s.lapsRemaining.trim();
}

// What the session is: being timed, finished, or left by a run that stopped; and its problem.
function showState(session) {
  const state = $('state');
  const words = { timing: 'Being timed now', finished: 'Finished', unfinished: 'Not finished (the timing program stopped)' };
  state.textContent = words[session.state] || session.state;
  state.className = session.problem ? 'state problem' : 'state';
  if (session.problem) state.textContent += ' \u2014 ' + session.problem;
}

// A reading of the timing program's clock. `update`: the one an update carries. Through a relay
// the updates kept since the session was copied come as the page joins, each with the reading it
// was made at: one behind the clock that already runs is such an old one, and the clock stays.
function setClock(now, update) {
  if (typeof now !== 'number') return;
  if (update && relayed && receivedAt && now < clockAt + Math.floor((performance.now() - receivedAt) / 10)) return;
  clockAt = now;
  receivedAt = performance.now() - answerAge;
  answerAge = 0;
}

function show(session) {
  shown = session;
  const karts = $('karts');
  karts.replaceChildren();
  const state = $('state');
  state.className = 'state';
  if (!session) {
    $('title').textContent = 'TORVANEX';
    state.textContent = 'No session is kept yet.';
    showStatus();
    return;
  }
  $('title').textContent = session.formatWord + ' ' + session.started.replace('T', ' ');
  showState(session);
  // The team's own kart first, then the others in their order.
  const ownNumber = session.ownKart ? session.ownKart.kart : null;
  ownShown = null;
  for (const kart of session.karts) if (kart.kart === ownNumber) karts.append(ownCard(kart, session));
  for (const kart of session.karts) if (kart.kart !== ownNumber) karts.append(kartCard(kart, session.format));
  showStatus();
}

// How old the last answer was when it came: a copy kept by a relay (the nginx channel of the
// published feed) carries the moment it was made as Last-Modified; the laptop's own answers
// are made as they are asked for, and carry none.
let answerAge = 0;
let answerRelayed = false;  // the last answer was such a copy
let relayed = false;        // the live session was loaded from one
function ageOf(response) {
  const made = Date.parse(response.headers.get('Last-Modified'));
  const now = Date.parse(response.headers.get('Date'));
  return made && now && now > made ? now - made : 0;
}

async function getJson(path) {
  const response = await fetch(path, { cache: 'no-store' });
  if (!response.ok) throw new Error(path + ': ' + response.status);
  const body = await response.json();
  answerAge = ageOf(response);
  answerRelayed = response.headers.has('Last-Modified');
  return body;
}

let listedAt = 0;
async function showSessions() {
  listedAt = performance.now();
  try {
    const list = await getJson('api/sessions');
    const ul = $('sessions');
    ul.replaceChildren();
    for (const s of list.sessions) {
      const li = el('li');
      const a = el('a', '', s.started.replace('T', ' ') + ' ' + s.format);
      a.href = '#' + s.id;
      const laps = s.karts.map((k) => k.laps).reduce((a, b) => a + b, 0);
      li.append(a, document.createTextNode(' \u2014 ' + laps + ' laps, ' + s.state));
      ul.append(li);
    }
  } catch (e) { /* the list stays as it was */ }
}

// The list of sessions again when the live one changes or every 10 seconds, not per lap.
function listAgainAfter(before) {
  const s = shown;
  if (!before || !s || before.id !== s.id || before.state !== s.state ||
      performance.now() - listedAt > 10000) showSessions();
}

// A change applied to the session the page holds: its figures, and each kart's laps from the
// first that changed. False when it does not apply (another session, a kart not held).
function applyUpdate(data) {
  if (!shown || data.session !== shown.id) return false;
  const kartOf = (number) => shown.karts.find((k) => k.kart === number);
  if (!data.karts.every((k) => kartOf(k.kart))) return false;
  // The own kart's stints and drivers come only when they changed: the ones held are kept,
  // with the reading they were sent at, from which the driver's total runs on.
  const own = data.status.ownKart, was = shown.ownKart;
  if (own && !('drivers' in own)) {
    if (!was || was.kart !== own.kart) return false;
    own.stints = was.stints;
    own.drivers = was.drivers;
    own.driversAt = was.driversAt !== undefined ? was.driversAt : was.stint ? was.stint.at : 0;
  }
  Object.assign(shown, data.status);
  for (const k of data.karts) {
    const kart = kartOf(k.kart);
    kart.laps.length = Math.min(kart.laps.length, k.from);
    for (const lap of k.laps) kart.laps.push(lap);
    for (const key of Object.keys(k)) if (key !== 'laps' && key !== 'from') kart[key] = k[key];
  }
  return true;
}

async function loadLive() {
  ++wholeLoads;
  const data = await getJson('api/live');
  relayed = answerRelayed;
  setClock(data.now);
  shownEvent = data.event;
  show(data.session);
}

let events = null;
const eventsPath = 'api/live/events';
function follow() {
  if (events) return;
  // Events after the one the page loaded; a reconnect sends the last one received.
  events = new EventSource(eventsPath + '?since=' + shownEvent);
  events.addEventListener('session', (e) => {
    if (!liveView) return;
    const data = JSON.parse(e.data);
    const before = shown;
    shownEvent = data.event;
    show(data.session);
    listAgainAfter(before);
  });
  events.addEventListener('update', (e) => {
    if (!liveView) return;
    const data = JSON.parse(e.data);
    if (data.event <= shownEvent) return;  // already in what the page loaded
    const before = shown && { id: shown.id, state: shown.state };
    // One missed, or one that does not fit: the session is loaded whole again.
    if (data.event !== shownEvent + 1 || !applyUpdate(data)) {
      loadLive().catch(() => {});
      return;
    }
    shownEvent = data.event;
    setClock(data.now, true);
    show(shown);
    listAgainAfter(before);
  });
  events.addEventListener('clock', (e) => setClock(JSON.parse(e.data).now));
  // Back after a break: the server sends what was missed, or nothing when nothing was.
  events.onopen = () => { if (liveView) show(shown); };
  events.onerror = () => {
    $('state').textContent = 'Reconnecting\u2026';
    // After a break the browser tries again by itself; a refusal (every place taken) ends
    // the stream, and the server's Retry-After says when to come back.
    if (events.readyState === EventSource.CLOSED) comeBackLater();
  };
}

async function comeBackLater() {
  events = null;
  let seconds = 5;
  try {
    const asked = await fetch(eventsPath, { method: 'HEAD', cache: 'no-store' });
    const said = parseInt(asked.headers.get('Retry-After'), 10);
    if (asked.ok) seconds = 1;
    else if (said > 0) seconds = said;
  } catch (e) { /* the default */ }
  // Spread over a second more, so that a crowd turned away does not come back all at once.
  setTimeout(() => { if (liveView) follow(); }, seconds * 1000 + Math.random() * 1000);
}

async function route() {
  const id = decodeURIComponent(location.hash.slice(1));
  liveView = id === '';
  try {
    if (liveView) {
      await loadLive();
      follow();
    } else {
      const session = await getJson('api/sessions/' + encodeURIComponent(id));
      setClock(session.now);
      delete session.now;
      show(session);
    }
  } catch (e) {
    $('state').textContent = 'Not available: ' + e.message;
  }
  showSessions();
}

initTheme();
window.addEventListener('hashchange', route);
setInterval(showStatus, 250);
route();
